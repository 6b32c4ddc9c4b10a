#pragma once

#include "component/LevelMeterControl.h"
#include "component/PlayerNavigateControl.h"
#include "component/PreviewControl.h"
#include "component/PreviewRecord.h"
#include "edit/EditService.h"
#include "event/EventInstance.h"
#include "render/RenderService.h"
#include "render/RenderTaskType.h"
#include "system/Config.h"
#include "window/Menu.h"
#include "window/WindowClient.h"

#include <memory>
#include <optional>
#include <vector>

namespace Component {

// The dockable panel that shows the current frame of the current scene
// while the user edits and the playing frame during playback, with the
// handles of the frame over it, the level meter on its right and the
// player bar at its bottom. It asks the render workers for the frame and
// its sound; their callbacks fill the shared record on the render threads
// and post to the main thread, which shows the frame. The main thread
// never waits for a render. One instance (System::Singleton).
class PreviewEditComponent : public Window::WindowClientRenderTarget,
                             protected Edit::EditInstance,
                             public Event::EventInstance,
                             protected Render::RenderInstance {
public:
    static constexpr const wchar_t* Title = L"プレビュー編集";
    static constexpr const char* Section = "Window.preview";

    PreviewEditComponent();
    ~PreviewEditComponent() override;

    static PreviewEditComponent* instance();

    void procMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void procContextMenu(int32_t x, int32_t y) override;
    bool procDragOver(int32_t x, int32_t y, Window::DropRecord* record) override;
    bool procDrop(int32_t x, int32_t y, Window::DropRecord* record) override;
    void procDragLeave() override;
    void procPaint() override;
    void procMove() override;
    void setVisible(bool visible) override;
    void recreateClient() override;

    void requestRendering(int32_t frame);
    void updatePreview(Render::RenderTaskType type);
    // Places the view and the level meter, which shows only with the
    // player's "VisibleLevelMeter".
    void layoutChildren();
    // The level meter back at the floor.
    void resetLevelMeter();

    // The context menu, its commands and the file drop.
    void buildMenu(Window::PopupMenu& menu, Anchor::AnchorItem* pressed);
    void copyImage(bool withAlpha);
    std::wstring dropAction(const std::vector<std::wstring>& files) const;
    bool dropFiles(const std::vector<std::wstring>& files);
    void toggleLevelMeterOnlyPlayback();
    void setVisibleLevelMeter(bool visible);
    // The dialogs of the options menu; OK applies their values.
    void editLevelMeter();
    void editGrid();
    void editCameraGrid();
    // The window the panel's dialogs stand over.
    QWidget* dialogOwner() const;

    System::Config::Section settings{Section};
    int32_t displayZoom = 0;
    System::Config::Int displayZoomParameter{settings, "DisplayZoom", &displayZoom, 0};
    std::optional<System::Config::SectionBinding> binding;

    // Shared with the render callbacks in flight.
    std::shared_ptr<PreviewRecord> record;
    int32_t playerControlHeight = 0;
    int32_t levelMeterWidth = 0;
    Window::WindowControlContainer container;
    std::unique_ptr<PreviewControl> view;
    std::unique_ptr<LevelMeterControl> levelMeter;
    std::unique_ptr<PlayerNavigateControl> playerBar;

private:
    bool isScenePlaying() const;
    void showPlaybackFrame();
    void showEditLevel();
    void onRightPress(int32_t x, int32_t y);
};

// The XY grid lines of a scene over a frame of w x h pixels, as guide
// handles in normalised coordinates (-1 .. 1).
void appendGridLines(Anchor::AnchorList& list, int32_t gridWidth, int32_t gridHeight, const std::vector<int>& gridX,
                     const std::vector<int>& gridY, int32_t width, int32_t height);
// Peak and RMS of a block of samples, in dB (-60 .. 60): the left channel
// and the right (the left again for mono).
void measureLevel(const Media::AudioBuffer& buffer, Render::LevelRecord& level);

} // namespace Component
