#pragma once

// The window system with a running project behind it: event, shortcut,
// undo and edit services over a registry of test effects, as start-up
// builds them, for the panels to be driven with real input.
#include "edit/ProjectFixture.h"
#include "window/WindowTestServices.h"

#include "event/EventService.h"
#include "media/ImageService.h"
#include "support/WidgetDriver.h"
#include "window/Shortcut.h"
#include "window/ToolTips.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <string>

namespace Test {

// The action of a menu or its submenus with the text; null when none.
inline QAction* findAction(QMenu& menu, const wchar_t* text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == QString::fromStdWString(text))
            return action;
        if (QMenu* sub = action->menu())
            if (QAction* found = findAction(*sub, text))
                return found;
    }
    return nullptr;
}

struct PanelServices {
    explicit PanelServices(int width = 900, int height = 600) : system(width, height) {}
    // A tip left up would take the next test's popups.
    ~PanelServices() { Window::ToolTips::hide(); }

    Edit::EditService& edit() { return *Edit::EditService::instance(); }
    Undo::UndoService& undo() { return *Undo::UndoService::instance(); }
    Edit::Scene& scene() { return *edit().currentScene(); }
    Window::WindowCanvas* canvas() { return system.canvas(); }

    std::wstring path(const std::string& name) const { return System::fromUtf8((dir / name).string()); }

    // The project as the text of its file.
    std::string saveText(const std::string& name = "state.plp2")
    {
        edit().project.saveProjectFile(path(name));
        return ::Test::readFile(dir / name);
    }

    Edit::ObjectPtr addObject(int layer, int start, int end, const wchar_t* effect = ProjectTest::richInput)
    {
        Edit::UpdateSection section(&edit());
        section.updateLayer = true;
        return section.scene->createObjectWithEffect(effect, layer, start, end);
    }

    // Shows a panel in the main window's layout.
    void show(Window::WindowClient& panel)
    {
        system.service().showClient(&panel);
        system.service().updateLayout();
        QApplication::processEvents();
    }

    // The middle of a rectangle in window coordinates.
    static QPoint centre(const Window::Rect& r) { return QPoint(r.x + r.width / 2, r.y + r.height / 2); }

    void click(const Window::Rect& r, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(canvas(), Qt::LeftButton, modifiers, centre(r));
    }

    WindowSystem system;
    System::Singleton<Media::ImageService> images;
    System::Singleton<Event::EventService> events;
    System::Singleton<Window::ShortcutManager> shortcuts;
    ProjectTest::Registry registry;
    System::Singleton<Undo::UndoService> undoScope;
    System::Singleton<Edit::EditService> editScope;
    ::Test::TempDir dir;
};

} // namespace Test
