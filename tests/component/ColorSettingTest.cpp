#include "SettingWindowFixture.h"

#include "component/EffectColorSettingComponent.h"
#include "component/EffectColorPaletteControl.h"
#include "component/EffectItemControls.h"
#include "dialog/MessageBox.h"
#include "effect/EffectService.h"
#include "effect/PaletteDefine.h"
#include "effect/PaletteManager.h"
#include "event/LogCapture.h"
#include "window/MouseCursor.h"
#include "window/WindowMouseService.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QActionGroup>
#include <QMenu>
#include <QMessageBox>

#include <cmath>
#include <filesystem>
#include <optional>

namespace {

using namespace SettingTest;

struct ColorSetting : SettingWindow {
    ColorSetting()
    {
        colorScope = std::make_unique<System::Singleton<Component::EffectColorSettingComponent>>();
        panel().setArea(Window::AreaLeft);
        colors().setArea(Window::AreaCenter);
        colors().setVisible(true);
        system.service().updateLayout();
        QApplication::processEvents();
    }
    ~ColorSetting() override
    {
        // The panels' placements are kept in the settings between tests.
        panel().setVisible(true);
        colorScope.reset();
        QApplication::processEvents();
    }
    Component::EffectColorSettingComponent& colors() { return *Component::EffectColorSettingComponent::instance(); }
    // The centre of a cell of the palette grid, in the canvas.
    QPoint cellCentre(int index)
    {
        const Component::EffectColorPaletteControl& grid = *colors().palette;
        const int w = grid.controlRect.width, h = grid.controlRect.height;
        const int c = index % 8, r = index / 8;
        return QPoint(grid.controlRect.x + (2 * c + 1) * w / 16, grid.controlRect.y + (2 * r + 1) * h / 16);
    }
    // The colour window and its inputs start from 0xRRGGBB.
    void startFrom(uint32_t rgb)
    {
        colors().setColor({((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, 1});
        colors().applyColor();
    }
    // One of the numeric inputs, R G B (0 to 2) or H S V.
    Control::SliderInputControl& numericInput(bool hsv, size_t slider)
    {
        return hsv ? *colors().hsvInput->sliders[slider] : *colors().rgbInput->sliders[slider];
    }
    // Replaces the input's text by `typed` and ends the typing with Return.
    void typeInto(Control::SliderInputControl& slider, const char* typed)
    {
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(slider.bar.visibleRect));
        QTest::keyClick(canvas(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(canvas(), typed);
        QTest::keyClick(canvas(), Qt::Key_Return);
    }
    std::unique_ptr<System::Singleton<Component::EffectColorSettingComponent>> colorScope;
};

TEST_F(ColorSetting, FollowsTheFocusObjectAndTakesColoursFromTheCircleAndTheInputs)
{
    // The colour window alone, wide enough for both numeric inputs.
    panel().setVisible(false);
    system.service().updateLayout();
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    ProjectTest::RichInput& edited = input(object);
    ASSERT_EQ(colors().target.item, &edited.color);
    EXPECT_EQ(colors().title->label->text, L"テスト素材 [色]");
    const std::string before = saveText("before.plp2");

    // Typed as RGB: the green slider of the RGB input.
    Control::SliderInputControl& green = *colors().rgbInput->sliders[1];
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(green.bar.visibleRect));
    QTest::keyClick(canvas(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(canvas(), "128");
    QTest::keyClick(canvas(), Qt::Key_Return);
    EXPECT_EQ(edited.color.getRGB(), 0xff80ffu);

    // Typed as HSV: value 50 % keeps hue and saturation.
    ASSERT_TRUE(colors().hsvInput->shown) << colors().clientRect.width << "x" << colors().clientRect.height;
    const float hue = colors().hue;
    Control::SliderInputControl& valueSlider = *colors().hsvInput->sliders[2];
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(valueSlider.bar.visibleRect));
    QTest::keyClick(canvas(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(canvas(), "50");
    QTest::keyClick(canvas(), Qt::Key_Return);
    EXPECT_EQ(edited.color.getRGB(), 0x804080u);
    EXPECT_FLOAT_EQ(colors().hue, hue);

    // A drag across the square is one undo step; saturation 0 keeps the hue.
    Component::EffectColorCircleControl& circle = *colors().circle;
    ASSERT_GT(circle.squareSide, 10);
    const QPoint corner(circle.controlRect.x + circle.circleX + circle.squareOffset,
                        circle.controlRect.y + circle.circleY + circle.squareOffset);
    QTest::mousePress(canvas(), Qt::LeftButton, {}, corner + QPoint(circle.squareSide / 2, 0));
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(canvas(), corner + QPoint(circle.squareSide / 2 - i * circle.squareSide / 10, 0));
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, corner);
    EXPECT_EQ(colors().saturation, 0.0f);
    EXPECT_FLOAT_EQ(colors().hue, hue);
    EXPECT_EQ(edited.color.getRGB(), 0xffffffu); // top-left: white
    colors().procPaint();
    ::Test::saveScreenshot(canvas(), "color-setting-window");
    const std::string after = saveText("after.plp2");

    // Three steps: the green input, the value input, the drag.
    undo.undo();
    EXPECT_EQ(edited.color.getRGB(), 0x804080u);
    undo.undo();
    undo.undo();
    EXPECT_EQ(saveText("undone.plp2"), before);
    undo.redo();
    undo.redo();
    undo.redo();
    EXPECT_EQ(saveText("redone.plp2"), after);
}

TEST_F(ColorSetting, TheRowsButtonTakesTheSelectionAndThePreviewSwapsBack)
{
    const Edit::ObjectPtr a = addObject(0, 0, 99);
    const Edit::ObjectPtr b = addObject(1, 0, 99);
    const Edit::ObjectPtr c = addObject(2, 0, 99, ProjectTest::movieInput);
    select({a, b, c});
    focus(a);
    auto* row = rowOf<Component::EffectItemColorControl>(input(a).color);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->label->iconControl.rect));
    ASSERT_EQ(colors().target.item, &input(a).color);
    EXPECT_EQ(colors().target.others.size(), 1u); // c has another effect there
    EXPECT_EQ(colors().title->label->text, L"テスト素材 [色] (複数)");
    colors().setColor({0.0f, 0.0f, 1.0f, 1.0f});
    colors().applyColor();
    EXPECT_EQ(input(a).color.getRGB(), 0x0000ffu);
    EXPECT_EQ(input(b).color.getRGB(), 0x0000ffu);
    // The row shows the new colour at once.
    EXPECT_EQ(row->field->text, L"0000ff");

    // The small square gives back the colour the target had when taken.
    Component::EffectColorPreviewControl& preview = *colors().preview;
    const QPoint small(preview.controlRect.x + preview.cornerX + 3, preview.controlRect.y + preview.cornerY + 3);
    QTest::mouseMove(canvas(), small);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, small);
    EXPECT_EQ(input(a).color.getRGB(), 0xffffffu);
    EXPECT_EQ(input(b).color.getRGB(), 0xffffffu);
    EXPECT_EQ(Component::toRGB8(colors().starting).b, 255);
    EXPECT_EQ(Component::toRGB8(colors().starting).r, 0);
    // Undo puts both colours of the window and both items back.
    undo.undo();
    EXPECT_EQ(input(a).color.getRGB(), 0x0000ffu);
    EXPECT_EQ(Component::toRGB8(colors().current).b, 255);
    EXPECT_EQ(Component::toRGB8(colors().current).r, 0);
}

TEST_F(ColorSetting, AFocusWithoutColourItemClearsTheTargetAndKeepsTheColour)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    colors().setColor({1.0f, 0.0f, 0.0f, 1.0f});
    const Edit::ObjectPtr sound = addObject(1, 0, 99, ProjectTest::soundInput);
    focus(sound);
    EXPECT_EQ(colors().target.item, nullptr);
    EXPECT_EQ(colors().title->label->text, L"色設定");
    EXPECT_EQ(Component::toRGB8(colors().current).r, 255);
}

TEST_F(ColorSetting, AFullTurnOfHueTypedIsRed)
{
    panel().setVisible(false);
    system.service().updateLayout();
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    ProjectTest::RichInput& edited = input(object);
    ASSERT_TRUE(colors().hsvInput->shown);
    struct Case {
        bool hsv;
        size_t slider;
        const char* typed;
        uint32_t from;
        uint32_t rgb;
    };
    const Case cases[] = {
        {true, 0, "360", 0x00ff00, 0xff0000},     // a full turn is red
        {true, 0, "400", 0x00ff00, 0xff0000},     // past a full turn: held there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        startFrom(c.from);
        ASSERT_EQ(edited.color.getRGB(), c.from);
        typeInto(numericInput(c.hsv, c.slider), c.typed);
        EXPECT_EQ(edited.color.getRGB(), c.rgb);
    }
}

// A fraction typed into a numeric input counts as that input's rule says:
// a colour channel drops it (127.9 is 127, never the 128 the nearest step
// would give), hue, saturation and value keep it to their tenth. The field
// shows what the colour holds once the typing ends.
TEST_F(ColorSetting, FractionsTypedIntoTheNumericInputsCountAsEachInputsRule)
{
    panel().setVisible(false);
    system.service().updateLayout();
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    ProjectTest::RichInput& edited = input(object);
    ASSERT_TRUE(colors().hsvInput->shown);
    struct Case {
        const char* field;
        bool hsv;
        size_t slider;
        const char* typed;
        uint32_t from;
        uint32_t rgb;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {"R", false, 0, "127.9", 0x000000, 0x7f0000, L"127"},
        {"G", false, 1, "0.99", 0x00ff00, 0x000000, L"0"},
        {"B", false, 2, "254.5", 0x000000, 0x0000fe, L"254"},
        {"R", false, 0, "255.9", 0x000000, 0xff0000, L"255"},
        // 120.44 is 120.4 degrees: hue 0.33444, green with a trace of blue.
        {"H", true, 0, "120.44", 0xff0000, 0x00ff02, L"120.4"},
        {"S", true, 1, "49.96", 0xff0000, 0xff8080, L"50.0"},
        {"V", true, 2, "50.04", 0xff0000, 0x800000, L"50.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        startFrom(c.from);
        colors().rgbInput->reload();
        colors().hsvInput->reload();
        ASSERT_EQ(edited.color.getRGB(), c.from);
        Control::SliderInputControl& slider = numericInput(c.hsv, c.slider);
        typeInto(slider, c.typed);
        EXPECT_EQ(edited.color.getRGB(), c.rgb);
        EXPECT_EQ(slider.valueText, c.shown);
    }
}

TEST_F(ColorSetting, TheCircleOutlinesTheHoveredRingAndMarksSaturationAndValueWithARing)
{
    panel().setVisible(false);
    system.service().updateLayout();
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    Component::EffectColorCircleControl& circle = *colors().circle;
    ASSERT_GT(circle.squareSide, 40);
    // Hue 0, half saturation, half value: the mark sits in the square's middle.
    colors().setColor({0.5f, 0.25f, 0.25f, 1.0f});
    colors().applyColor();
    auto colourOf = [&](Window::StyleBrush brush) {
        const auto* solid = dynamic_cast<const Platform::Draw2D::SolidColorBrush*>(&(*circle.styleBrushes)[brush]);
        return solid ? QColor::fromRgbF(solid->color().r, solid->color().g, solid->color().b) : QColor();
    };
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24
               && std::abs(a.blue() - b.blue()) <= 24;
    };
    const double cx = circle.controlRect.x + circle.circleX + circle.diameter / 2.0;
    const double cy = circle.controlRect.y + circle.circleY + circle.diameter / 2.0;
    const double outer = circle.diameter / 2.0;
    const double middle = (circle.diameter - circle.ringWidth) / 2.0;

    // The pointer on the ring, a quarter turn from the hue mark: both edges
    // of the ring are outlined in the hover colour all the way round.
    const QPoint onRingMiddle(static_cast<int>(cx + middle), static_cast<int>(cy));
    QTest::mouseMove(canvas(), onRingMiddle);
    ASSERT_EQ(circle.hoverPart, Component::EffectColorCircleControl::Ring);
    const QColor hover = colourOf(Window::StyleBrush::AnchorHover);
    // How many of 36 directions show the hover colour at the ring's outer edge.
    auto outlinedDirections = [&] {
        colors().procPaint();
        const QImage image = (settle(), canvas()->grab().toImage());
        int outlined = 0;
        for (int k = 0; k < 36; ++k) {
            const double phi = 2 * M_PI * k / 36;
            bool found = false;
            for (double r = outer - 2.5; r <= outer + 0.5 && !found; r += 0.5)
                found = near(image.pixelColor(static_cast<int>(std::floor(cx + r * std::cos(phi))),
                                              static_cast<int>(std::floor(cy + r * std::sin(phi)))),
                             hover);
            outlined += found ? 1 : 0;
        }
        return outlined;
    };
    EXPECT_GE(outlinedDirections(), 32);

    // A drag of the ring that ends away from the circle leaves no outline.
    const QPoint away = centreOf(colors().preview->visibleRect);
    QTest::mousePress(canvas(), Qt::LeftButton, {}, onRingMiddle);
    QTest::mouseMove(canvas(), onRingMiddle + QPoint(0, -10));
    QTest::mouseMove(canvas(), away);
    QCursor::setPos(canvas()->mapToGlobal(away));
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, away);
    EXPECT_EQ(circle.hoverPart, Component::EffectColorCircleControl::None);
    EXPECT_LE(outlinedDirections(), 4);

