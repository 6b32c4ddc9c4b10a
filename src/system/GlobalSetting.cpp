#include "system/GlobalSetting.h"

#include "system/Exception.h"
#include "system/Singleton.h"

namespace System {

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

} // namespace System
