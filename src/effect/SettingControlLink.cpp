#include "effect/SettingControlLink.h"

#include "edit/EditLinks.h"
#include "edit/EditService.h"

#include <cmath>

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

bool bindFileAction(Component::EffectSetting& block, const EffectItem* item)
{
    SettingControlLink* link = getSettingControlLink();
    return item && link && link->bindEffectCallback(block, *item);
}

bool showPositionAsFrames(Component::EffectSetting& block, const EffectItem* item, double frameRate)
{
    SettingControlLink* link = getSettingControlLink();
    if (!item || !link || !(frameRate > 0) || !std::isfinite(frameRate) || !link->displayPositionByFrame(block))
        return false;
    // The first frame is shown as 1; a difference of positions has no
    // first frame to count from.
    auto toFrames = [frameRate](double seconds, bool difference) {
        return std::round(frameRate * seconds) + (difference ? 0.0 : 1.0);
    };
    auto toSeconds = [frameRate](double frames, bool difference) {
        return (difference ? frames : frames - 1.0) / frameRate;
    };
    constexpr double frameStep = 1.0;
    return link->setValueConverter(block, *item, toFrames, toSeconds, frameStep);
}

void showFileActionTip(const std::wstring& text)
{
    Edit::EditService* edit = Edit::EditService::instance();
    if (edit && edit->dialogLink())
        edit->dialogLink()->showToolTip(text);
}

} // namespace Effect
