// The drop-down list of the editor (a figure's kind, the explorer's
// bookmarks) opened with a click and closed by a press outside it, as the
// mouse gives them: the press outside closes the list, the button that
// opened it is drawn released, and the wheel works at once.
#include "EditorFixture.h"
#include "EditorInput.h"

#include "component/EffectItemControls.h"
#include "component/EffectSetting.h"
#include "component/ExplorerBookmarks.h"
#include "component/ExplorerComponent.h"
#include "component/PreviewControl.h"
#include "component/PreviewEditComponent.h"
#include "component/SettingComponent.h"
#include "control/ButtonControl.h"
#include "edit/UpdateSection.h"
#include "support/Screenshots.h"
#include "support/TempDir.h"
#include "system/Strings.h"
#include "window/ListBox.h"
#include "window/WindowMouseService.h"

#include <QApplication>
#include <QListWidget>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ::Test;

constexpr wchar_t figureEffect[] = L"図形";
constexpr wchar_t figureKind[] = L"図形の種類";
constexpr int wheelTowardsUser = -120;
// "ButtonBodyPress" of the default style.
constexpr const char* pressedBody = "2a5d9f";

Component::EffectItemComboFileControl* figureKindRow(const Edit::ObjectPtr& object)
{
    for (Effect::EffectItem* item : object->effects.at(0)->items) {
        if (item->name.str() != figureKind)
            continue;
        for (auto& block : Component::SettingComponent::instance()->blocks)
            if (auto* row = block->findItemControl(item))
                return dynamic_cast<Component::EffectItemComboFileControl*>(row);
    }
    return nullptr;
}

QPoint centre(const Window::Rect& r)
{
    return QPoint(r.x + r.width / 2, r.y + r.height / 2);
}

// A point of the timeline's rows, where the wheel scrolls along the frames.
QPoint timelinePoint()
{
    return centre(timeline().objectArea->visibleRect);
}

struct Outcome {
    std::string opener, outside;
    bool opened = false;
    bool pressedWhileOpen = false;
    bool openUntilPressed = false;
    bool reachedUnder = false;
    bool closed = false;
    bool released = false;
    bool drawnReleased = false;
    bool wheelWorks = false;
};

// Opens the list with a click on the button, presses outside it at the
// point, then turns the wheel over the timeline.
Outcome openAndPressOutside(const std::string& opener, Control::ButtonControl& button, const void* owner,
                            const std::string& outside, QPoint outsidePoint)
{
    Outcome seen{opener, outside};
    Window::WindowCanvas* canvas = mainCanvas();
    QTest::mouseMove(canvas, centre(button.visibleRect));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centre(button.visibleRect));
    seen.opened = Window::ListBox::isOpenFor(owner);
    seen.pressedWhileOpen = button.pressed;
    if (!seen.opened)
        return seen;
    // The press goes where the desktop sends it while the list is up.
    QTest::mouseMove(canvas, outsidePoint);
    seen.openUntilPressed = Window::ListBox::isOpen();
    if (!seen.openUntilPressed)
        return seen;
    // The press that closes the list reaches nothing else (a label would
    // open its file dialog).
    whenModalOpens([&seen](QWidget* window) {
        seen.reachedUnder = true;
        window->close();
    });
    // Through the window system, which hands a press to the open popup
    // wherever it is.
    QWindow* window = canvas->window()->windowHandle();
    const QPoint inWindow = canvas->mapTo(canvas->window(), outsidePoint);
    QTest::mouseClick(window, Qt::LeftButton, {}, inWindow);
    QApplication::processEvents();
    cancelWindowWaits();
    seen.closed = !Window::ListBox::isOpen() && !Window::ListBox::window()->isVisible();
    seen.released = !button.pressed && Window::WindowMouseService::instance()->pressedReceiver == nullptr;
    const QImage picture = canvas->grab().toImage();
    seen.drawnReleased =
        picture.pixel(button.visibleRect.x + 4, button.visibleRect.y + 4) != ::Test::styleColor(pressedBody);
    saveScreenshot(picture, "popup-list-closed-" + opener + "-" + outside);
    const int before = scene().displayFrame;
    turnWheel(canvas, timelinePoint(), wheelTowardsUser);
    seen.wheelWorks = scene().displayFrame != before;
    // Back where it was for the next case.
    scene().displayFrame = before;
    return seen;
}

