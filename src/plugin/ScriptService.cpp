/*
 * Construction runs in a fixed order: settings are read, the memory cap is applied, the engines
 * are registered and the default one is looked up. Later executeCalc passes its text to that
 * default engine, a plain pointer kept valid by the shared ownership in plugins_.
 */
#include "plugin/ScriptService.h"

#include "event/EventService.h"
#include "plugin/LuaScript.h"
#include "plugin/PluginMessages.h"
#include "system/Exception.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "system/Strings.h"

namespace Plugin {

ScriptService::ScriptService()
{
    if (System::IniFile* file = System::GlobalSetting::find()) {
        section_.load(*file);
        binding_.emplace(section_, *file);
    }
    // The loaded number may be out of range, so it goes through the setter, which also applies the
    // cap when there is no settings file.
    setMemoryLimit(memoryLimitMegabytes_);
    registerPlugin<LuaScript>();
    registerPlugin<LuaJitScript>();
    default_ = findScriptPlugin(nullptr).get();
}

ScriptService::~ScriptService()
{
    // Ends the binding while the section and the number it refers to still exist.
    binding_.reset();
}

void ScriptService::setMemoryLimit(int megabytes)
{
    memoryLimitMegabytes_ = megabytes >= 1 ? megabytes : LuaMemoryCap::DefaultMegabytes;
    // Widened before multiplying, so a large megabyte count does not overflow an int.
    LuaMemoryCap::setLimit(static_cast<size_t>(memoryLimitMegabytes_) * LuaMemoryCap::BytesPerMegabyte);
}

std::shared_ptr<ScriptPlugin> ScriptService::findScriptPlugin(const char* key) const
{
    const std::string name = key ? key : "luaJIT";
    auto found = plugins_.find(name);
    if (found == plugins_.end())
        throw System::Exception::message("Plugin::ScriptService::findScriptPlugin", "not found script plugin.",
                                         name.c_str());
    return found->second;
}

double ScriptService::executeCalc(const std::string& text)
{
    if (!default_)
        throw System::Exception::message("Plugin::ScriptService::executeCalc", "no default script plugin.");
    return default_->executeScript(text);
}

void ScriptService::showRegistrationError(const std::string& typeName, const char* text)
{
    const std::wstring message =
        pluginFailure(ScriptEngineRegisterFailedText, System::fromUtf8(typeName), std::string(text ? text : ""));
    Event::EventService* events = System::Singleton<Event::EventService>::instance();
    // Without an event service, or on another thread, the message goes to the log instead of a
    // command.
    if (events && events->isMainThread()) {
        Event::EventCommand command;
        command.type = Event::EventCommandType::ShowError;
        command.text = message;
        events->sendCommand(std::move(command));
    } else {
        System::Log::error("Dialog::showErrorNarrow", L"show error dialog.\n%ls", message.c_str());
    }
}

} // namespace Plugin
