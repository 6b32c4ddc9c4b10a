#pragma once

#include "system/Singleton.h"
#include "window/WindowControl.h"

#include <functional>
#include <string>

class QAction;
class QMenu;

namespace Edit {
struct Layer;
}

namespace Window {
class WindowClient;
}

namespace Component {

// Gives the panel's controls its client rectangle to lay out in and clip to.
void attachContainer(Window::WindowControlContainer& container, Window::WindowClient& panel);

// A menu item with its text through the menu translation; greyed, not left
// out, when it cannot act now.
QAction* addMenuItem(QMenu& menu, const wchar_t* text, std::function<void()> action, bool enabled = true);
// A check item showing `checked`.
QAction* addCheckItem(QMenu& menu, const wchar_t* text, bool checked, std::function<void()> action);
// A submenu titled through the menu translation.
QMenu* addSubMenu(QMenu& menu, const wchar_t* text);

// A refusal that is only information: a tooltip just below the pointer for
// three seconds, the text through the message translation.
void showInformationTip(const std::wstring& text);

// The layer's name, else "Layer" (through the default-name translation) and
// its number counted from 1.
std::wstring layerDisplayName(const Edit::Layer* layer, int index);

// Makes the panel singleton of the class T anew (its settings read again)
// and shows it. The old panel is deleted: a caller that is that panel may
// touch nothing of itself afterwards.
template <typename T>
void recreatePanel()
{
    System::Singleton<T>::recreateInstance();
    if (T* fresh = System::Singleton<T>::instance())
        fresh->setVisible(true);
}

} // namespace Component