    // Away from the circle: the saturation and value mark is a ring, so the
    // corner of its bounding square shows the square's own colour.
    // Hue 0, half saturation, half value again after the drag.
    colors().setColor({0.5f, 0.25f, 0.25f, 1.0f});
    colors().hue = 0;
    colors().applyColor();
    QTest::mouseMove(canvas(), centreOf(colors().preview->visibleRect));
    ASSERT_EQ(circle.hoverPart, Component::EffectColorCircleControl::None);
    colors().procPaint();
    const QImage image = (settle(), canvas()->grab().toImage());
    ::Test::saveScreenshot(image.copy(circle.visibleRect.x, circle.visibleRect.y, circle.visibleRect.width,
                                      circle.visibleRect.height),
                           "color-setting-circle");
    const double sx = cx + (colors().saturation - 0.5) * circle.squareSide;
    const double sy = cy + (0.5 - colors().value) * circle.squareSide;
    const QPoint corner(static_cast<int>(std::floor(sx + 5)), static_cast<int>(std::floor(sy + 5)));
    const QColor square = circle.ring.pixelColor(corner.x() - circle.controlRect.x - circle.circleX,
                                                 corner.y() - circle.controlRect.y - circle.circleY);
    EXPECT_TRUE(near(image.pixelColor(corner), square))
        << image.pixelColor(corner).name().toStdString() << " against " << square.name().toStdString();
    const QPoint onRing(static_cast<int>(std::floor(sx + 3.5)), static_cast<int>(std::floor(sy)));
    EXPECT_TRUE(near(image.pixelColor(onRing), colourOf(Window::StyleBrush::Anchor)))
        << image.pixelColor(onRing).name().toStdString();

