#pragma once

// Every press in the running editor that edits the project while it is
// held: each drag kind (and the held repeat arrow) with the point to press,
// for the tests of keys pressed in the middle of one. A project of a figure
// on layer 0 and a second object on layer 2 serves them all.
#include "EditorFixture.h"
#include "EditorInput.h"
#include "SettingsFields.h"

#include "component/EditLayerHeaderControl.h"
#include "component/EffectColorSettingComponent.h"
#include "component/EffectItemNumberControl.h"
#include "component/EffectSetting.h"
#include "component/EffectSettingHeader.h"
#include "component/EffectTimeSettingComponent.h"
#include "component/LayerSettingComponent.h"
#include "component/PreviewControl.h"
#include "component/PreviewEditComponent.h"
#include "component/SettingComponent.h"
#include "edit/EditCommand.h"
#include "edit/UpdateSection.h"
#include "effect/builtin/BasicOutput.h"
#include "effect/builtin/FigureLoad.h"
#include "undo/UndoService.h"

#include "support/TempDir.h"
#include "support/WidgetDriver.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Test {

// The changes the controls made have gone into the project: they wait while
// a preview frame reads it.
inline bool controlChangesApplied()
{
    return waitUntil([] { return edit().typedEdits.empty(); });
}

// Lets the posted rebuilds and layouts of the panels run.
inline void settlePanels()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    Window::WindowService::instance()->updateLayout();
    QCoreApplication::processEvents();
}

// The project as saved, without what no undo step holds (the focus mark,
// the current frame and layer).
inline std::string projectText(const std::filesystem::path& file)
{
    edit().project.saveProjectFile(file.wstring());
    std::string text = readFile(file);
    std::string kept;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        if (line.rfind("focus=", 0) != 0 && line.rfind("cursor.", 0) != 0)
            kept += line;
        at = end;
    }
    return kept;
}

struct DragCase {
    const char* name;
    // Shows what the case needs and gives the point to press.
    std::function<QPoint()> pressAt;
    // A drag, or a press held on an auto-repeating arrow.
    bool moves = true;
    // How far down the drag goes, in pixels.
    int reach = 40;
};

// The figure on layer 0, saved into `file` and opened from it, and a second
// object (`second`, an effect name) on layer 2 of frames 40 to 69, for the
// header to be dragged past.
inline void openDragProject(const std::filesystem::path& file, const wchar_t* second = L"図形")
{
    openProjectWith(L"図形", file);
    Edit::UpdateSection section(&edit());
    section.updateLayer = true;
    section.scene->createObjectWithEffect(second, 2, 40, 69);
}

// Presses at `at` and, for a drag, moves the case's reach down.
inline void pressAndDrag(const DragCase& c, QPoint at)
{
    QTest::mouseMove(mainCanvas(), at);
    QTest::mousePress(mainCanvas(), Qt::LeftButton, {}, at);
    if (c.moves)
        for (int d = 4; d <= c.reach; d += 4)
            QTest::mouseMove(mainCanvas(), at + QPoint(d / 2, d));
}

// Where the pointer goes on to once a key ended the drag, and is let go.
inline QPoint pointAfterTheDrag(QPoint at) { return at + QPoint(60, 80); }

// Once a key ended the drag pressed at `at`, with the project standing at
// `ended`: the pointer moving on, a held arrow's timer and letting go
// change nothing more, the drag is one closed undo step after the `steps`
// before it, and undoing it gives back `before`.
inline void expectTheDragEndedThere(const DragCase& c, QPoint at, const std::filesystem::path& probe,
                                    const std::string& ended, const std::string& before, size_t steps)
{
    const QPoint after = at + QPoint(60, 80);
    if (c.moves)
        QTest::mouseMove(mainCanvas(), after);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(controlChangesApplied());
    EXPECT_EQ(projectText(probe), ended) << "the drag went on after the key";
    QTest::mouseRelease(mainCanvas(), Qt::LeftButton, {}, after);
    EXPECT_TRUE(controlChangesApplied());
    EXPECT_EQ(projectText(probe), ended);
    Undo::UndoService& undo = *Undo::UndoService::instance();
    EXPECT_FALSE(undo.isStepOpen());
    EXPECT_EQ(scene().undoSteps.steps.size(), steps + 1) << "the drag is not one undo step";
    undo.undo();
    EXPECT_EQ(projectText(probe), before) << "undo did not give back the state before the drag";
}

// Points at the move handle of `object` on the preview, once a frame of it
// is shown, and waits until the control has found a handle there; gives
// the point on the main canvas.
inline QPoint pointAtPreviewHandle(const Edit::ObjectPtr& object)
{
    auto& image = Component::PreviewEditComponent::instance()->view->imageControl;
    QPoint at;
    const bool shown = waitUntil([&] {
        for (const Anchor::AnchorItem& item : image.anchors.items)
            if (item.object == object && item.targetId == Anchor::TargetPosition &&
                (item.flags & Anchor::FlagObjectHandle) && !item.screenPoints.empty()) {
                float x = 0, y = 0;
                for (const auto& p : item.screenPoints) {
                    x += p[0];
                    y += p[1];
                }
                const float n = float(item.screenPoints.size());
                at = QPoint(image.controlRect.x + int(x / n), image.controlRect.y + int(y / n));
                return true;
            }
        return false;
    });
    EXPECT_TRUE(shown) << "the preview shows no handle of the object";
    QTest::mouseMove(mainCanvas(), at);
    EXPECT_TRUE(waitUntil([&] { return image.hover.item != nullptr; })) << "no handle under the pointer";
    return at;
}

