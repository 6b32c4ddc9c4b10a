/*
 * Shows the scene's current frame while editing and the playing frames during playback, together
 * with a level meter and the player bar. Event listeners turn frame, object and scene changes into
 * requestRendering, whose callbacks store image, anchors and levels in a shared record and then
 * post a command. The resulting events lead to updatePreview and showEditLevel, which take the
 * results out under the record's locks. During playback no requests are made, and picture and
 * levels come from the movie player instead.
 */
#include "component/PreviewEditComponent.h"

#include "component/PanelSupport.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "event/EventService.h"
#include "media/AudioBuffer.h"
#include "media/RenderBuffer.h"
#include "platform/draw2d/Bitmap.h"
#include "setting/SettingService.h"
#include "system/GlobalSetting.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "window/Menu.h"
#include "window/WindowService.h"

#include <algorithm>
#include <cmath>

namespace Component {

namespace {

const Window::WindowClientPlacement& defaultPlacement = System::panelPlacement(System::PanelKind::Preview);
// Grid spacings below this many pixels draw no lines.
constexpr int32_t MinimumGridSpacing = 8;

// Coordinates are relative to the image: -1 and 1 are opposite edges and 0 is the centre.
void pushGuide(Anchor::AnchorList& list, float x0, float y0, float x1, float y1)
{
    Anchor::AnchorItem& item = list.items.emplace_back(Anchor::KindGuide, Anchor::FlagSnapSelected, nullptr, nullptr, 0);
    item.points = {{x0, y0}, {x1, y1}};
    item.extraPoints = item.points;
}

// Lines at k spacings from the centre on both sides while inside the image.
void centredLines(int32_t spacing, int32_t size, const std::function<void(float)>& line)
{
    // The spacing test also guarantees that the loop ends: with a spacing of 0 the position would
    // never pass 1.
    if (spacing < MinimumGridSpacing || size <= 0)
        return;
    const float half = float(size) / 2.0f;
    // For a size of 1920 and a spacing of 480, half is 960 and the lines fall at 0, 0.5, -0.5, 1
    // and -1. The centre line is drawn once, as k = 0 has no mirror image.
    for (int64_t k = 0;; ++k) {
        const float at = float(k * spacing) / half;
        if (at > 1.0f)
            break;
        line(at);
        if (k > 0)
            line(-at);
    }
}

// A free line: from the left or top edge for p >= 0, from the far edge for
// p < 0.
float freeLine(int p, int32_t size)
{
    // With a size of 1920, p = 480 gives 480 / 960 - 1 = -0.5, and p = -480 gives -0.5 + 1 = 0.5.
    // The size must not be 0, which the callers check.
    const float half = float(size) / 2.0f;
    return p >= 0 ? float(p) / half - 1.0f : float(p) / half + 1.0f;
}

} // namespace

void appendGridLines(Anchor::AnchorList& list, int32_t gridWidth, int32_t gridHeight, const std::vector<int>& gridX,
                     const std::vector<int>& gridY, int32_t width, int32_t height)
{
    centredLines(gridWidth, width, [&](float x) { pushGuide(list, x, -1.0f, x, 1.0f); });
    centredLines(gridHeight, height, [&](float y) { pushGuide(list, 1.0f, y, -1.0f, y); });
    if (width > 0)
        for (int p : gridX) {
            const float x = freeLine(p, width);
            // Lines beyond the image are dropped: p = 2000 at a width of 1920 gives about 1.08.
            if (x >= -1.0f && x <= 1.0f)
                pushGuide(list, x, 1.0f, x, -1.0f);
        }
    if (height > 0)
        for (int q : gridY) {
            // The sign is flipped when the line is pushed: q = 270 at a height of 1080 gives y =
            // -0.5 and a line at 0.5. The centred lines need no flip, since they come in pairs of
            // both signs.
            const float y = freeLine(q, height);
            if (y >= -1.0f && y <= 1.0f)
                pushGuide(list, 1.0f, -y, -1.0f, -y);
        }
}

void measureLevel(const Media::AudioBuffer& buffer, Render::LevelRecord& level)
{
    auto measure = [&](const float* samples, float& peakDb, float& rmsDb) {
        double peak = 0.0, sum = 0.0;
        // Missing samples count as silence: the loop is skipped, and peak and RMS stay 0 before
        // the conversion to decibels.
        const uint32_t count = samples && buffer.channels > 0 ? buffer.samples : 0;
        for (uint32_t i = 0; i < count; ++i) {
            peak = std::max(peak, double(samples[i]));
            sum += double(samples[i]) * samples[i];
        }
        // The root of the mean square: samples 0.5 and -0.5 sum to 0.5, the mean is 0.25 and the
        // RMS 0.5.
        const double rms = sum > 0.0 ? std::sqrt(sum / double(std::max<uint32_t>(count, 1))) : 0.0;
        peakDb = Render::PlaybackLevelMeter::toDecibel(peak);
        rmsDb = Render::PlaybackLevelMeter::toDecibel(rms);
    };
    using R = Render::LevelRecord;
    float peak[2], rms[2];
    measure(buffer.channels > 0 ? buffer.getChannel(false) : nullptr, peak[0], rms[0]);
    // Mono sound shows the same values on both sides of the meter.
    if (buffer.channels >= 2)
        measure(buffer.getChannel(true), peak[1], rms[1]);
    else
        peak[1] = peak[0], rms[1] = rms[0];
    level.frame = 0;
    for (int side = 0; side < 2; ++side) {
        // Both sides share one array; the right side's values start RightOffset entries after the
        // left side's.
        float* v = &level.levels[size_t(side * R::RightOffset)];
        v[R::Level] = peak[side];
        v[R::Peak] = peak[side];
        v[R::Rms] = rms[side];
        v[R::Unused] = rms[side];
    }
}

PreviewEditComponent::PreviewEditComponent()
    : WindowClientRenderTarget(Title, Section, defaultPlacement, Window::KindFloatable),
      record(std::make_shared<PreviewRecord>())
{
    // Without global settings the binding stays empty, which recreateClient checks before it
    // saves.
    if (System::Singleton<System::GlobalSetting>::instance()) {
        binding.emplace(settings, System::GlobalSetting::get());
        settings.load(System::GlobalSetting::get());
    }
    auto& layout = System::Singleton<Setting::SettingService>::instance()->layout;
    playerControlHeight = layout.value("PlayerControlHeight").toInt();
    levelMeterWidth = layout.value("LevelMeterWidth").toInt();

