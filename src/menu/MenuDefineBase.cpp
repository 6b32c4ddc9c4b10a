#include "menu/MenuDefineBase.h"

#include "system/Strings.h"

namespace Menu {

MenuDefineBase::MenuDefineBase(const char* sectionName, const std::wstring& name, int32_t order,
                               const std::wstring& label, bool visible)
    : label(label), order(order), hide(visible ? 0 : 1),
      configSectionName(std::string(sectionName) + "." + System::toUtf8(name))
{
}

MenuDefineBase::~MenuDefineBase() = default;

std::wstring MenuDefineBase::getLabel() const
{
    return label;
}

} // namespace Menu