    // A drag on the circle shows the colour-taking pointer.
    const QPoint inSquare(static_cast<int>(sx), static_cast<int>(sy));
    QTest::mouseMove(canvas(), inSquare);
    QTest::mousePress(canvas(), Qt::LeftButton, {}, inSquare);
    EXPECT_EQ(Window::WindowMouseService::instance()->currentCursor, &Window::MouseCursor::colorPick);
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, inSquare);
}

TEST_F(ColorSetting, AScreenPickThatReadsNoPixelLeavesTheColourAsItWas)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    ProjectTest::RichInput& edited = input(object);
    ASSERT_EQ(colors().target.item, &edited.color);
    colors().setColor({1.0f, 0.5f, 0.0f, 1.0f});
    colors().applyColor();
    ASSERT_EQ(edited.color.getRGB(), 0xff8000u);
    const std::string before = saveText("before.plp2");

    Control::ButtonControl* eyedropper = nullptr;
    for (const auto& button : colors().title->buttons)
        if (button->toolTipText == L"画面上から色を取得")
            eyedropper = button.get();
    ASSERT_NE(eyedropper, nullptr);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(eyedropper->visibleRect));
    settle();
    EXPECT_EQ(colors().title->label->text, L"マウスクリックで色を取得");

    // The click lands on the preview, while the pointer the screen is read
    // under is on no screen at all: nothing could be read there.
    const QPoint onPreview = centreOf(colors().preview->visibleRect);
    QTest::mouseMove(canvas(), onPreview);
    QCursor::setPos(-100000, -100000);
    ASSERT_EQ(QGuiApplication::screenAt(QCursor::pos()), nullptr);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, onPreview);
    settle();
    QCursor::setPos(canvas()->mapToGlobal(onPreview));

    EXPECT_EQ(edited.color.getRGB(), 0xff8000u);
    EXPECT_EQ(Component::toRGB8(colors().current).r, 255);
    EXPECT_EQ(Component::toRGB8(colors().current).g, 128);
    EXPECT_EQ(colors().title->label->text, L"テスト素材 [色]");
    EXPECT_EQ(saveText("after.plp2"), before);
}

} // namespace

