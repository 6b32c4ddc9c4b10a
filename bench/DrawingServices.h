#pragma once

// The services start-up makes for drawing (settings, the 2D and 3D
// services, the drawing resources), made once per benchmark program with a
// program folder of its own, so the user's settings are never touched.
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "system/FileName.h"
#include "system/Singleton.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace Bench {

struct Services {
    // `makeApplication` makes the application object (a widget application
    // for benchmarks of panels); a plain GUI application without it.
    using ApplicationMaker = std::function<std::unique_ptr<QGuiApplication>(int& argc, char** argv)>;

    explicit Services(const ApplicationMaker& makeApplication = {})
    {
        // A program folder of its own with the shipped settings files (from
        // the source tree) and an empty "data" folder.
        folder = std::filesystem::temp_directory_path()
                 / ("plomer2-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(folder / "data");
        const std::filesystem::path shipped = std::filesystem::path(PLOMER2_SOURCE_DIR) / "resources" / "conf";
        for (const char* file : {"system.conf", "style.conf", "effect.conf"})
            std::filesystem::copy_file(shipped / file, folder / file, std::filesystem::copy_options::overwrite_existing);
        System::FileName::initializeVariableList(folder.wstring());
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (std::filesystem::exists("/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"))
            setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        application = makeApplication ? makeApplication(argc, argv) : std::make_unique<QGuiApplication>(argc, argv);
        settings = std::make_unique<System::Singleton<Setting::SettingService>>();
        direct2D = std::make_unique<System::Singleton<Media::Direct2DService>>();
        direct3D = std::make_unique<System::Singleton<Media::Direct3DService>>();
        resources = std::make_unique<System::Singleton<Resource::ResourceService>>();
    }
    ~Services()
    {
        resources.reset();
        direct3D.reset();
        direct2D.reset();
        settings.reset();
        application.reset();
        System::FileName::initializeVariableList();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::unique_ptr<QGuiApplication> application;
    std::unique_ptr<System::Singleton<Setting::SettingService>> settings;
    std::unique_ptr<System::Singleton<Media::Direct2DService>> direct2D;
    std::unique_ptr<System::Singleton<Media::Direct3DService>> direct3D;
    std::unique_ptr<System::Singleton<Resource::ResourceService>> resources;
};

inline Services& services()
{
    static Services instance;
    return instance;
}

} // namespace Bench
