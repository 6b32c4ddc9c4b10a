#pragma once

#include "edit/EditService.h"
#include "event/EventInstance.h"
#include "resource/ResourceService.h"
#include "undo/UndoService.h"
#include "window/WindowControl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Platform::Text {
class TextFormat;
}

namespace Component {

class EditComponent;

// The column left of the timeline's object area: one row per layer with its
// name, its state as the row colour and a padlock when locked. A click picks
// the current layer and toggles its visibility, Ctrl+click selects its
// objects, a drag moves the layer to another row; the menu renames, shows,
// hides, locks, inserts and deletes layers. Every change is one undo step.
// Main thread only.
class EditLayerHeaderControl : public Window::WindowControlRenderTarget,
                               public Edit::EditInstance,
                               public Event::EventInstance,
                               public Undo::UndoInstance,
                               public Resource::FontResource {
public:
    static constexpr int32_t textLeft = 4;

    EditLayerHeaderControl(Window::WindowControlContainer* container, EditComponent& panel, int32_t x, int32_t y,
                           int32_t w, int32_t h);

    void procMouseMove(int32_t x, int32_t y) override;
    void procMouseDrag(int32_t x, int32_t y) override;
    void procPressCancel() override { procPressEnd(); }
    void procKeyRelease() override;
    void procLButtonDown(int32_t x, int32_t y) override;
    void procLButtonUp(int32_t x, int32_t y) override;
    void procRButtonDown(int32_t x, int32_t y) override;
    void procMouseLeave() override;
    void procPressEnd() override;
    void procMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    bool procKeyDown(int32_t virtualKey) override;
    // Keys the header does not take (all but Delete and F2) go on to the
    // program's shortcuts.
    bool passesKeyToShortcuts(int32_t) override { return true; }
    void procContextMenu(int32_t x, int32_t y) override;
    void procHover() override;
    void procPaint() override;

    // Paints the row of one layer (nothing for rows out of view).
    void paintLayer(int32_t layer);
    // The layer under a y relative to the control.
    int32_t layerAt(int32_t y) const;
    void setHoverLayer(int32_t layer);
    // "Layer" and the one-based number for a layer without a name.
    static std::wstring displayName(const Edit::Layer& layer, int32_t index);

    // --- the layer commands of the menu and the keys ---
    void renameLayer(int32_t layer);
    void toggleOtherLayers(int32_t layer);
    void insertLayer(int32_t layer);
    void deleteLayer(int32_t layer);

    std::shared_ptr<Platform::Text::TextFormat> textFormat;
    EditComponent& panel;
    int32_t rowHeight = 1;
    int32_t textOffset = 0;
    int32_t hoverLayer = -1;
    std::function<void(int32_t)> hoverChanged;
    bool dragging = false;

private:
    // Makes the layer current and repaints what that changed.
    void makeCurrent(int32_t layer);
};

} // namespace Component
