/*
 * Brings up the settings in two stages. The base constructor loads the system file, reads the
 * desktop metrics and opens the global file; the derived constructor then loads the style and
 * effect files, reads the edit defaults, scales the style and runs the registered readers. The
 * second stage relies on the DPI and the global file from the first.
 */
#include "setting/SettingService.h"

#include "setting/SettingReader.h"
#include "setting/StyleScaling.h"
#include "system/Exception.h"
#include "system/Log.h"

#include "platform/desktop/DesktopMetrics.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <exception>

namespace Setting {

namespace {

constexpr const char* systemPlace = "Setting::SettingService::System::System";

// A settings file from the user's data folder, completed by the program
// folder's copy.
void loadSettingFile(System::IniFile& file, const wchar_t* name)
{
    file.loadFile(std::wstring(L"%AppData%/") + name);
    file.loadFile(std::wstring(L"%AppInstall%/") + name, true);
}

} // namespace

SettingServiceSystem::SettingServiceSystem()
{
    loadSettingFile(systemFile, L"system.conf");

    auto now = std::chrono::steady_clock::now();
    startCounter = static_cast<int64_t>(now.time_since_epoch().count());
    // Period is seconds per tick as a fraction, so its inverse is ticks per second: 1/1000000000
    // gives 1000000000.
    counterFrequency = static_cast<int64_t>(std::chrono::steady_clock::period::den /
                                            std::chrono::steady_clock::period::num);

    Platform::Desktop::Metrics metrics = Platform::Desktop::readMetrics();
    // Negative keyboard settings, like a zero blink time below, abort construction instead of
    // falling back to the defaults.
    if (metrics.keyboardDelay < 0 || metrics.keyboardSpeed < 0)
        throw System::Exception::hresultError("SystemParametersInfo", systemPlace,
                                              System::Exception::hresultFromErrno(EINVAL));
    // A delay setting of 1 gives 500 ms; a speed setting of 31 gives 1000 / 33, cut to 30 ms.
    keyRepeatDelay = keyRepeatDelayOf(metrics.keyboardDelay);
    keyRepeatInterval = keyRepeatIntervalOf(metrics.keyboardSpeed);
    if (metrics.caretBlinkTime == 0)
        throw System::Exception::hresultError("GetCaretBlinkTime", systemPlace,
                                              System::Exception::hresultFromErrno(EINVAL));
    caretBlinkTime = metrics.caretBlinkTime;
    dragWidth = std::max(metrics.dragWidth, 1);
    dragHeight = std::max(metrics.dragHeight, 1);
    screenWidth = std::max(metrics.screenWidth, 1);
    screenHeight = std::max(metrics.screenHeight, 1);
    doubleClickTime = metrics.doubleClickTime;
    // A negative amount means it could not be read. The error object is then created but not
    // thrown, and start-up goes on with 16384 MB.
    if (metrics.installedMemoryKB >= 0) {
        physicalMemory = static_cast<int>(metrics.installedMemoryKB / 1024);
    } else {
        (void)System::Exception::hresultError("GetPhysicallyInstalledSystemMemory", systemPlace,
                                              System::Exception::hresultFromErrno(ENOSYS));
        physicalMemory = 16384;
    }
    systemDpi = metrics.dpi;

    System::IniFile& global = System::GlobalSetting::get();
    global.loadFile(L"%AppData%/plomer2.ini");
    global.setSaveFlag(true);
}

SettingService::SettingService()
{
    loadSettingFile(styleFile, L"style.conf");
    loadSettingFile(effectFile, L"effect.conf");
    editSection.load(globalFile());
    // Scaling has to follow the loading of the style file and precede the readers, which would
    // otherwise copy unscaled values.
    applyHighDpi();
    runSettingReaders(*this);
}

SettingService::~SettingService() = default;

void SettingService::applyHighDpi()
{
    int mode = 0;
    try {
        mode = globalFile().getOrCreateValue("Direct3D", "HighDpiMode").toInt(0);
    } catch (const std::exception&) {
        // An unreadable switch counts as off; the Direct3D service writes
        // its own value back at exit.
        mode = 0;
    }
    // Leaves uiScale at 1 when there is nothing to scale or the DPI is unusable.
    if (mode == 0 || systemDpi == 96 || systemDpi <= 0)
        return;
    // 96 DPI is scale 1, so 144 DPI gives 1.5.
    uiScale = static_cast<float>(systemDpi) / 96.0f;
    scaleStyle(styleFile, uiScale);
}

} // namespace Setting