namespace {

using namespace SettingTest;

TEST_F(ColorSetting, APaletteCellGivesItsColourAndTakesTheCurrentOne)
{
    panel().setVisible(false);
    system.service().updateLayout();
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    Component::EffectColorPaletteControl& grid = *colors().palette;
    ASSERT_NE(grid.palette, nullptr);
    ASSERT_GT(grid.controlRect.width, 64);
    // A press takes the cell's colour into the target, one undo step.
    const Media::ColorRGBA cell = grid.palette->entries[9].color;
    const Media::RGB8 expected = Media::RGB8::fromColorRGB({cell.r, cell.g, cell.b});
    QTest::mouseMove(canvas(), cellCentre(9));
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, cellCentre(9));
    EXPECT_EQ(input(object).color.red, expected.r);
    EXPECT_EQ(input(object).color.green, expected.g);
    EXPECT_EQ(input(object).color.blue, expected.b);

    // The cell menu stores the current colour into another cell and its file.
    colors().setColor({1.0f, 0.0f, 0.0f, 1.0f});
    QTest::mouseMove(canvas(), cellCentre(20));
    chooseFromPopup(QString::fromStdWString(L"現在の色を登録"));
    QTest::mouseClick(canvas(), Qt::RightButton, {}, cellCentre(20));
    settle();
    EXPECT_EQ(grid.palette->entries[20].color.r, 1.0f);
    EXPECT_EQ(grid.palette->entries[20].color.g, 0.0f);
    const std::string file = ::Test::readFile(Effect::PaletteManager::makePalettePath(grid.palette->key));
    EXPECT_NE(file.find("20=ff0000"), std::string::npos) << file;
    colors().procPaint();
    ::Test::saveScreenshot(canvas(), "color-setting-palette");
}

