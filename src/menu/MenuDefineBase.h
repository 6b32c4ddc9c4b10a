#pragma once

#include <cstdint>
#include <string>

#include "system/Config.h"

namespace Menu {

// An entry a user can pick from a menu (an effect, an alias, a movement, a
// movement preset, a preset colour, a font), with the three choices the user
// keeps for it across runs: its menu label (a group path split at "\"), its
// order and whether it is hidden. They live in the program's settings file
// under the section "<kind>.<name>", read when the entry is made and stored
// back when it goes; a saved section wins over the defaults given here.
class MenuDefineBase {
public:
    MenuDefineBase(const char* sectionName, const std::wstring& name, int32_t order, const std::wstring& label,
                   bool visible);
    virtual ~MenuDefineBase();
    MenuDefineBase(const MenuDefineBase&) = delete;
    MenuDefineBase& operator=(const MenuDefineBase&) = delete;

    virtual std::wstring getName() const = 0;
    virtual std::wstring getDisplayName() const { return getName(); }

    // The label in the current language.
    std::wstring getLabel() const;
    const std::string& getConfigSectionName() const { return configSectionName; }

    std::wstring label;
    int32_t order;
    int32_t hide;

protected:
    // Reads the section again (after a derived entry added parameters).
    void loadSettings();
    // Stores the section into the settings file in memory. A derived entry
    // whose parameters are its own members calls it from its destructor.
    void saveSettings();

    const std::string configSectionName;
    System::Config::Section configSection;

private:
    System::Config::String labelParameter;
    System::Config::Int orderParameter;
    System::Config::Int hideParameter;
    System::IniFile* settingsFile = nullptr;
    bool saved = false;
};

} // namespace Menu
