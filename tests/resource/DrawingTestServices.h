#pragma once

#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "system/FileName.h"
#include "system/Singleton.h"

#include "support/GuiApplication.h"
#include "support/TempDir.h"

#include <filesystem>
#include <memory>
#include <string>

namespace Test {

// The services that drawing needs, opened in start-up order for one test
// and closed in reverse: settings (the shipped style file beside the test
// program, plus an optional user style file), the Direct2D service and,
// unless asked not to, the Direct3D service on the software device and the
// drawing-resource registry.
class DrawingServices {
public:
    // `userStyle`: text of a user "style.conf" whose keys win over the
    // shipped ones; empty for none.
    explicit DrawingServices(const std::string& userStyle = {}, bool withResources = true)
    {
        const std::filesystem::path data = System::FileName::makeExpandedPath(L"%AppData%");
        std::filesystem::create_directories(data);
        stylePath_ = data / "style.conf";
        std::filesystem::remove(stylePath_);
        if (!userStyle.empty())
            Test::writeFile(stylePath_, userStyle);
        settings_ = std::make_unique<System::Singleton<Setting::SettingService>>();
        direct2D_ = std::make_unique<System::Singleton<Media::Direct2DService>>();
        if (withResources) {
            setenv("PLOMER2_GPU_DEVICE", "software", 0);
            direct3D_ = std::make_unique<System::Singleton<Media::Direct3DService>>();
            resources_ = std::make_unique<System::Singleton<Resource::ResourceService>>();
        }
    }
    ~DrawingServices()
    {
        resources_.reset();
        direct3D_.reset();
        direct2D_.reset();
        settings_.reset();
        std::filesystem::remove(stylePath_);
    }
    DrawingServices(const DrawingServices&) = delete;
    DrawingServices& operator=(const DrawingServices&) = delete;

    Media::Direct2DService& direct2D() { return Media::Direct2DService::Get(); }
    Resource::ResourceService& resources() { return Resource::ResourceService::Get(); }

private:
    std::filesystem::path stylePath_;
    std::unique_ptr<System::Singleton<Setting::SettingService>> settings_;
    std::unique_ptr<System::Singleton<Media::Direct2DService>> direct2D_;
    std::unique_ptr<System::Singleton<Media::Direct3DService>> direct3D_;
    std::unique_ptr<System::Singleton<Resource::ResourceService>> resources_;
};

} // namespace Test
