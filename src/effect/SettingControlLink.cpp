#include "effect/SettingControlLink.h"

namespace Effect {

namespace {

// Registered by the settings window and read by the effects' setupControl,
// both on the main thread.
SettingControlLink* controlLink = nullptr;

} // namespace

void setSettingControlLink(SettingControlLink* link)
{
    controlLink = link;
}

SettingControlLink* getSettingControlLink()
{
    return controlLink;
}

} // namespace Effect
