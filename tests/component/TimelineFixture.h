#pragma once

// The timeline panel of the running program's kind over a real project:
// the window system with its pictures, the event, undo and edit services,
// the built-in effects, the key watch, and the panel filling the main
// window. Helpers give the window point of a layer and frame, drive popup
// menus by their item texts, and compare the saved project text around undo
// and redo.
#include "window/WindowTestServices.h"

#include "component/EditComponent.h"
#include "component/EditLayerHeaderControl.h"
#include "component/EditLayerObjectControl.h"
#include "component/MouseKeyWatch.h"
#include "component/TimeGaugeControl.h"
#include "dialog/WindowLinks.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "effect/EffectService.h"
#include "effect/builtin/BuiltinCatalogue.h"
#include "event/EventService.h"
#include "media/ImageService.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"
#include "window/ToolTips.h"

#include "support/TempDir.h"
#include "support/WidgetDriver.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace TimelineTest {

inline constexpr wchar_t figure[] = L"図形";

// Chooses an item of the popup that opens next by the texts of its path
// (submenus first), or dismisses it with an empty path. The keys are held
// while choosing (a Ctrl held since the menu opened).
inline void chooseMenuPath(std::vector<std::wstring> path, std::function<void(QMenu*)> look = {},
                           Qt::KeyboardModifiers keys = {})
{
    ::Test::whenPopupOpens([path, look, keys](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        if (look && menu)
            look(menu);
        if (path.empty() || !menu) {
            // Escape closes no menu while a modifier is held; a click
            // beside the menu does.
            if (keys != Qt::NoModifier)
                QTest::mouseClick(popup, Qt::LeftButton, keys, QPoint(-10, -10));
            else
                QTest::keyClick(popup, Qt::Key_Escape);
            return;
        }
        for (QAction* action : menu->actions()) {
            if (action->text().toStdWString() != path.front())
                continue;
            if (action->menu() && path.size() > 1) {
                std::vector<std::wstring> rest(path.begin() + 1, path.end());
                menu->setActiveAction(action);
                chooseMenuPath(rest, {}, keys);
                QTest::keyClick(popup, Qt::Key_Right, keys);
                return;
            }
            menu->setActiveAction(action);
            QTest::keyClick(popup, Qt::Key_Return, keys);
            return;
        }
        ADD_FAILURE() << "no menu item " << System::toUtf8(path.front());
        QTest::keyClick(popup, Qt::Key_Escape);
    });
}

// The enabled state of each named item of the popup that opens next, which
// is then dismissed (with the keys held).
inline void readMenuStates(std::map<std::wstring, bool>& states, Qt::KeyboardModifiers keys = {})
{
    chooseMenuPath({}, [&states](QMenu* menu) {
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                states[action->text().toStdWString()] = action->isEnabled();
    }, keys);
}

class TimelineFixture : public ::testing::Test {
protected:
    static constexpr int zoom = 50000; // five pixels a frame

    static Effect::EffectService* makeRegistry()
    {
        Effect::EffectService::setBuiltinRegistration(&Effect::registerBuiltinEffects);
        auto* made = new Effect::EffectService();
        Effect::EffectService::setBuiltinRegistration(nullptr);
        return made;
    }

