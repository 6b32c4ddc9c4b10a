#pragma once

#include "plomer2/filter.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Menu {
class OptionList;
}

namespace Plugin {

class PluginModule;

// One item record of a filter plug-in as it was when the plug-in was
// registered: its kind, name and default value, read once under the crash
// guard. Effects are built from these copies, so an effect made after
// rendering never follows a pointer the host wrote into the record.
struct FilterItemRecord {
    enum class Type { Track, Check, Color, Select, File, Data, Group, Unknown };

    Type type = Type::Unknown;
    // The plug-in's record; its `value` field is rewritten before each call.
    void* record = nullptr;
    std::wstring name;
    // Track: default, minimum, maximum, step (held to usable ranges).
    double value = 0.0, minimum = 0.0, maximum = 0.0, step = 1.0;
    // Check and group: the flag; colour and select: the value.
    bool flag = false;
    int32_t integer = 0;
    // Select: the options, shared by every effect of the plug-in.
    std::shared_ptr<const Menu::OptionList> options;
    // File: the default path and the file-dialog filter list (pairs of
    // NUL-ended texts, ended by one more NUL).
    std::wstring path;
    std::wstring filter;
    // Data: the default bytes.
    std::vector<uint8_t> bytes;
};

// One filter plug-in: a ".plf2" DLL or a table a general plug-in
// registered. Owned by the filter plug-in service; the effects made from it
// share it.
class FilterPlugin {
public:
    static constexpr uint8_t RoleInput = 1;
    static constexpr uint8_t RoleFilter = 3;

    // Loads the DLL and reads its table.
    explicit FilterPlugin(const std::wstring& path);
    // Reads a table a general plug-in registered (no module of its own).
    explicit FilterPlugin(const FILTER_PLUGIN_TABLE* table);
    // Unloads the DLL; errors are logged.
    ~FilterPlugin();
    FilterPlugin(const FilterPlugin&) = delete;
    FilterPlugin& operator=(const FilterPlugin&) = delete;

    // Copies the table and its item records and derives role and media.
    void initializeFilterPlugin(const FILTER_PLUGIN_TABLE* table);

    void* moduleHandle() const;

    std::wstring name;
    std::wstring information;
    // The menu category the table asks for; `hasLabel` false for the default.
    std::wstring label;
    bool hasLabel = false;
    uint8_t role = RoleFilter;
    uint8_t media = 0;
    FILTER_PLUGIN_TABLE table{};
    std::vector<FilterItemRecord> items;

    // Held by a video or audio call from the item write-back to the end of
    // the call: the item records are shared by every instance and by both
    // render threads.
    std::mutex callMutex;

private:
    std::unique_ptr<PluginModule> module_;
};

} // namespace Plugin
