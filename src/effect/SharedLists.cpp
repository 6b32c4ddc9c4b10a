/*
 * Turns the program's name tables into the option lists of select items. Each named getter picks
 * its table and goes through listOf, which builds the list on the first request and returns the
 * same object from then on. One mutex guards the cache for all tables.
 */
#include "effect/SharedLists.h"

#include "system/NameTables.h"

#include <map>
#include <memory>
#include <mutex>

namespace Effect {

namespace {

std::unique_ptr<const EffectItemSelect::SharedList> makeList(const System::NameTable::Table& table)
{
    auto list = std::make_unique<EffectItemSelect::SharedList>();
    for (const auto& [value, label] : table)
        list->insert(value, label);
    return list;
}

} // namespace

const EffectItemSelect::SharedList& listOf(const System::NameTable::Table& table)
{
    // One list per table, made on first use; the tables live as long as the
    // process, so their addresses are the keys.
    static std::mutex mutex;
    static std::map<const System::NameTable::Table*, std::unique_ptr<const EffectItemSelect::SharedList>> lists;
    std::lock_guard lock(mutex);
    // A table not seen before gets a null entry here. If building its list throws, the entry stays
    // null and the next call tries again.
    auto& list = lists[&table];
    if (!list)
        list = makeList(table);
    // The reference stays valid after the lock is released, because entries are never replaced or
    // removed.
    return *list;
}

const EffectItemSelect::SharedList& getBlendModeList() { return listOf(System::NameTable::blendMode()); }

const EffectItemSelect::SharedList& getGradationShapeList() { return listOf(System::NameTable::gradationShape()); }

const EffectItemSelect::SharedList& getDeinterlaceList() { return listOf(System::NameTable::deinterlace()); }

const EffectItemSelect::SharedList& getGlowShapeList() { return listOf(System::NameTable::glow()); }

const EffectItemSelect::SharedList& getFlashBlendList() { return listOf(System::NameTable::flash()); }

const EffectItemSelect::SharedList& getColorShiftList() { return listOf(System::NameTable::colorShift()); }

const EffectItemSelect::SharedList& getLuminanceKeyModeList() { return listOf(System::NameTable::luminanceKey()); }

const EffectItemSelect::SharedList& getCameraOrientationList() { return listOf(System::NameTable::cameraFacing()); }

} // namespace Effect
