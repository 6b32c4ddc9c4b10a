#pragma once

// What the end of an edit transaction and the edit service's state
// operations reach in the windows and the player. Those live in libraries
// that the engine does not link, so each registers its implementation with
// the edit service when it is constructed and removes it when destroyed; an
// absent window or player simply has nothing registered.
#include "edit/Object.h"

#include <memory>

namespace Effect {
class EffectBase;
class EffectItem;
} // namespace Effect
namespace Window {
class WindowMouse;
}

namespace Edit {

// The movie player: every transaction stops playback first.
class PlaybackLink {
public:
    virtual ~PlaybackLink() = default;
    // Stops playback; without keepFrame the cursor returns to where
    // playback started. Does nothing when not playing.
    virtual void stop(bool keepFrame) = 0;
};

// The mouse service's key-release watcher and keyboard capture.
class KeyWatchLink {
public:
    static constexpr int keyControl = 17;
    // Wait until no control captures the keyboard any more.
    static constexpr int keyCapture = 0x10000;

    virtual ~KeyWatchLink() = default;
    virtual bool hasKeyReleaseWatcher() const = 0;
    virtual int keyReleaseWatcherCode() const = 0;
    virtual void setKeyReleaseWatcher(Window::WindowMouse* control, int keyCode) = 0;
    virtual bool hasKeyboardCapture() const = 0;
    virtual bool isControlKeyDown() const = 0;
};

// An object, one of its effects and one of that effect's items: the target
// of the time-control and text setting windows.
struct EffectItemTarget {
    ObjectPtr object;
    std::shared_ptr<Effect::EffectBase> effect;
    Effect::EffectItem* item = nullptr;
};

// The object settings window.
class SettingWindowLink {
public:
    virtual ~SettingWindowLink() = default;
    virtual void resetSection() = 0;
    // Drops every effect block; they are rebuilt on the next update.
    virtual void clearEffectSettings() = 0;
    virtual bool hasTargetObject() const = 0;
    // Rereads every block's enabled and locked state from its effect and
    // refreshes every control's value.
    virtual void refreshEffectBlocks() = 0;
};

// The time-control setting window.
class TimeSettingWindowLink {
public:
    virtual ~TimeSettingWindowLink() = default;
    // Empty object when the window has no target.
    virtual EffectItemTarget target() const = 0;
    virtual bool acceptsItem(const EffectItemTarget& target) const = 0;
    virtual void setControlAnchors() = 0;
    virtual void releaseTarget() = 0;
};

// The colour setting window.
class ColorSettingWindowLink {
public:
    virtual ~ColorSettingWindowLink() = default;
    virtual void refreshColor() = 0;
};

// The text setting window.
class TextSettingWindowLink {
public:
    virtual ~TextSettingWindowLink() = default;
    virtual EffectItemTarget target() const = 0;
    // Takes the item's current text and refreshes the editor.
    virtual void takeItemText() = 0;
    virtual void clearTarget() = 0;
};

} // namespace Edit
