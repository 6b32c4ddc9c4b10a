/*
 * Holds what input readers share: name, file filter, and the priority and extension list kept in
 * the settings. setup connects those two to a section named after the reader.
 */
#include "plugin/InputPlugin.h"

#include "plugin/InputFile.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "system/Strings.h"

namespace Plugin {

InputPlugin::InputPlugin(std::wstring name, std::wstring filter, uint32_t flags, std::wstring information)
    : name(std::move(name)), filter(std::move(filter)), information(std::move(information)), flags(flags)
{
    // The filter is read up to its double NUL; make sure there is one.
    this->filter.push_back(L'\0');
    this->filter.push_back(L'\0');
}

InputPlugin::~InputPlugin()
{
    // Released while the section and the fields it serves still exist.
    binding_.reset();
}

void InputPlugin::showSetting(uintptr_t)
{
    throw System::Exception::message("Plugin::InputPlugin::showSetting", "not implement.");
}

std::vector<std::wstring> InputPlugin::getExtList() const
{
    // An empty ext means no override, and the filter's own extensions apply.
    if (!ext.empty())
        return System::String::split(ext, L',');
    return System::FileName::getFilterExtensionList(filter.c_str());
}

void InputPlugin::setExtList(const std::wstring& text)
{
    const auto own = System::FileName::getFilterExtensionList(filter.c_str());
    std::wstring joined;
    for (size_t i = 0; i < own.size(); ++i) {
        if (i)
            joined += L',';
        joined += own[i];
    }
    // A list equal to the filter's own is stored as empty: for bmp and tga, "bmp,tga" clears the
    // override, while "tga,bmp" is kept.
    ext = text == joined ? std::wstring() : text;
}

void InputPlugin::setup(int defaultPriority)
{
    sectionName = "Input." + System::toUtf8(name);
    // The old binding refers to the old section, so it goes before that is replaced.
    binding_.reset();
    section_ = std::make_unique<System::Config::Section>(sectionName.c_str());
    priorityParameter_ = std::make_unique<System::Config::Int>(*section_, "priority", &priority, defaultPriority);
    extParameter_ = std::make_unique<System::Config::String>(*section_, "ext", &ext, std::wstring());
    // Defaults go in first, so they stand when there is no settings file.
    priorityParameter_->reset();
    extParameter_->reset();
    if (System::IniFile* file = System::GlobalSetting::find()) {
        section_->load(*file);
        binding_ = std::make_unique<System::Config::SectionBinding>(*section_, *file);
    }
}

} // namespace Plugin
