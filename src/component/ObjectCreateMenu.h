#pragma once

#include <cstdint>

namespace Window {
class BaseMenu;
}

namespace Component {

// What an object-creation menu offers: media objects (inputs, controls and
// object aliases), filter effects standing alone, or filter objects.
enum ObjectMenuKind : uint8_t {
    ObjectMenuMedia = 200,
    ObjectMenuFilter = 201,
    ObjectMenuFilterObject = 202,
};

// Fills a menu with the registered effects and aliases of that kind, in
// their menu order and grouped by the submenus their labels name ("a\b");
// choosing one creates its object at (layer, frame) with undo.
void fillObjectCreateMenu(Window::BaseMenu& menu, int32_t layer, int32_t frame, ObjectMenuKind kind);

} // namespace Component
