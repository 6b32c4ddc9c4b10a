#pragma once

#include "edit/EditService.h"
#include "resource/ResourceService.h"
#include "undo/UndoService.h"
#include "window/WindowControl.h"

#include <memory>
#include <string>

namespace Effect {
struct Palette;
}

namespace Component {

class EffectColorSettingComponent;

// The 8 x 8 grid of one palette's colours in the colour window: a press
// takes a colour, the cell menu stores, copies and pastes colours and names
// preset colours; the palette menu switches, creates and renames palettes.
class EffectColorPaletteControl : public Window::WindowControlRenderTarget,
                                  public Edit::EditInstance,
                                  public Undo::UndoInstance,
                                  public Resource::FontResource {
public:
    static constexpr int32_t side = 8;
    static constexpr int32_t cellCount = side * side;

    EffectColorPaletteControl(Window::WindowControlContainer* container, EffectColorSettingComponent& panel);

    void procMouseMove(int32_t x, int32_t y) override;
    void procMouseLeave() override;
    void procLButtonDown(int32_t x, int32_t y) override;
    void procContextMenu(int32_t x, int32_t y) override;
    void procHover() override;
    void procPaint() override;

    void setPalette(const std::wstring& key);
    void selectPalette();
    void createPalette();
    void renamePalette();
    void setPresetName(int32_t index);
    int32_t cellAt(int32_t x, int32_t y) const;

    EffectColorSettingComponent& panel;
    std::shared_ptr<Effect::Palette> palette;
    int32_t hoverIndex = -1;
    bool menuOpen = false;

private:
    // Writes the palette and rebuilds the preset colours in a transaction
    // that refreshes the windows showing them.
    void storePalette();
    // The name and label of a palette or a preset; false when cancelled.
    bool askNameLabel(const wchar_t* title, const wchar_t* nameLabel, std::wstring& name, std::wstring& label,
                      const std::vector<std::wstring>& labels);
};

} // namespace Component
