#pragma once

#include "system/IniFile.h"

#include <string>

namespace Edit {

// The settings of one layer. A slot replaces its record rather than editing it
// when the layer is reset, so an undo item holding the old record keeps it.
struct Layer {
    int x = 0;
    int y = 0;
    float volume = 100.0f;
    float balance = 0.0f;
    bool hide = false;
    std::wstring name;
    bool lock = false;
    // Position of the owning slot; -1 once the record left its slot.
    int index = 0;

    Layer() = default;
    explicit Layer(int index) : index(index) {}

    // Whether the record holds nothing worth writing to a project file.
    bool isDefault() const
    {
        return name.empty() && !lock && !hide && x == 0 && y == 0 && volume == 100.0f && balance == 0.0f;
    }

    // Writes the layer keys (only those that differ from the defaults);
    // the section line is the caller's.
    void saveSetting(System::IniFile::Save& writer, int sceneId, int slot) const;
    // Sets name, lock, hide, x, y, volume and balance from the keys.
    void loadSetting(const System::IniFile::SectionRef& section);
};

} // namespace Edit
