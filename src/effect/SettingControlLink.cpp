#include "effect/SettingControlLink.h"

#include "edit/EditLinks.h"
#include "edit/EditService.h"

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

void showFileActionTip(const std::wstring& text)
{
    Edit::EditService* edit = Edit::EditService::instance();
    if (edit && edit->dialogLink())
        edit->dialogLink()->showToolTip(text);
}

} // namespace Effect
