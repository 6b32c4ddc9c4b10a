#include "effect/EffectPresetLink.h"

#include "edit/EditErrors.h"
#include "edit/EditService.h"
#include "system/Log.h"

namespace Effect {

namespace {

// Registered by the window side at start-up and used by the preset
// commands, all on the main thread.
EffectPresetLink* presetLink = nullptr;

Edit::CommandDialogLink* dialogLink()
{
    Edit::EditService* service = Edit::EditService::instance();
    return service ? service->commandLinks.dialog : nullptr;
}

} // namespace

void setEffectPresetLink(EffectPresetLink* link)
{
    presetLink = link;
}

EffectPresetLink* getEffectPresetLink()
{
    return presetLink;
}

void showEffectError(const std::wstring& text)
{
    if (Edit::CommandDialogLink* dialog = dialogLink()) {
        System::Log::error("Effect::showEffectError", L"show error dialog.\n%ls", text.c_str());
        dialog->showError(text);
        return;
    }
    Edit::postError(text);
}

bool askEffectConfirm(const std::wstring& text)
{
    Edit::CommandDialogLink* dialog = dialogLink();
    return dialog && dialog->showConfirm(text, false);
}

} // namespace Effect
