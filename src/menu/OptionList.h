#pragma once

#include "system/NameHash.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>

namespace Menu {

// The options of a choice: values with their labels, built once and never
// changed afterwards. Labels are stored as the files write them and shown
// translated through the Effect table.
class OptionList {
public:
    OptionList() = default;
    OptionList(const OptionList&) = delete;
    OptionList& operator=(const OptionList&) = delete;

    // Adds an option unless the value has one; the label text must
    // outlive the list. A label listed twice finds its first value.
    void insert(int32_t value, const wchar_t* label);
    // The same with a label the list keeps itself.
    void addText(int32_t value, const std::wstring& label);
    // Throws std::out_of_range for a label that is not listed.
    int32_t findValue(const std::wstring& label) const;
    bool contains(const std::wstring& label) const;
    // The label as the user sees it; throws std::out_of_range for a value
    // without an option.
    std::wstring getLabel(int32_t value) const;
    // The label as stored in files.
    const wchar_t* getSourceLabel(int32_t value) const;
    bool hasValue(int32_t value) const { return options.count(value) != 0; }
    // The smallest option value, or 0 for an empty list.
    int32_t smallestValue() const { return options.empty() ? 0 : options.begin()->first; }

    std::map<int32_t, const wchar_t*> options;
    std::unordered_map<std::wstring, int32_t, System::NameHash> labelIndex;

private:
    std::deque<std::wstring> ownedLabels;
};

} // namespace Menu