TEST(PopupList, APressOutsideClosesTheListReleasesItsButtonAndLeavesTheWheelWorking)
{
    std::vector<Outcome> outcomes;
    bool wheelBefore = false;
    TempDir media;
    runEditor([&] {
        Edit::ObjectPtr figure;
        {
            Edit::UpdateSection section(&edit());
            section.updateLayer = true;
            // Announced as the commands that make objects do: the timeline
            // takes the scene's new length for its scrolling range.
            section.notifyObjectList = true;
            // Long enough for the timeline to scroll along it.
            figure = section.scene->createObjectWithEffect(figureEffect, 0, 0, 5999);
        }
        edit().setFocusObject(figure);
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        // The wheel scrolls the timeline while no list is open.
        const int start = scene().displayFrame;
        turnWheel(mainCanvas(), timelinePoint(), wheelTowardsUser);
        wheelBefore = scene().displayFrame != start;
        scene().displayFrame = start;

        // A pause in turning the wheel: the next turn goes to what lies under
        // the pointer, not to the receiver of the last turns.
        const auto pauseWheel = [] {
            Window::WindowMouseService::instance()->lastWheelReceiver = nullptr;
            Window::WindowMouseService::instance()->lastWheelTime = 0;
        };
        pauseWheel();
        // The settings are scrolled with the wheel until the row shows.
        auto* settings = Component::SettingComponent::instance();
        const QPoint settingsPoint = centre(settings->clientRect);
        for (int turn = 0; turn < 40; ++turn) {
            auto* row = figureKindRow(figure);
            ASSERT_NE(row, nullptr);
            if (row->button->visibleRect.height >= row->button->controlRect.height &&
                row->button->controlRect.height > 0)
                break;
            turnWheel(mainCanvas(), settingsPoint, wheelTowardsUser);
            QApplication::processEvents();
        }
        ASSERT_GT(figureKindRow(figure)->button->visibleRect.height, 0);
        pauseWheel();

        auto* preview = Component::PreviewEditComponent::instance();
        const QPoint previewPoint = centre(preview->view->imageControl.visibleRect);
        const QPoint timelineRow = timelinePoint();
        struct Place {
            std::string name;
            std::function<QPoint()> point;
        };
        const std::vector<Place> places{
            {"preview", [&] { return previewPoint; }},
            {"timeline", [&] { return timelineRow; }},
            {"label", [&] { return centre(figureKindRow(figure)->label->visibleRect); }},
        };
        for (const Place& place : places) {
            auto* kind = figureKindRow(figure);
            ASSERT_NE(kind, nullptr);
            outcomes.push_back(openAndPressOutside("figure", *kind->button, kind->button, place.name, place.point()));
        }

        auto* explorer = static_cast<Component::ExplorerComponent*>(
            Window::WindowService::instance()->registry.at(std::wstring(Component::ExplorerComponent::baseTitle) + L":1")
                .client);
        ASSERT_NE(explorer, nullptr);
        Component::ExplorerBookmarks::add(L"素材", System::fromUtf8(media.path().string()));
        for (const Place& place : places) {
            if (place.name == "label")
                continue;
            outcomes.push_back(
                openAndPressOutside("bookmarks", *explorer->bookmarkButton, explorer, place.name, place.point()));
        }
        Component::ExplorerBookmarks::list().clear();
    });
    ASSERT_TRUE(wheelBefore);
    ASSERT_EQ(outcomes.size(), 5u);
    for (const Outcome& o : outcomes) {
        const std::string name = o.opener + " / " + o.outside;
        EXPECT_TRUE(o.opened) << name;
        EXPECT_TRUE(o.openUntilPressed) << name;
        EXPECT_FALSE(o.reachedUnder) << name;
        EXPECT_TRUE(o.closed) << name;
        EXPECT_TRUE(o.released) << name;
        EXPECT_TRUE(o.drawnReleased) << name;
        EXPECT_TRUE(o.wheelWorks) << name;
    }
}

} // namespace
