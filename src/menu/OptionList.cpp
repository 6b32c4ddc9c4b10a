/*
 * Keeps two maps in step, value to label and label to value, so a choice can be looked up from
 * either side.
 */
#include "menu/OptionList.h"

#include "translate/TranslateService.h"

namespace Menu {

void OptionList::insert(int32_t value, const wchar_t* label)
{
    if (options.emplace(value, label).second)
        labelIndex.emplace(label, value);
}

void OptionList::addText(int32_t value, const std::wstring& label)
{
    // A deque does not move its elements when it grows at the end, so pointers kept in options
    // stay valid.
    ownedLabels.push_back(label);
    insert(value, ownedLabels.back().c_str());
}

int32_t OptionList::findValue(const std::wstring& label) const
{
    return labelIndex.at(label);
}

bool OptionList::contains(const std::wstring& label) const
{
    return labelIndex.count(label) != 0;
}

const wchar_t* OptionList::getSourceLabel(int32_t value) const
{
    return options.at(value);
}

std::wstring OptionList::getLabel(int32_t value) const
{
    return Translate::translateEffectText(getSourceLabel(value));
}

} // namespace Menu
