// The rows that choose a file or an entry of a list, driven on the real
// object settings window: the figure row's file chooser, the wheel over an
// open list, the file field's empty text, background and tip, and the
// marks the rows and block headers draw.
#include "SettingWindowFixture.h"

#include "component/EffectItemControls.h"
#include "component/EffectSettingHeader.h"
#include "control/ButtonControl.h"
#include "control/TextClearButtonControl.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "effect/EffectNames.h"
#include "effect/builtin/FigureLoad.h"
#include "window/ListBox.h"

#include <QFileDialog>
#include <QImage>
#include <QListWidget>

#include <fstream>

namespace {

using namespace SettingTest;

constexpr wchar_t bareInput[] = L"テスト項目なし";

// An input without items: its block has nothing to fold.
class BareInput : public Effect::EffectBase {
public:
    BareInput() : EffectBase(bareInput, Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<BareInput>(); }
};

constexpr wchar_t mediaInput[] = L"テスト参照素材";

// An input whose source is an image or video file, or a scene.
class MediaInput : public Effect::EffectBase {
public:
    MediaInput() : EffectBase(mediaInput, Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<MediaInput>(); }
    Effect::EffectItemMediaFile media{items, L"参照ファイル"};
};

struct ChooserRows : SettingWindow {
    // The colour of the canvas at a point, after the panel painted.
    QRgb pixelAt(QPoint at)
    {
        settle();
        return canvas()->grab().toImage().pixel(at);
    }
    // What the canvas shows in a rectangle, after the panel painted.
    QImage pictureOf(const Window::Rect& r)
    {
        settle();
        return canvas()->grab().toImage().copy(r.x, r.y, r.width, r.height);
    }
    MediaInput& sourceOf(const Edit::ObjectPtr& object) { return static_cast<MediaInput&>(*object->effects.at(0)); }
};

TEST_F(ChooserRows, TheFigureRowsFileChooserOffersSvgFilesAndAllFiles)
{
    registry.service.registerEffect<Effect::FigureLoad>();
    const Edit::ObjectPtr object = addObject(0, 0, 99, Effect::EffectName::Figure);
    focus(object);
    auto& figure = static_cast<Effect::FigureLoad&>(*object->effects.at(0)).figure;
    auto* row = rowOf<Component::EffectItemComboFileControl>(figure);
    ASSERT_NE(row, nullptr);

    QStringList offered;
    const std::string chosen = (dir / "star.svg").string();
    std::ofstream(chosen) << "<svg/>";
    ASSERT_TRUE(chooseFileFromDialog(canvas(), centreOf(row->label->visibleRect), chosen,
                                     [&](QFileDialog& dialog) { offered = dialog.nameFilters(); }));
    ASSERT_EQ(offered.size(), 2) << offered.join(";;").toStdString();
    EXPECT_TRUE(offered[0].startsWith(QString::fromStdWString(L"SVGファイル"))) << offered[0].toStdString();
    EXPECT_TRUE(offered[1].startsWith(QString::fromStdWString(L"すべてのファイル"))) << offered[1].toStdString();
    EXPECT_EQ(System::toUtf8(figure.path), chosen);
}

TEST_F(ChooserRows, AWheelTurnOverTheOpenListsButtonPicksAndAppliesTheNextEntry)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    Effect::EffectItemSelect& mode = input(object).mode;
    auto* row = rowOf<Component::EffectItemSelectControl>(mode);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(mode.value, 0);
    const QPoint button = centreOf(row->button->visibleRect);

    // Closed: the wheel changes nothing.
    ::Test::turnWheel(canvas(), button, -120);
    EXPECT_EQ(mode.value, 0);

