#pragma once

class QMenu;

namespace Window {

class WindowClient;

// The docked part of a client's placement menu: the five area items, the
// "ウィンドウの移動" submenu moving `mover` along its area (left empty when
// `mover` is null or has no place in its area), and the detach and group
// items. A group's tab strip offers them for the member under the pointer
// while the moves act on the member shown.
void addPlacementItems(QMenu& menu, WindowClient& client, WindowClient* mover);

} // namespace Window
