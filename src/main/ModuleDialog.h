#pragma once

#include "plugin/ModuleService.h"

namespace Main {

// The windows side of the trust list and the installer: the trust
// question, the exception box, the quiet restart save and the quit.
class ModuleDialog : public Plugin::ModuleDialogLink {
public:
    bool confirmTrust(const Plugin::TrustQuestion& question) override;
    void showExceptionBox(const std::exception& e) override;
    bool saveRestartProject(const std::wstring& path) override;
    void postQuit() override;
};

} // namespace Main
