#pragma once

#include <array>
#include <cstdint>

namespace System {

// Where a panel kind sits when its window-layout section has no values yet:
// fractions of the main window's client area, the docking area, and
// whether it is shown ("hide" is its negation).
struct PanelPlacement {
    float left, top, right, bottom;
    int32_t area;
    bool visible;
};

enum class PanelKind : int32_t {
    FirstExplorer,
    FurtherExplorer,
    SceneList,
    ObjectList,
    ObjectSettings,
    ColorSettings,
    Preview,
    Timeline,
    TimeControlSettings,
    TextSettings,
    LayerSettings,
    Log,
    PluginWindow,
    Count,
};

inline constexpr std::array<PanelPlacement, static_cast<size_t>(PanelKind::Count)> panelPlacements{{
    {0.0f, 0.0f, 0.2f, 0.7f, 0, true},
    {0.0f, 0.0f, 0.2f, 0.7f, 0, false},
    {0.0f, 0.7f, 0.2f, 1.0f, 0, true},
    {0.8f, 0.0f, 1.0f, 0.3f, 1, true},
    {0.8f, 0.3f, 1.0f, 0.7f, 1, true},
    {0.8f, 0.7f, 1.0f, 1.0f, 1, false},
    {0.2f, 0.0f, 0.8f, 0.7f, 2, true},
    {0.2f, 0.7f, 0.5f, 1.0f, 3, true},
    {0.5f, 0.7f, 0.8f, 1.0f, 3, false},
    {0.5f, 0.7f, 0.8f, 1.0f, 3, false},
    {0.5f, 0.7f, 0.8f, 1.0f, 3, false},
    {0.0f, 0.7f, 1.0f, 1.0f, 4, false},
    {0.0f, 0.7f, 1.0f, 1.0f, 4, false},
}};

constexpr const PanelPlacement& panelPlacement(PanelKind kind)
{
    return panelPlacements[static_cast<size_t>(kind)];
}

} // namespace System