inline std::vector<DragCase> dragCases()
{
    // The figure on layer 0 shown in the object settings window.
    auto figureShown = [] {
        const Edit::ObjectPtr figure = scene().getLayer(0).objects.front();
        if (scene().focusObject != figure) {
            edit().setFocusObject(figure);
            settlePanels();
        }
        return figure;
    };
    auto figureRow = [figureShown] {
        figureShown();
        return rowOf<Component::EffectItemNumberControl>(inputOnLayer0<Effect::FigureLoad>()->size);
    };
    // The figure on the timeline, a few pixels inside its right end.
    auto rightEnd = [] { return rowPoint(0, scene().getLayer(0).objects.front()->end + 1) - QPoint(3, 0); };
    return {
        {"number slider of the object settings", [=] { return centreOf(figureRow()->startSlider->bar.visibleRect); }},
        {"held arrow of a number field",
         [=] { return centreOf(figureRow()->startSlider->incrementButton.visibleRect); }, false},
        {"object on the timeline", [] { return rowPoint(0, 10); }},
        {"left end of the object on the timeline", [] { return rowPoint(0, 0); }},
        {"right end of the object on the timeline", rightEnd},
        {"layer header", [] {
             const Component::EditLayerHeaderControl& header = *timeline().header;
             return QPoint(header.controlRect.x + header.controlRect.width / 2,
                           header.controlRect.y + header.rowHeight / 2);
         }},
        {"colour circle", [=] {
             auto* colors = Component::EffectColorSettingComponent::instance();
             colors->setTarget(figureShown(), &inputOnLayer0<Effect::FigureLoad>()->color, true);
             Window::WindowService::instance()->updateLayout();
             QCoreApplication::processEvents();
             const Component::EffectColorCircleControl& circle = *colors->circle;
             return QPoint(circle.controlRect.x + circle.circleX + circle.squareOffset + circle.squareSide / 2,
                           circle.controlRect.y + circle.circleY + circle.squareOffset + circle.squareSide / 2);
         }},
        {"handle of the object on the preview", [=] { return pointAtPreviewHandle(figureShown()); }},
        {"effect block moved among the filters", [=] {
             const Edit::ObjectPtr object = figureShown();
             Edit::EditCommand(edit()).setEffect(object, L"ぼかし", nullptr, false);
             Edit::EditCommand(edit()).setEffect(object, L"縁取り", nullptr, false);
             settlePanels();
             auto& blocks = Component::SettingComponent::instance()->blocks;
             EXPECT_GE(blocks.size(), 3u);
             // The block scrolled to the top of the window.
             auto* panel = Component::SettingComponent::instance();
             panel->setScrollPosition(panel->scrollPosition + blocks.at(1)->controlRect.y -
                                      (panel->clientRect.y + panel->headerHeight));
             settlePanels();
             // The block's title, which the block is dragged by.
             return centreOf(blocks.at(1)->header->title->visibleRect);
         },
         true, 240},
        {"point of the time curve", [=] {
             const Edit::ObjectPtr object = figureShown();
             auto& output = dynamic_cast<Effect::BasicOutput&>(*object->effects.at(1));
             auto* number = rowOf<Component::EffectItemNumberControl>(output.x);
             EXPECT_NE(number, nullptr);
             whenPopupOpens([](QWidget* popup) {
                 auto* menu = qobject_cast<QMenu*>(popup);
                 ASSERT_NE(menu, nullptr);
                 QAction* item = findItem(menu, L"直線移動(時間制御)");
                 ASSERT_NE(item, nullptr);
                 QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
             });
             QTest::mouseClick(mainCanvas(), Qt::LeftButton, {}, centreOf(number->label->visibleRect));
             settlePanels();
             auto* window = Component::EffectTimeSettingComponent::instance();
             window->openTarget(object, &output.x);
             settlePanels();
             Component::EffectTimeSettingControl& curve = *window->curve;
             EXPECT_EQ(curve.targetItem, &output.x);
             // The end point at the top right, dragged down.
             const QPoint at(curve.controlRect.x + curve.plotWidth + Component::EffectTimeSettingControl::plotMargin,
                             curve.controlRect.y + Component::EffectTimeSettingControl::plotMargin);
             QTest::mouseMove(mainCanvas(), at + QPoint(-20, 20));
             QTest::mouseMove(mainCanvas(), at);
             EXPECT_NE(curve.hoverKind, Component::EffectTimeSettingControl::KindNone);
             return at;
         }},
        {"layer settings slider", [] {
             Component::EditComponent::showLayerSettings();
             Window::WindowService::instance()->updateLayout();
             QCoreApplication::processEvents();
             return centreOf(Component::LayerSettingComponent::instance()
                                 ->slider(Component::LayerSettingComponent::RowX)
                                 .bar.visibleRect);
         }},
    };
}

} // namespace Test
