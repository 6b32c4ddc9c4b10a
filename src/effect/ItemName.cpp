#include "effect/ItemName.h"

#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "system/Strings.h"

namespace Effect {

namespace {

// Every name made so far. Guarded by its mutex; the texts never move (a
// deque keeps its elements in place as it grows) and are never freed.
struct NameTable {
    std::mutex mutex;
    std::deque<ItemName::Text> texts;
    std::unordered_map<std::wstring_view, const ItemName::Text*> index; // views of the texts' own wide text
};

NameTable& nameTable()
{
    // Never destroyed: items of objects that outlive static destruction
    // (singletons, plug-in tables) still read their names.
    static NameTable* table = new NameTable;
    return *table;
}

const ItemName::Text* findOrAdd(std::wstring_view text)
{
    NameTable& table = nameTable();
    std::lock_guard lock(table.mutex);
    if (auto found = table.index.find(text); found != table.index.end())
        return found->second;
    ItemName::Text& added = table.texts.emplace_back();
    added.wide.assign(text);
    System::toUtf8(added.wide.c_str(), added.utf8);
    table.index.emplace(std::wstring_view(added.wide), &added);
    return &added;
}

// The names each thread met last, by hash: effects are made by the
// thousand with the same names, and a hit takes no lock. Owned by its
// thread; the texts it points to are never freed.
constexpr size_t recentSlots = 512;
thread_local std::array<const ItemName::Text*, recentSlots> recent{};

const ItemName::Text* intern(std::wstring_view text)
{
    const size_t hash = std::hash<std::wstring_view>{}(text);
    const ItemName::Text*& slot = recent[hash % recentSlots];
    if (slot && std::wstring_view(slot->wide) == text)
        return slot;
    slot = findOrAdd(text);
    return slot;
}

} // namespace

ItemName::ItemName() : text_(intern(std::wstring_view())) {}

ItemName::ItemName(std::wstring_view text) : text_(intern(text)) {}

} // namespace Effect
