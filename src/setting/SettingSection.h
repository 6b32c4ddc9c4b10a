#pragma once

#include "system/IniFile.h"

#include <exception>
#include <string_view>

namespace Setting {

// One section of a settings file ("system.conf", "style.conf",
// "effect.conf"). Readers take a key's value, created empty when absent,
// and convert it with a default where the key is optional:
//
//     int height = service->layout.value("FooterHeight").toInt(24);
struct SettingSection {
    const char* name = nullptr;
    System::IniFile* file = nullptr;

    //
    // The settings files belong to the user-interface thread: only that
    // thread may call value(), which adds a missing key. Other threads (the
    // render threads drawing handles) read with find() and findColor(),
    // which never change the file.
    System::IniFile::VALUE& value(std::string_view key) const { return file->getOrCreateValue(name, key); }
    // The key's value, or null when the section or the key is absent.
    const System::IniFile::VALUE* find(std::string_view key) const { return file->getSection(name).keys().find(key); }
    // The key's colour; false, leaving `colour` alone, when the key is
    // absent, empty or not a colour.
    bool findColor(std::string_view key, System::ColorRGBA& colour) const
    {
        const System::IniFile::VALUE* found = find(key);
        if (!found || found->text.empty())
            return false;
        try {
            colour = System::ColorRGBA::parseHex(found->text.c_str());
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
    System::IniFile::SectionRef section() const { return file->getSection(name); }
};

} // namespace Setting
