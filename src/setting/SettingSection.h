#pragma once

#include "system/IniFile.h"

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

    System::IniFile::VALUE& value(std::string_view key) const { return file->getOrCreateValue(name, key); }
    System::IniFile::SectionRef section() const { return file->getSection(name); }
};

} // namespace Setting