    container.owner = this;
    container.depth = depth;
    container.clip = &clientRect;
    container.source = &clientRect;
    // The view keeps a reference to displayZoom, so zooming in the view changes this panel's own
    // value. The player bar in turn refers to the view and is therefore built after it.
    view = std::make_unique<PreviewControl>(displayZoom, &container, 0, 0, -levelMeterWidth, -playerControlHeight);
    levelMeter = std::make_unique<LevelMeterControl>(&container, -levelMeterWidth, 0, 0, -playerControlHeight);
    playerBar = std::make_unique<PlayerNavigateControl>(*view, &container, playerControlHeight);

    PreviewVideoControl& image = view->imageControl;
    // The image control passes its wheel, menu and drop input on to the panel. The wheel position
    // is given as 0, 0 because procMouseWheel ignores it.
    image.wheelCallback = [this](int32_t delta) { procMouseWheel(0, 0, delta); };
    image.contextMenuCallback = [this](int32_t x, int32_t y) { procContextMenu(x, y); };
    image.dragOverCallback = [this](int32_t x, int32_t y, Window::DropRecord* r) { return procDragOver(x, y, r); };
    image.dropCallback = [this](int32_t x, int32_t y, Window::DropRecord* r) { return procDrop(x, y, r); };
    contextMenu = true;
    wheel = true;
    drop = true;