TEST_F(ColorSetting, ACellNamedFromItsMenuBecomesAPresetColourFiledUnderItsLabel)
{
    panel().setVisible(false);
    system.service().updateLayout();
    Component::EffectColorPaletteControl& grid = *colors().palette;
    ASSERT_NE(grid.palette, nullptr);
    ASSERT_GT(grid.controlRect.width, 64);
    Effect::PaletteManager& palettes = Effect::EffectService::getInstance()->paletteManager;
    constexpr int first = 30, second = 31;
    for (int cell : {first, second})
        palettes.savePalette(grid.palette, cell, std::nullopt);
    auto presetNamed = [&](const std::wstring& name) -> const Effect::PresetColorDefine* {
        for (const Effect::PresetColorDefine* preset : palettes.getSortedPresetColorList())
            if (preset->colorName == name)
                return preset;
        return nullptr;
    };
    auto nameCell = [&](int cell, std::function<void(QWidget*)> then = {}) {
        QTest::mouseMove(canvas(), cellCentre(cell));
        chooseFromPopup(QString::fromStdWString(L"プリセット名を設定"));
        answerNameLabel(QString::fromStdWString(L"夕焼け"), QString::fromStdWString(L"自作\\暖色"), then);
        QTest::mouseClick(canvas(), Qt::RightButton, {}, cellCentre(cell));
        settle();
    };
    Dialog::setShowBoxesWithoutScreen(true);

    // A label of nested submenus is taken and kept by the preset colour.
    nameCell(first);
    EXPECT_EQ(grid.palette->entries[first].name, L"夕焼け");
    const Effect::PresetColorDefine* preset = presetNamed(L"夕焼け");
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->label, L"自作\\暖色");

    // The same name for another cell moves it there once the user agrees.
    bool asked = false;
    nameCell(second, [&](QWidget*) {
        ::Test::whenWindowOpens([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                                [&](QWidget* box) {
                                    asked = true;
                                    QTest::mouseClick(static_cast<QMessageBox*>(box)->button(QMessageBox::Ok),
                                                      Qt::LeftButton);
                                });
    });
    Dialog::setShowBoxesWithoutScreen(false);
    EXPECT_TRUE(asked);
    EXPECT_EQ(grid.palette->entries[second].name, L"夕焼け");
    EXPECT_TRUE(grid.palette->entries[first].name.empty());
    preset = presetNamed(L"夕焼け");
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->label, L"自作\\暖色");
    const std::string file = ::Test::readFile(Effect::PaletteManager::makePalettePath(grid.palette->key));
    EXPECT_NE(file.find(QString::fromStdWString(L"夕焼け").toStdString()), std::string::npos) << file;
}

