// The tip of every kind of control in the running editor goes with the
// window it belongs to: when the pointer leaves that window straight onto
// its title bar (where the program sees no more movement), when the window
// is deactivated, and when it is minimised (and stays gone once restored).
#include "DragCases.h"
#include "EditorFixture.h"
#include "EditorInput.h"
#include "SettingsFields.h"

#include "component/EffectItemControls.h"
#include "component/EffectItemNumberControl.h"
#include "control/SettingHeaderGaugeControl.h"
#include "component/SettingHeader.h"
#include "effect/builtin/FigureLoad.h"
#include "effect/builtin/TextInput.h"
#include "window/ToolTips.h"
#include "window/WindowMessage.h"

#include "support/TempDir.h"

#include <QCursor>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using namespace ::Test;

QPoint dragCasePoint(const char* name)
{
    for (const DragCase& c : dragCases())
        if (std::string(c.name) == name)
            return c.pressAt();
    ADD_FAILURE() << "no drag case " << name;
    return {};
}

// The first point across the control's middle where `hovered` holds once
// the pointer is there.
QPoint scanFor(const Window::Rect& r, const std::function<bool()>& hovered)
{
    for (int x = r.x; x < r.x + r.width; ++x) {
        const QPoint at(x, r.y + r.height / 2);
        QTest::mouseMove(mainCanvas(), at);
        if (hovered())
            return at;
    }
    ADD_FAILURE() << "nothing to hover";
    return {};
}

void showFocus(int layer)
{
    const Edit::ObjectPtr object = scene().getLayer(layer).objects.front();
    if (scene().focusObject != object) {
        edit().setFocusObject(object);
        settlePanels();
    }
}

} // namespace

TEST(TooltipOwners, ATipGoesWithItsWindow)
{
    struct Owner {
        const char* name;
        // Shows the control and gives the point to hover it at.
        std::function<QPoint()> at;
    };
    const Owner owners[] = {
        {"point of the section gauge of the object settings", [] {
             showFocus(0);
             const Control::SettingHeaderGaugeControl& gauge =
                 *Component::SettingComponent::instance()->header->gauge;
             return scanFor(gauge.visibleRect, [&] { return gauge.hoveredPoint >= 0; });
         }},
        {"scene button of the timeline header", [] { return centreOf(timeline().sceneButton->visibleRect); }},
        {"object on the timeline", [] { return dragCasePoint("object on the timeline"); }},
        {"layer header", [] { return dragCasePoint("layer header"); }},
        {"handle of the object on the preview", [] { return dragCasePoint("handle of the object on the preview"); }},
        {"icon of a colour row", [] {
             showFocus(0);
             auto* row = rowOf<Component::EffectItemColorControl>(inputOnLayer0<Effect::FigureLoad>()->color);
             EXPECT_NE(row, nullptr);
             return centreOf(row->label->iconControl.rect);
         }},
        {"text field of the object settings", [] {
             showFocus(2);
             const auto& input =
                 dynamic_cast<Effect::TextInput&>(*scene().getLayer(2).objects.front()->effects.front());
             auto* row = rowOf<Component::EffectItemTextControl>(input.text);
             EXPECT_NE(row, nullptr);
             return centreOf(row->editor->visibleRect);
         }},
    };
    struct Exit {
        const char* name;
        std::function<void(QWidget* window)> leave;
    };
    const Exit exits[] = {
        {"the pointer leaves onto the title bar",
         [](QWidget* window) { QCursor::setPos(window->mapToGlobal(QPoint(window->width() / 2, -8))); }},
        {"the window is deactivated", [](QWidget*) {
             QWidget other;
             other.setGeometry(1700, 100, 100, 100);
             other.show();
             other.activateWindow();
             EXPECT_TRUE(waitUntil([&] { return other.isActiveWindow(); }));
         }},
        {"the window is minimised and restored", [](QWidget* window) {
             window->showMinimized();
             EXPECT_TRUE(waitUntil([&] { return window->isMinimized(); }));
             window->showNormal();
             EXPECT_TRUE(waitUntil([&] { return !window->isMinimized() && window->isVisible(); }));
         }},
    };
    TempDir folder("tooltip-owners");
    runEditor([&] {
        openDragProject(folder / "tips.plp2", L"テキスト");
        QWidget* window = mainCanvas()->window();
        for (const Owner& owner : owners) {
            for (const Exit& exit : exits) {
                SCOPED_TRACE(std::string(owner.name) + ": " + exit.name);
                activateMainWindow();
                Window::ToolTips::hide();
                // The pointer comes from outside, as it does after any of
                // the exits: a control still hovered shows no new tip.
                exits[0].leave(window);
                QCoreApplication::processEvents();
                const QPoint at = owner.at();
                QTest::mouseMove(mainCanvas(), at);
                mainCanvas()->sendMessage(Window::Message::MouseHover);
                ASSERT_TRUE(Window::ToolTips::isShown()) << "the control shows no tip";
                exit.leave(window);
                QCoreApplication::processEvents();
                EXPECT_FALSE(Window::ToolTips::isShown()) << "the tip stayed";
                EXPECT_FALSE(Window::ToolTips::window()->isVisible()) << "the tip stayed on screen";
            }
        }
    });
}