    QTest::mouseMove(canvas(), button);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, button);
    ASSERT_TRUE(Window::ListBox::isOpenFor(row->button));
    // The open popup takes the wheel wherever the pointer is: a turn toward
    // the user over the button picks the next line and applies it.
    QListWidget* list = Window::ListBox::window();
    const QPoint overButton = list->mapFromGlobal(canvas()->mapToGlobal(button));
    ::Test::turnWheel(list, overButton, -120);
    EXPECT_EQ(mode.value, 1);
    EXPECT_EQ(row->button->text, L"速い");
    ::Test::turnWheel(list, overButton, -120);
    EXPECT_EQ(mode.value, 2);
    // A turn away from the user picks the line above.
    ::Test::turnWheel(list, overButton, 120);
    EXPECT_EQ(mode.value, 1);
    ASSERT_TRUE(Window::ListBox::isOpenFor(row->button));
    // Over the list itself the wheel only scrolls.
    ::Test::turnWheel(list, list->viewport()->geometry().center(), -120);
    EXPECT_EQ(mode.value, 1);
    Window::ListBox::close();

    // Each turn was one undo step.
    undo.undo();
    EXPECT_EQ(mode.value, 2);
}

TEST_F(ChooserRows, TheFileFieldsShowTheEmptyTextPaintTheirBackgroundAndGiveTheRowsTip)
{
    registry.service.registerEffect<MediaInput>();
    const Edit::ObjectPtr plain = addObject(0, 0, 99);
    input(plain).file.emptyText = L"画像なし";
    const Edit::ObjectPtr media = addObject(1, 0, 99, mediaInput);
    // The file row and the media-file row, whose label offers a menu first.
    struct Case {
        const char* what;
        Edit::ObjectPtr object;
        std::function<Component::EffectItemBaseControl*()> row;
        std::function<Control::TextClearButtonControl*()> field;
        std::function<Window::Rect()> label;
        const wchar_t* emptyText;
        const char* entry;
        std::function<std::wstring()> path;
    };
    const Case cases[] = {
        {"file", plain, [&] { return rowOf(input(plain).file); },
         [&] { return rowOf<Component::EffectItemFileControl>(input(plain).file)->field; },
         [&] { return rowOf<Component::EffectItemFileControl>(input(plain).file)->label->visibleRect; }, L"画像なし",
         nullptr, [&] { return input(plain).file.path; }},
        {"media file", media, [&] { return rowOf(sourceOf(media).media); },
         [&] { return rowOf<Component::EffectItemMediaFileControl>(sourceOf(media).media)->field; },
         [&] { return rowOf<Component::EffectItemMediaFileControl>(sourceOf(media).media)->label->visibleRect; },
         L"未選択", "画像ファイルから選択", [&] { return sourceOf(media).media.path; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        focus(c.object);
        Component::EffectItemBaseControl* row = c.row();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(c.field()->text, c.emptyText);

        // The tip of the row shows for the field.
        int tips = 0;
        row->hoverTipAction = [&tips] { ++tips; };
        QTest::mouseMove(canvas(), centreOf(c.field()->visibleRect));
        c.field()->procHover();
        EXPECT_EQ(tips, 1);

        // The chosen name replaces the empty text: the field paints its own
        // background, as the whole window painted again shows it.
        const std::string chosen = (dir / "picture.png").string();
        std::ofstream(chosen) << "png";
        if (c.entry)
            chooseFromPopup(QString::fromUtf8(c.entry));
        ASSERT_TRUE(chooseFileFromDialog(canvas(), centreOf(c.label()), chosen));
        EXPECT_EQ(System::toUtf8(c.path()), chosen);
        Control::TextClearButtonControl* field = c.field();
        EXPECT_EQ(field->text, L"picture.png");
        const Window::Rect r = field->visibleRect;
        const QImage named = pictureOf(r);
        panel().procPaint();
        EXPECT_EQ(pictureOf(r), named);

        // The clear mark shows under the pointer and is gone once the
        // pointer leaves.
        const QPoint mark(r.x + r.width - r.height / 2, r.y + r.height / 2);
        const QPoint away(r.x + r.width / 2, r.y - 3 * r.height);
        QTest::mouseMove(canvas(), away);
        const QRgb before = pixelAt(mark);
        QTest::mouseMove(canvas(), mark);
        ASSERT_TRUE(field->clearShown);
        EXPECT_NE(pixelAt(mark), before);
        QTest::mouseMove(canvas(), away);
        EXPECT_FALSE(field->clearShown);
        EXPECT_EQ(pixelAt(mark), before);
    }
}

TEST_F(ChooserRows, ABlockWithoutItemsShowsADotAndAListButtonAChevron)
{
    registry.service.registerEffect<BareInput>();
    const Edit::ObjectPtr bare = addObject(1, 0, 99, bareInput);
    focus(bare);
    Component::EffectSetting* block = nullptr;
    for (auto& candidate : panel().blocks)
        if (candidate->effect && candidate->effect->name == std::wstring_view(bareInput))
            block = candidate.get();
    ASSERT_NE(block, nullptr);
    const Window::Rect dot = block->header->collapseButton->visibleRect;
    ASSERT_GT(dot.width, 4);
    const QImage header = (settle(), canvas()->grab().toImage());
    ::Test::saveScreenshot(header.copy(block->header->visibleRect.x, block->header->visibleRect.y,
                                       block->header->visibleRect.width, block->header->visibleRect.height),
                           "setting-block-without-items");
    // The dot sits in the middle of the collapse button's square, the
    // square's corner shows the header's background.
    EXPECT_NE(header.pixel(centreOf(dot)), header.pixel(QPoint(dot.x + 1, dot.y + 1)));

    // The value button of a list row ends in a chevron pointing down.
    const Edit::ObjectPtr rich = addObject(0, 0, 99);
    focus(rich);
    auto* row = rowOf<Component::EffectItemSelectControl>(input(rich).mode);
    ASSERT_NE(row, nullptr);
    const Window::Rect b = row->button->visibleRect;
    const QImage image = (settle(), canvas()->grab().toImage());
    // The middle of the chevron's left arm and a point of the body above it.
    const QPoint arm(b.x + b.width - b.height + b.height * 4 / 10, b.y + b.height / 2);
    const QPoint body(b.x + b.width - b.height / 2, b.y + b.height * 2 / 10);
    EXPECT_NE(image.pixel(arm), image.pixel(body));
}

TEST_F(ChooserRows, TheHeadersDrawTheirPresetAndAddIconsInTheTextColour)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    Edit::EditCommand(service).setEffect(object, ProjectTest::blurFilter, nullptr, false);
    focus(object);
    ASSERT_EQ(panel().blocks.size(), 2u);
    const QImage image = (settle(), canvas()->grab().toImage());
    const auto* text =
        dynamic_cast<const Platform::Draw2D::SolidColorBrush*>(&(*panel().styleBrushes)[Window::StyleBrush::Text]);
    ASSERT_NE(text, nullptr);
    const QColor ink = QColor::fromRgbF(text->color().r, text->color().g, text->color().b);
    // Whether some pixel of the button shows the text colour.
    auto inked = [&](const Window::Rect& r) {
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - ink.red()) <= 8 && std::abs(c.green() - ink.green()) <= 8
                    && std::abs(c.blue() - ink.blue()) <= 8)
                    return true;
            }
        return false;
    };
    struct Case {
        const char* what;
        Control::ButtonControl* button;
    };
    const Case cases[] = {
        {"object block's preset", panel().blocks[0]->header->presetButton.get()},
        {"filter block's preset", panel().blocks[1]->header->presetButton.get()},
        {"settings header's preset", panel().header->presetButton.get()},
        {"settings header's add", panel().header->addFilterButton.get()},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.button, nullptr) << c.what;
        EXPECT_TRUE(inked(c.button->visibleRect)) << c.what;
    }
    ::Test::saveScreenshot(image.copy(panel().header->visibleRect.x, panel().header->visibleRect.y,
                                      panel().header->visibleRect.width,
                                      panel().blocks[1]->visibleRect.y + panel().blocks[1]->header->visibleRect.height
                                          - panel().header->visibleRect.y),
                           "setting-headers");
}

} // namespace
