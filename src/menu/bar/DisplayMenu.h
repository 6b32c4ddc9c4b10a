#pragma once

#include "edit/EditService.h"
#include "menu/bar/MenuBase.h"
#include "render/RenderService.h"

#include <functional>
#include <string>
#include <vector>

namespace Menu {

// Shows and hides the panels, zooms the preview and the timeline, switches
// the display options and plays the scene. Every item is a shortcut target.
class DisplayMenu : public MenuBase, public Edit::EditInstance, public Render::RenderInstance {
public:
    static constexpr int minimumPreviewZoom = 10;
    static constexpr int maximumPreviewZoom = 4000;
    static constexpr float zoomInFactor = 1.1f;
    static constexpr float zoomOutFactor = 0.9f;
    static constexpr const char* explorerSectionPrefix = "Window.explorer";

    using MenuBase::MenuBase;

    void buildMenu() override;

    // The preview panel's display zoom (0: fit) becomes `zoom` and its image
    // is drawn again; nothing while there is no preview panel.
    static void setPreviewZoom(int zoom);
    // One zoom step of the preview panel by the factor.
    static void stepPreview(float factor);
    // The preview zoom one step on: the zoom (the fitted zoom for 0) times
    // the factor, rounded half away from zero, within 10 .. 4000 percent.
    static int stepPreviewZoom(int zoom, int fitZoom, float factor);
    // The "PreviewZoom" list of system.conf: values that are negative or no
    // number are skipped.
    static std::vector<int> previewZoomList(const std::string& text);
    // Shows a hidden window (taking its tab group's place, or making room
    // on its side, when docked) or hides a shown one, then lays out again.
    static void toggleWindow(const std::wstring& name);
    // Playback of the current scene: stops it when it plays (the cursor
    // back at the start unless `keepReached`), else starts it.
    void togglePlayback(bool keepReached, bool fillFirst);
};

} // namespace Menu