TEST_F(ColorSetting, PalettesAreCreatedRenamedAndSwitchedFromTheTitleMenu)
{
    panel().setVisible(false);
    system.service().updateLayout();
    Component::EffectColorPaletteControl& grid = *colors().palette;
    ASSERT_NE(grid.palette, nullptr);
    const std::wstring first = grid.palette->key;
    const std::vector<Media::ColorRGBA> colours = [&] {
        std::vector<Media::ColorRGBA> c;
        for (const auto& entry : grid.palette->entries)
            c.push_back(entry.color);
        return c;
    }();
    // The title's palette button, the one whose tip names it.
    Control::ButtonControl* switcher = nullptr;
    for (const auto& button : colors().title->buttons)
        if (button->toolTipText == L"パレットを切替")
            switcher = button.get();
    ASSERT_NE(switcher, nullptr);
    auto fromTitleMenu = [&](const wchar_t* entry, const QString& name, const wchar_t* title) {
        chooseFromPopup(QString::fromStdWString(entry));
        QString shownTitle;
        answerNameLabel(name, QString(), [&](QWidget* dialog) { shownTitle = dialog->windowTitle(); });
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(switcher->visibleRect));
        settle();
        EXPECT_EQ(shownTitle, QString::fromStdWString(title));
    };
    auto exists = [](const std::wstring& key) {
        return std::filesystem::exists(System::toUtf8(Effect::PaletteManager::makePalettePath(key)));
    };

    // A new palette starts as a copy of the colours shown, and is shown.
    fromTitleMenu(L"新しいパレットを作成", QString::fromStdWString(L"青系"), L"パレットを作成 - 色設定");
    ASSERT_NE(grid.palette, nullptr);
    EXPECT_EQ(grid.palette->key, L"青系");
    EXPECT_EQ(colors().selectPalette, L"青系");
    EXPECT_TRUE(exists(L"青系"));
    ASSERT_EQ(grid.palette->entries.size(), colours.size());
    for (size_t i = 0; i < colours.size(); ++i)
        EXPECT_NEAR(grid.palette->entries[i].color.r, colours[i].r, 1.0 / 255) << i; // stored in 8 bits

    // Renaming moves its file.
    fromTitleMenu(L"パレット名を変更", QString::fromStdWString(L"緑系"), L"パレット名を変更");
    ASSERT_NE(grid.palette, nullptr);
    EXPECT_EQ(grid.palette->key, L"緑系");
    EXPECT_TRUE(exists(L"緑系"));
    EXPECT_FALSE(exists(L"青系"));

    // The menu lists the palettes, the shown one marked; choosing one shows it.
    const auto [listed, marked] = offeredByPress(canvas(), centreOf(switcher->visibleRect));
    EXPECT_TRUE(listed.contains(QString::fromStdWString(L"緑系"))) << listed.join(",").toStdString();
    EXPECT_EQ(marked, QString::fromStdWString(L"緑系"));
    EXPECT_TRUE(listed.contains(QString::fromStdWString(L"新しいパレットを作成")));
    EXPECT_TRUE(listed.contains(QString::fromStdWString(L"パレット名を変更")));

    const auto [firstName, firstLabel] = Effect::PaletteDefine::splitKey(first);
    if (firstLabel.empty()) {
        chooseFromPopup(QString::fromStdWString(firstName));
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(switcher->visibleRect));
        settle();
        ASSERT_NE(grid.palette, nullptr);
        EXPECT_EQ(grid.palette->key, first);
        EXPECT_EQ(colors().selectPalette, first);
    }
}

