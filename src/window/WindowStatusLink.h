#pragma once

#include "edit/EditLinks.h"
#include "render/PlayerWindowLink.h"

namespace Window {

class WindowService;

// The status line, the pointer and the main loop's wait objects as the edit
// service (loading and saving) and the player (buffering) reach them.
// Registered by start-up once those services exist, cleared before they go.
class WindowStatusLink : public Edit::StatusLink, public Render::PlayerWindowLink {
public:
    explicit WindowStatusLink(WindowService& service) : service_(service) {}

    void setStatus(const wchar_t* text) override;
    Sync::WaitObjectList* waitObjects() override;
    void setStatus(const wchar_t* text, const wchar_t* detail, float progress) override;
    void clearStatus() override;
    void setCursor(Cursor cursor) override;

private:
    WindowService& service_;
};

} // namespace Window
