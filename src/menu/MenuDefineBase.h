#pragma once

#include <cstdint>
#include <string>

namespace Menu {

// An entry a user can pick from a menu (an effect, an alias, a movement, a
// movement preset, a preset colour, a font), with the three choices the user
// keeps for it across runs: its menu label (a group path split at "\"), its
// order and whether it is hidden. They live in the program's settings file
// under the section "<kind>.<name>".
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

    // Whether the entry comes before another in menus.
    bool isBefore(const MenuDefineBase& other) const { return order < other.order; }

    std::wstring label;
    int32_t order;
    int32_t hide;

protected:
    const std::string configSectionName;
};

} // namespace Menu
