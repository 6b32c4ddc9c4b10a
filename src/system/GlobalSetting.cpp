/*
 * Reaches the one settings file through its singleton. With no instance open, get throws, find
 * returns null and saveNow does nothing.
 */
#include "system/GlobalSetting.h"

#include "system/Config.h"
#include "system/Exception.h"
#include "system/Singleton.h"

namespace System {

GlobalSetting::~GlobalSetting()
{
    // The base destructor, which writes a flagged file, runs only after this.
    Config::SectionBinding::releaseAll(*this);
}

IniFile& GlobalSetting::get()
{
    GlobalSetting* instance = Singleton<GlobalSetting>::instance();
    if (!instance)
        throw Exception::message("System::GlobalSetting::get", "global settings file not created.");
    return *instance;
}

IniFile* GlobalSetting::find()
{
    return Singleton<GlobalSetting>::instance();
}

void GlobalSetting::saveNow()
{
    GlobalSetting* instance = Singleton<GlobalSetting>::instance();
    if (!instance)
        return;
    // Goes first, because saveFlagged writes only what the instance holds by then.
    Config::SectionBinding::saveAll(*instance);
    instance->saveFlagged();
}

} // namespace System
