/*
 * Stores the strings that describe a script run time and supplies a throwing executeScript, so an
 * engine has to override it to evaluate text.
 */
#include "plugin/ScriptPlugin.h"

#include "system/Exception.h"

#include <utility>

namespace Plugin {

ScriptPlugin::ScriptPlugin(std::wstring name, std::string key, std::wstring libraryFile)
    : name_(std::move(name)), key_(std::move(key)), libraryFile_(std::move(libraryFile))
{
}

ScriptPlugin::~ScriptPlugin() = default;

double ScriptPlugin::executeScript(const std::string&)
{
    throw System::Exception::message("Plugin::ScriptPlugin::executeScript", "not implement.");
}

} // namespace Plugin
