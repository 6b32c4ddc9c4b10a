/*
 * Ties a plug-in's DLL to the object that stands for it: the constructor loads the module and
 * takes the names from its path, lookups are passed on to that module, and the destructor unloads
 * it.
 */
#include "plugin/CommonPlugin.h"

#include "event/EventService.h"
#include "plugin/PluginModule.h"
#include "plugin/ScriptModule.h"
#include "system/Log.h"

namespace Plugin {

CommonPlugin::CommonPlugin(const std::wstring& path) : path(path)
{
    module_ = std::make_unique<PluginModule>(path, "Plugin::CommonPlugin::CommonPlugin");
    module_->setUnloadPlace("Plugin::CommonPlugin::~CommonPlugin");
    name = ScriptModule::baseName(path);
    information = module_->fileName();
}

CommonPlugin::~CommonPlugin()
{
    // Its handlers go before its code does.
    if (Event::EventService* events = eventService())
        events->removeListener(this);
    try {
        // Released here and not left to the member's own destructor, so that an exception from
        // unloading can be caught and logged.
        module_.reset();
    } catch (const std::exception& e) {
        System::Log::error("Plugin::CommonPlugin::~CommonPlugin", "%s", e.what());
    }
}

void* CommonPlugin::findProc(const char* procName) const { return module_->findProc(procName); }

void* CommonPlugin::requireProc(const char* procName, const char* place) const
{
    return module_->requireProc(procName, place);
}

void* CommonPlugin::moduleHandle() const { return module_->handle(); }

} // namespace Plugin
