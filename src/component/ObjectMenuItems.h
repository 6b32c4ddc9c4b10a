#pragma once

class QMenu;

namespace Edit {
class EditService;
}

namespace Component {

// The object edit items of popup menus: cut (without closing the gap),
// copy, paste, delete and duplicate of the selection, or of the focus
// object when nothing is selected; greyed when they cannot act.
void addClipboardMenuItems(QMenu& menu, Edit::EditService& edit);
// Group (two or more objects selected) and ungroup (every target grouped).
void addGroupMenuItems(QMenu& menu, Edit::EditService& edit);

} // namespace Component