    if (Event::EventService* events = eventService()) {
        using Event::EventList;
        // Used by the events that do not carry a frame number: they render the frame at the cursor
        // again.
        auto current = [this] { requestRendering(editService_->currentScene()->cursorFrame); };
        events->addListener<EventList::CurrentFrame>(this, [this](int frame) { requestRendering(frame); });
        events->addListener<EventList::ObjectChanged>(this, [current](const Event::ObjectPointer&) { current(); });
        events->addListener<EventList::CurrentScene>(this, [current](int) { current(); });
        events->addListener<EventList::FocusObject>(this, [current](const Event::ObjectPointer&) { current(); });
        events->addListener<EventList::AnchorSection>(this, [current](int) { current(); });
        // A changed selection needs only a repaint, not a newly rendered frame.
        events->addListener<EventList::SelectionChanged>(this, [this] { view->procPaint(); });
        events->addListener<EventList::RenderedFrame>(
            this, [this](Render::RenderTaskType type, int) { updatePreview(type); });
        events->addListener<EventList::RenderedAudio>(this, [this](Render::RenderTaskType type, int) {
            if (type == Render::RenderTaskType::EditPreview)
                showEditLevel();
        });
        events->addListener<EventList::PlaybackChanged>(this, [this](bool playing) {
            if (!playing)
                resetLevelMeter();
        });
    }
    // Runs last because it sets the layout of the view and the meter, which must exist by then.
    layoutChildren();
}

PreviewEditComponent::~PreviewEditComponent()
{
    // Callbacks still queued on the render threads keep the record alive
    // and see that nobody waits for them any more.
    record->open = false;
    // The listeners use the controls, so they are removed before the controls go.
    if (Event::EventService* events = eventService())
        events->removeListener(this);
    // The player bar goes before the view it refers to.
    playerBar.reset();
    levelMeter.reset();
    view.reset();
}

PreviewEditComponent* PreviewEditComponent::instance()
{
    return System::Singleton<PreviewEditComponent>::instance();
}

bool PreviewEditComponent::isScenePlaying() const
{
    return editService_->currentScene()->playing;
}

void PreviewEditComponent::procMouseWheel(int32_t, int32_t, int32_t delta)
{
    const int32_t frame = editService_->currentScene()->cursorFrame;
    // Only the sign of delta counts: above 0 steps one frame back, anything else one frame on,
    // however far the wheel turned.
    editService_->setCurrentFrame(delta > 0 ? frame - 1 : frame + 1);
}

void PreviewEditComponent::procPaint()
{
    if (!canPaint())
        return;
    ClientScope scope(*this);
    // The container's order is kept, but only these three controls are painted from here.
    for (Window::WindowControl* control : container.children)
        if (control == view.get() || control == levelMeter.get() || control == playerBar.get())
            control->procPaint();
}

void PreviewEditComponent::procMove()
{
    layoutChildren();
}

void PreviewEditComponent::layoutChildren()
{
    // Without the render service the meter counts as switched off and the view takes the full
    // width.
    const bool meter = render && render->player.visibleLevelMeter != 0;
    if (meter) {
        view->layoutW = -levelMeterWidth;
        levelMeter->layoutX = -levelMeterWidth, levelMeter->layoutY = 0;
        levelMeter->layoutW = 0, levelMeter->layoutH = -playerControlHeight;
        levelMeter->shown = true;
    } else {
        view->layoutW = 0;
        levelMeter->layoutX = levelMeter->layoutY = levelMeter->layoutW = levelMeter->layoutH = -1;
        levelMeter->shown = false;
    }
    container.updateLayout();
}

void PreviewEditComponent::setVisible(bool visible)
{
    WindowClient::setVisible(visible);
    // requestRendering drops requests while the panel is hidden, so the picture may be out of date
    // when it is shown again.
    requestRendering(editService_->currentScene()->cursorFrame);
}

void PreviewEditComponent::recreateClient()
{
    // The zoom is in the settings file before the panel goes, so the panel
    // built in its place finds it.
    if (binding)
        settings.save(binding->file());
    // This replaces the panel, so it stays the last statement and no member is used after it.
    recreatePanel<PreviewEditComponent>();
}

void PreviewEditComponent::requestRendering(int32_t frame)
{
    // During playback the player delivers the frames, so edit requests would only compete with
    // them.
    if (!render || isHidden() || isScenePlaying())
        return;
    Event::EventService* events = eventService();
    // The callbacks capture the record and not the panel, because they can still run after the
    // panel has been destroyed.
    const std::shared_ptr<PreviewRecord> shared = record;
    // The grid is taken now, on the main thread that owns these settings.
    struct Grid {
        bool shown;
        int32_t width, height;
        std::vector<int> x, y;
    };
    const Edit::Scene& scene = *editService_->currentScene();
    auto grid = std::make_shared<const Grid>(
        Grid{render->video.gridXY != 0, scene.gridWidth, scene.gridHeight, scene.gridX, scene.gridY});
    render->video.requestRenderingFrame(
        Render::RenderTaskType::EditPreview, frame,
        [shared, events, grid](int32_t shownFrame, Media::RenderBuffer& target, Anchor::AnchorList* anchors) {
            // If the renderer passes no anchor list, a local one takes the grid lines, so the rest
            // of the callback works the same way.
            Anchor::AnchorList none;
            Anchor::AnchorList& list = anchors ? *anchors : none;
            // Spacings are measured against the size of the rendered target, so the lines match
            // the picture they are drawn on.
            if (grid->shown)
                appendGridLines(list, grid->width, grid->height, grid->x, grid->y, int32_t(target.width),
                                int32_t(target.height));
            shared->image.setImage(target);
            {
                std::lock_guard lock(shared->anchorMutex);
                // Replaced rather than appended: if two frames finish before the main thread
                // looks, only the anchors of the later one remain.
                shared->pendingAnchors.clear();
                std::swap(shared->pendingAnchors.items, list.items);
                shared->newAnchors = true;
            }
            // Posted only after image and anchors are stored, so the handler finds them in the
            // record.
            if (shared->open && events)
                events->postCommand(Event::EventCommandType::RenderedFrame, shownFrame);
        });
    // With this setting on, the meter moves only during playback, and rendering sound for a still
    // frame is left out.
    if (render->player.levelMeterOnlyPlayback)
        return;
    render->audio.requestRenderingAudio(Render::RenderTaskType::EditPreview, frame,
                                        [shared, events](int32_t shownFrame, Media::AudioBuffer& buffer) {
                                            Render::LevelRecord level;
                                            // Measured into a local record first, so the lock is
                                            // held only for the copy.
                                            measureLevel(buffer, level);
                                            {
                                                std::lock_guard lock(shared->levelMutex);
                                                shared->level = level;
                                            }
                                            if (shared->open && events)
                                                events->postCommand(Event::EventCommandType::RenderedAudio,
                                                                    shownFrame);
                                        });
}

void PreviewEditComponent::updatePreview(Render::RenderTaskType type)
{
    if (isHidden())
        return;
    if (type == Render::RenderTaskType::EditPreview) {
        view->updateImage(*record);
        return;
    }
    // A playback frame that arrives after playback has stopped is ignored.
    if (type == Render::RenderTaskType::Playback && isScenePlaying())
        showPlaybackFrame();
}

void PreviewEditComponent::showPlaybackFrame()
{
    Render::MoviePlayer& player = render->player;
    // If the player has no image, the picture already on display stays.
    if (const auto& image = player.shownImage()) {
        // The lock is held while bitmapOf copies the pixels, so the image is not replaced halfway
        // through.
        std::lock_guard lock(image->mutex);
        view->setBitmap(PreviewControl::bitmapOf(image->image));
    }
    // Anchors left over from the edit preview belong to another frame and are removed before the
    // repaint.
    view->imageControl.anchors.clear();
    view->imageControl.layoutAnchors();
    view->imageControl.procPaint();
    playerBar->updatePosition();
    const Render::LevelRecord level = player.takeLevels(editService_->currentScene()->playStartFrame);
    if (levelMeter->shown) {
        levelMeter->level = level;
        levelMeter->procPaint();
    }
}

void PreviewEditComponent::showEditLevel()
{
    // Checked again because the panel may have been hidden, or the setting changed, since the
    // request was made.
    if (isHidden() || render->player.levelMeterOnlyPlayback)
        return;
    Render::LevelRecord level;
    {
        // Only the copy is made under the lock; the meter is painted after it is released.
        std::lock_guard lock(record->levelMutex);
        level = record->level;
    }
    if (levelMeter->shown) {
        levelMeter->level = level;
        levelMeter->procPaint();
    }
}

void PreviewEditComponent::resetLevelMeter()
{
    levelMeter->reset();
    levelMeter->procPaint();
}

} // namespace Component
