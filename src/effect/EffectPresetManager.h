#pragma once

#include <memory>
#include <string>
#include <vector>

#include "edit/Object.h"
#include "effect/EffectBase.h"
#include "effect/EffectPresetTargetList.h"
#include "system/IniFile.h"

namespace Effect {

// Effect presets: the parameter values of one effect (or of it and every
// effect after it) in a small ini file "%Preset%/<effect>[.<group>].<name>.preset",
// applied later to the same effect of any object. Nothing is cached: every
// operation reads the folder or the file anew. User-interface thread only.
class EffectPresetManager {
public:
    // One preset file offered for an effect.
    struct PresetFile {
        std::wstring path;  // full, expanded
        std::wstring name;  // the preset name
        std::wstring group; // empty without a group
    };
    using EffectList = std::vector<std::shared_ptr<EffectBase>>;

    // The preset menu of an effect's header: the presets grouped into
    // sub-menus, then the entry that creates one; runs the chosen entry.
    // `targetAll` is the initial target range of a new preset (0 "self",
    // 1 "all").
    static void showPresetMenu(const Edit::ObjectPtr& object, const std::shared_ptr<EffectBase>& effect,
                               int targetAll);

    // The effect's presets, sorted by file name in UTF-16 order.
    static std::vector<PresetFile> getPresetList(const EffectBase& effect);
    // The distinct groups of the effect's presets, in that order.
    static std::vector<std::wstring> getPresetGroupList(const EffectBase& effect);
    // The expanded path of a preset. Throws "invalid preset name." for an
    // empty name, or a name, group or effect name holding ".", a path
    // separator or a line break (such a name would leave the folder or
    // could never be listed again).
    static std::wstring makePresetPath(const EffectBase& effect, const std::wstring& name, const std::wstring& group);

    // The targets of a preset made on `effect` of the chain.
    static EffectPresetTargetList makeTargetList(const EffectList& effects, const EffectBase& effect);
    // Remembers the unticked items of every target as its definition's
    // exclusions, so the dialog offers them unticked next time.
    static void storePresetExclude(const EffectPresetTargetList& targets);
    // The preset dialog, then the file. True when a file was written.
    static bool createPresetFile(const EffectList& effects, const std::shared_ptr<EffectBase>& effect,
                                 int targetAll);
    // Writes the preset file (replacing an old one only once it is whole).
    static bool saveEffectPresetFile(const std::wstring& path, const EffectList& effects, const EffectBase& effect,
                                     bool all, const EffectPresetTargetList& targets);

    // Applies a preset file to the effect of the object and to the same
    // effect of the other selected objects, in one edit transaction with
    // undo. False (after an error box) when the file could not be applied
    // wholly; what was applied before the failure stays, in the undo step.
    static bool loadMultiEffectPresetFile(const std::wstring& path, const Edit::ObjectPtr& object,
                                          const std::shared_ptr<EffectBase>& effect);
    // Applies the file's effect sections to the object's chain from index
    // `start`; inside an edit transaction.
    static void loadEffectPresetFile(const System::IniFile& file, const Edit::ObjectPtr& object, size_t start,
                                     size_t end, bool all);
};

} // namespace Effect
