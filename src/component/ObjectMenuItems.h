#pragma once

class QMenu;

namespace Edit {
class EditService;
}

namespace Window {
class BaseMenu;
}

namespace Component {

// The object edit items of popup menus: cut (without closing the gap),
// copy, paste, delete and duplicate of the selection, or of the focus
// object when nothing is selected; greyed when they cannot act. Into a
// plain menu (each item runs when triggered) or into a menu of a root
// (each item is a command of the root).
void addClipboardMenuItems(QMenu& menu, Edit::EditService& edit);
void addClipboardMenuItems(const Window::BaseMenu& menu, Edit::EditService& edit);
// Group (two or more objects selected) and ungroup (every target grouped).
void addGroupMenuItems(QMenu& menu, Edit::EditService& edit);
void addGroupMenuItems(const Window::BaseMenu& menu, Edit::EditService& edit);

} // namespace Component