    static ::Test::WindowSystem* makeWindows()
    {
        // The main window of an earlier test asked the application to quit
        // when it went; that request would end every nested loop (menus,
        // dialogs) at once. One turn of the application's own loop clears it.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        auto* system = new ::Test::WindowSystem(1200, 640);
        // The timeline fills the main window.
        auto& file = System::GlobalSetting::get();
        for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
                 {"left", "0"}, {"top", "0"}, {"right", "1"}, {"bottom", "1"}, {"area", "4"}, {"hide", "0"}})
            file.getOrCreateValue("Window.edit", key).text = value;
        return system;
    }

    TimelineFixture()
    {
        service.setKeyWatchLink(&keyWatch);
        service.setDialogLink(&dialogs);
        service.commandLinks.dialog = &dialogs;
        windows->service().updateLayout();
        Edit::FrameZoom value = scene().zoom;
        value.setValue(zoom);
        panel().setFrameZoom(value, 0, true);
        panel().procPaint();
    }
    ~TimelineFixture() override
    {
        service.setKeyWatchLink(nullptr);
        service.setDialogLink(nullptr);
        service.commandLinks = {};
        Window::ToolTips::hide();
        // A popup left open by a failed step must not swallow the next test's.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        QApplication::processEvents();
    }

    // The pictures of the header's icons (a locked layer's lock).
    System::Singleton<Media::ImageService> images;
    std::unique_ptr<::Test::WindowSystem> windows{makeWindows()};
    System::Singleton<Event::EventService> events;
    std::unique_ptr<Effect::EffectService> registry{makeRegistry()};
    System::Singleton<Undo::UndoService> undoScope;
    System::Singleton<Edit::EditService> editScope;
    Edit::EditService& service = *Edit::EditService::instance();
    Undo::UndoService& undo = *Undo::UndoService::instance();
    Component::MouseKeyWatch keyWatch;
    Dialog::EditDialogs dialogs;
    System::Singleton<Component::EditComponent> timeline;
    ::Test::TempDir dir;

    Component::EditComponent& panel() { return *Component::EditComponent::instance(); }
    Component::EditLayerObjectControl& area() { return *panel().objectArea; }
    Component::EditLayerHeaderControl& header() { return *panel().header; }
    Edit::Scene& scene() { return *service.currentScene(); }
    QWidget* canvas() { return windows->canvas(); }

    // The window point inside a frame of a layer's row (a pixel into the
    // frame, the middle of the row).
    QPoint at(int layer, int frame, int pixelInFrame = 2)
    {
        const Component::EditLayerObjectControl& a = area();
        const int x = Component::framePixel(frame, scene().displayFrame, scene().zoom.value) + pixelInFrame;
        const int y = (layer - scene().displayLayer) * a.rowHeight + a.rowHeight / 2;
        return QPoint(a.controlRect.x + x, a.controlRect.y + y);
    }
    // The point of a layer's header row.
    QPoint headerAt(int layer)
    {
        const Component::EditLayerHeaderControl& h = header();
        return QPoint(h.controlRect.x + 20, h.controlRect.y + (layer - scene().displayLayer) * h.rowHeight +
                                                h.rowHeight / 2);
    }

    Edit::ObjectPtr addObject(int layer, int start, int end, const wchar_t* effect = figure)
    {
        Edit::ObjectPtr object;
        {
            Edit::UpdateSection edit(&service);
            edit.updateLayer = true;
            object = edit.scene->createObjectWithEffect(effect, layer, start, end);
        }
        panel().refreshView(-1);
        return object;
    }

    // The project as its file's text, without the focus mark and the
    // current frame and layer (view state that no undo step holds).
    std::string modelText()
    {
        const std::filesystem::path file = dir / "state.plp2";
        service.project.saveProjectFile(file.wstring());
        std::string text = ::Test::readFile(file);
        const std::string mark = "focus=1\r\n";
        for (size_t found = text.find(mark); found != std::string::npos; found = text.find(mark, found))
            text.erase(found, mark.size());
        // The current frame and layer are view state too.
        for (const char* key : {"\ncursor.frame=", "\ncursor.layer="}) {
            const size_t found = text.find(key);
            if (found != std::string::npos)
                text.erase(found + 1, text.find('\n', found + 1) - found);
        }
        return text;
    }

    // The gesture made exactly one undo step: undo gives back the text of
    // before, redo the text of after, twice over.
    template <typename Gesture>
    void expectOneUndoStep(Gesture&& gesture)
    {
        const std::string before = modelText();
        const size_t steps = scene().undoSteps.steps.size();
        gesture();
        const std::string after = modelText();
        ASSERT_NE(before, after) << "the gesture changed nothing";
        ASSERT_EQ(scene().undoSteps.steps.size(), steps + 1);
        for (int round = 0; round < 2; ++round) {
            undo.undo();
            EXPECT_EQ(modelText(), before);
            undo.redo();
            EXPECT_EQ(modelText(), after);
        }
    }

    // A press, moves and a release, each event carrying the modifier keys.
    void drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers keys = {})
    {
        QTest::mousePress(canvas(), button, keys, from);
        // Past the drag threshold first, then to the goal.
        const QPoint step = from + QPoint(to.x() >= from.x() ? 6 : -6, 0);
        QTest::mouseEvent(QTest::MouseMove, canvas(), Qt::NoButton, keys, step);
        QTest::mouseEvent(QTest::MouseMove, canvas(), Qt::NoButton, keys, to);
        QTest::mouseRelease(canvas(), button, keys, to);
    }
};

} // namespace TimelineTest
