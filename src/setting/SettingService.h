#pragma once

#include "setting/SettingSection.h"
#include "system/Config.h"
#include "system/GlobalSetting.h"
#include "system/IniFile.h"
#include "system/Singleton.h"

#include <cstdint>
#include <string>

namespace Setting {

// The part of the settings service that comes first: "system.conf", the
// global settings file and the desktop metrics.
struct SettingServiceSystem {
    SettingServiceSystem();

    // "system.conf": the user's copy in %AppData%, then the program
    // folder's copy for what it lacks.
    System::IniFile systemFile;
    SettingSection config{"Config", &systemFile};
    SettingSection frameRate{"FrameRate", &systemFile};
    SettingSection keyCode{"KeyCode", &systemFile};
    SettingSection presetExclude{"PresetExclude", &systemFile};

    // One count on the global settings file "plomer2.ini", held while the
    // service lives; releasing the last count writes the file.
    System::Singleton<System::GlobalSetting> globalSettingScope;

    int64_t startCounter = 0;      // steady clock at construction, in ticks
    int64_t counterFrequency = 0;  // ticks per second
    int keyRepeatDelay = 500;      // ms
    int keyRepeatInterval = 100;   // ms
    int caretBlinkTime = 500;      // ms
    int dragWidth = 6;
    int dragHeight = 6;
    int doubleClickTime = 500;     // ms
    int screenWidth = 1920;
    int screenHeight = 1080;
    int physicalMemory = 16384;    // MB
    int videoMemoryBound = 65536;  // MB
    float uiScale = 1.0f;
    int systemDpi = 96;

    // The desktop's keyboard settings in milliseconds: delay 0..3 and
    // speed 0..31.
    static int keyRepeatDelayOf(int delaySetting) { return 250 * (delaySetting + 1); }
    static int keyRepeatIntervalOf(int speedSetting) { return 1000 / (speedSetting + 2); }
};

// The first service start-up creates and the last shutdown deletes: the
// three settings files that ship with the program and may be overridden per
// user ("system.conf", "style.conf", "effect.conf"), the global settings
// file "plomer2.ini", desktop metrics, the defaults of new projects
// (section "Edit"), the UI scale, and the program-wide style values.
// Reached through System::Singleton<Setting::SettingService>::instance().
class SettingService : public SettingServiceSystem {
public:
    using System = SettingServiceSystem;

    SettingService();
    ~SettingService();
    SettingService(const SettingService&) = delete;
    SettingService& operator=(const SettingService&) = delete;

    ::System::IniFile& globalFile() { return ::System::GlobalSetting::get(); }

    // "style.conf" (scaled for high DPI in memory) and "effect.conf".
    ::System::IniFile styleFile;
    SettingSection color{"Color", &styleFile};
    SettingSection layout{"Layout", &styleFile};
    SettingSection font{"Font", &styleFile};
    SettingSection format{"Format", &styleFile};
    ::System::IniFile effectFile;

    // Section "Edit" of the global settings file: defaults of new projects
    // and scenes and of the timeline's tempo and grid.
    ::System::Config::Section editSection{"Edit"};
    int projectWidth = 0;
    int projectHeight = 0;
    int projectVideoRate = 0;
    int projectVideoScale = 0;
    int projectAudioRate = 0;
    float tempoBeatPerMinute = 0;
    int tempoBeatTime = 0;
    float tempoOffsetTime = 0;
    int gridWidth = 0;
    int gridHeight = 0;
    std::wstring gridX;
    std::wstring gridY;
    float gridStep = 0;
    float gridRange = 0;
    int enableEnterSubmit = 0;

private:
    ::System::Config::Int projectWidthParameter{editSection, "ProjectWidth", &projectWidth, 1920};
    ::System::Config::Int projectHeightParameter{editSection, "ProjectHeight", &projectHeight, 1080};
    ::System::Config::Int projectVideoRateParameter{editSection, "ProjectVideoRate", &projectVideoRate, 30};
    ::System::Config::Int projectVideoScaleParameter{editSection, "ProjectVideoScale", &projectVideoScale, 1};
    ::System::Config::Int projectAudioRateParameter{editSection, "ProjectAudioRate", &projectAudioRate, 44100};
    ::System::Config::Float tempoBeatPerMinuteParameter{editSection, "TempoBeatPerMinute", &tempoBeatPerMinute,
                                                        120.0f};
    ::System::Config::Int tempoBeatTimeParameter{editSection, "TempoBeatTime", &tempoBeatTime, 4};
    ::System::Config::Float tempoOffsetTimeParameter{editSection, "TempoOffsetTime", &tempoOffsetTime, 0.0f};
    ::System::Config::Int gridWidthParameter{editSection, "GridWidth", &gridWidth, 200};
    ::System::Config::Int gridHeightParameter{editSection, "GridHeight", &gridHeight, 200};
    ::System::Config::String gridXParameter{editSection, "GridX", &gridX, L"16,-16"};
    ::System::Config::String gridYParameter{editSection, "GridY", &gridY, L"16,-16"};
    ::System::Config::Float gridStepParameter{editSection, "GridStep", &gridStep, 200.0f};
    ::System::Config::Float gridRangeParameter{editSection, "GridRange", &gridRange, 10000.0f};
    ::System::Config::Int enableEnterSubmitParameter{editSection, "EnableEnterSubmit", &enableEnterSubmit, 0};
    ::System::Config::SectionBinding editBinding{editSection, ::System::GlobalSetting::get()};

    void applyHighDpi();
};

} // namespace Setting
