#pragma once

#include "system/IniFile.h"

namespace System {

// The global settings file "plomer2.ini" of the data folder: one counted
// instance (System::Singleton<GlobalSetting>) shared by the whole program.
// The settings service opens the first scope, loads the file and sets its
// save flag; every service and panel loads and saves its configuration
// sections here; the file reaches the disk when the last scope closes.
class GlobalSetting : public IniFile {
public:
    GlobalSetting() = default;
    // Unbinds the sections still bound here: a service that outlives the
    // last scope (a test's shared one, say) saves nothing into a file gone.
    ~GlobalSetting();
    GlobalSetting(const GlobalSetting&) = delete;
    GlobalSetting& operator=(const GlobalSetting&) = delete;

    // The instance; throws "global settings file not created." when no
    // scope is open.
    static IniFile& get();
    // The instance, or null while no scope is open: services made without
    // one (in tools and tests) keep their defaults and save nothing.
    static IniFile* find();
    // Saves every bound section into the file and writes it now, when it
    // is flagged for saving: the close's first step, ahead of anything that
    // can wait. Nothing when no scope is open.
    static void saveNow();
};

} // namespace System