TEST_F(ColorSetting, TheShownPalettesLabelSubMenuIsMarkedAndARenameIsLogged)
{
    panel().setVisible(false);
    system.service().updateLayout();
    Component::EffectColorPaletteControl& grid = *colors().palette;
    Control::ButtonControl* switcher = nullptr;
    for (const auto& button : colors().title->buttons)
        if (button->toolTipText == L"パレットを切替")
            switcher = button.get();
    ASSERT_NE(switcher, nullptr);
    auto fromTitleMenu = [&](const wchar_t* entry, const wchar_t* name, const wchar_t* label) {
        chooseFromPopup(QString::fromStdWString(entry));
        answerNameLabel(QString::fromStdWString(name), QString::fromStdWString(label));
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(switcher->visibleRect));
        settle();
    };
    // A palette filed under a label, shown.
    fromTitleMenu(L"新しいパレットを作成", L"空", L"寒色");
    ASSERT_NE(grid.palette, nullptr);
    ASSERT_EQ(grid.palette->key, L"寒色.空");

    // The top menu's entry that leads to it carries the bullet and the check.
    bool marked = false, bullet = false, itemChecked = false;
    ::Test::whenPopupOpens([&](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text() != QString::fromStdWString(L"寒色") || !action->menu())
                continue;
            marked = action->isChecked();
            bullet = action->actionGroup() && action->actionGroup()->isExclusive();
            for (QAction* leaf : action->menu()->actions())
                itemChecked = itemChecked || (leaf->text() == QString::fromStdWString(L"空") && leaf->isChecked());
        }
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(switcher->visibleRect));
    settle();
    EXPECT_TRUE(marked);
    EXPECT_TRUE(bullet);
    EXPECT_TRUE(itemChecked);

    // A rename says so in the log with the new key.
    ::Test::LogCapture log;
    fromTitleMenu(L"パレット名を変更", L"海", L"寒色");
    EXPECT_EQ(grid.palette->key, L"寒色.海");
    bool logged = false;
    for (const auto& line : log.linesAt("INFO"))
        logged = logged || (line.place == "Component::EffectColorPaletteControl::renamePalette"
                            && line.text == System::toUtf8(L"rename palette : 寒色.海"));
    EXPECT_TRUE(logged);
}

// A palette's name and label name its file ("label.name.palette"): a name
// the file name cannot take is refused in the dialog, which stays open.
TEST_F(ColorSetting, PaletteNamesThatCannotNameAFileAreRefusedInTheDialog)
{
    panel().setVisible(false);
    system.service().updateLayout();
    Component::EffectColorPaletteControl& grid = *colors().palette;
    ASSERT_NE(grid.palette, nullptr);
    const std::wstring shown = grid.palette->key;
    Control::ButtonControl* switcher = nullptr;
    for (const auto& button : colors().title->buttons)
        if (button->toolTipText == L"パレットを切替")
            switcher = button.get();
    ASSERT_NE(switcher, nullptr);
    for (const wchar_t* entry : {L"新しいパレットを作成", L"パレット名を変更"})
        for (const char* name : {"a.b", "v1/2", "x:y"}) {
            SCOPED_TRACE(QString::fromStdWString(entry).toStdString() + " " + name);
            bool refused = false;
            chooseFromPopup(QString::fromStdWString(entry));
            answerNameLabel(QString::fromUtf8(name), QString(), {}, &refused);
            QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(switcher->visibleRect));
            settle();
            EXPECT_TRUE(refused);
            ASSERT_NE(grid.palette, nullptr);
            EXPECT_EQ(grid.palette->key, shown);
        }
}

} // namespace
