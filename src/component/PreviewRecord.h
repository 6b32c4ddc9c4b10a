#pragma once

#include "anchor/AnchorList.h"
#include "media/PreviewImage.h"
#include "render/PlaybackLevelMeter.h"

#include <atomic>
#include <mutex>

namespace Component {

// What the preview's render callbacks fill on the render threads and the
// panel takes on the main thread. The panel and every callback it queued
// hold it by shared pointer, so a callback that runs after the panel was
// rebuilt or destroyed still writes into a live record; the panel clears
// `open` when it goes, and a callback then posts nothing. Three locks,
// never held together: the image's own, the anchors' and the level's.
struct PreviewRecord {
    // The newest edit-preview frame as an 8-bit RGBA copy.
    Media::PreviewImage image;

    std::mutex anchorMutex;
    // The handles that came with the newest frame, waiting for the main
    // thread; `newAnchors` says they have not been taken yet.
    Anchor::AnchorList pendingAnchors;
    bool newAnchors = false;

    std::mutex levelMutex;
    // Peak and RMS of the edit-preview sound; the held peak equals the
    // peak and the fourth value the RMS.
    Render::LevelRecord level;

    std::atomic<bool> open{true};
};

} // namespace Component
