// The rows that choose a file or an entry of a list, driven on the real
// object settings window: the figure row's file chooser, the wheel over an
// open list, the file field's empty text, background and tip, and the
// marks the rows and block headers draw.
#include "SettingWindowFixture.h"

#include "component/EffectItemControls.h"
#include "component/EffectSettingHeader.h"
#include "control/ButtonControl.h"
#include "control/TextClearButtonControl.h"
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

struct ChooserRows : SettingWindow {
    // The colour of the canvas at a point, after the panel painted.
    QRgb pixelAt(QPoint at)
    {
        settle();
        return canvas()->grab().toImage().pixel(at);
    }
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

TEST_F(ChooserRows, TheFileFieldShowsTheEmptyTextPaintsItsBackgroundAndGivesTheRowsTip)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    input(object).file.emptyText = L"画像なし";
    focus(object);
    auto* row = rowOf<Component::EffectItemFileControl>(input(object).file);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->field->text, L"画像なし");

    // The tip of the row shows for the field.
    int tips = 0;
    row->hoverTipAction = [&tips] { ++tips; };
    QTest::mouseMove(canvas(), centreOf(row->field->visibleRect));
    row->field->procHover();
    EXPECT_EQ(tips, 1);

    // With a file the clear mark shows under the pointer; the field paints
    // its own background, so the mark is gone once the pointer leaves.
    const std::string chosen = (dir / "picture.png").string();
    std::ofstream(chosen) << "png";
    ASSERT_TRUE(chooseFileFromDialog(canvas(), centreOf(row->label->visibleRect), chosen));
    EXPECT_EQ(row->field->text, L"picture.png");
    const Window::Rect r = row->field->visibleRect;
    const QPoint mark(r.x + r.width - r.height / 2, r.y + r.height / 2);
    const QPoint away(r.x + r.width / 2, r.y - 3 * r.height);
    QTest::mouseMove(canvas(), away);
    const QRgb before = pixelAt(mark);
    QTest::mouseMove(canvas(), mark);
    ASSERT_TRUE(row->field->clearShown);
    EXPECT_NE(pixelAt(mark), before);
    QTest::mouseMove(canvas(), away);
    EXPECT_FALSE(row->field->clearShown);
    EXPECT_EQ(pixelAt(mark), before);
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

} // namespace
