#pragma once

#include "effect/MovementParamsDefine.h"
#include "system/NameHash.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Effect {

// The time-control presets: "%AppInstall%/preset.params" (the installed
// set) and every "*.params" file of "%Default%". Part of the effect
// registry; changed on the user-interface thread only.
class MovementParamsManager {
public:
    // Empties the map and registers the installed set, then the user files
    // in the order the folder listing gives.
    void reloadMovementParams();
    // Reads one file and registers its entries. A file of one entry gives
    // its base name as key; otherwise each entry is keyed by its name, and
    // a user file's keys add "@" and the base name. An unreadable number
    // shows an error and stops the file.
    void registerMovementParams(const std::wstring& path, bool installed);

    // By menu order, ascending.
    std::vector<MovementParamsDefine*> getSortedList() const;
    // The distinct non-empty labels, in the order of the sorted list.
    std::vector<std::wstring> getLabelList() const;
    const MovementParamsDefine* find(const std::wstring& key) const;
    // For changing the user's choices (label, order, hidden) of an entry.
    MovementParamsDefine* find(const std::wstring& key);
    size_t size() const { return params_.size(); }

private:
    std::unordered_map<std::wstring, std::unique_ptr<MovementParamsDefine>, System::NameHash> params_;
    // The next preset's default menu order; never reset, not by a reload.
    int32_t counter_ = 0;
};

} // namespace Effect
