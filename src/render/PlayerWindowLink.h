#pragma once

namespace Sync {
class WaitObjectList;
}

namespace Render {

// What the player reaches in the main window: the main loop's list of
// waited handles, the footer's status line and the mouse cursor. The window
// side registers it with the player; without it the player waits on a list
// of its own (still run by the main thread's event loop) and shows nothing.
class PlayerWindowLink {
public:
    enum class Cursor { Arrow, AppStarting };

    virtual ~PlayerWindowLink() = default;
    // The main loop's list; null lets the player keep its own.
    virtual Sync::WaitObjectList* waitObjects() { return nullptr; }
    // Text, a detail after it and a progress fraction 0..1.
    virtual void setStatus(const wchar_t* text, const wchar_t* detail, float progress) = 0;
    virtual void clearStatus() = 0;
    virtual void setCursor(Cursor cursor) = 0;
};

} // namespace Render
