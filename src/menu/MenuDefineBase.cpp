#include "menu/MenuDefineBase.h"

#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "translate/TranslateService.h"

namespace Menu {

namespace {

// The program's settings file while it is open; entries made without it
// (tools, tests) keep their defaults and store nothing.
System::IniFile* openSettingsFile()
{
    return System::Singleton<System::GlobalSetting>::instance();
}

} // namespace

MenuDefineBase::MenuDefineBase(const char* sectionName, const std::wstring& name, int32_t order,
                               const std::wstring& label, bool visible)
    : label(label), order(order), hide(visible ? 0 : 1),
      configSectionName(std::string(sectionName) + "." + System::toUtf8(name)),
      configSection(configSectionName.c_str()), labelParameter(configSection, "label", &this->label, label),
      orderParameter(configSection, "order", &this->order, order),
      hideParameter(configSection, "hide", &this->hide, visible ? 0 : 1), settingsFile(openSettingsFile())
{
    loadSettings();
}

MenuDefineBase::~MenuDefineBase()
{
    saveSettings();
}

void MenuDefineBase::loadSettings()
{
    if (settingsFile)
        configSection.load(*settingsFile);
}

void MenuDefineBase::saveSettings()
{
    if (saved)
        return;
    saved = true;
    // The settings file may have gone first (a tool that closes it early):
    // store only into the file this entry was read from.
    if (settingsFile && settingsFile == openSettingsFile())
        configSection.save(*settingsFile);
}

std::wstring MenuDefineBase::getLabel() const
{
    if (!Translate::isActive())
        return label;
    return Translate::translateString(label);
}

} // namespace Menu
