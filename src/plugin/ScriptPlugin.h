#pragma once

#include <string>

namespace Plugin {

// A script run time as the rest of the program sees it: a display name, the
// key scripts choose it by, the file of its library, and a way to evaluate
// a self-contained text.
class ScriptPlugin {
public:
    virtual ~ScriptPlugin();
    ScriptPlugin(const ScriptPlugin&) = delete;
    ScriptPlugin& operator=(const ScriptPlugin&) = delete;

    // Runs a self-contained text and returns its first result as a number.
    // The base has no run time and throws "not implement.".
    virtual double executeScript(const std::string& text);

    const std::wstring& name() const { return name_; }
    const std::string& key() const { return key_; }
    const std::wstring& libraryFile() const { return libraryFile_; }

protected:
    ScriptPlugin(std::wstring name, std::string key, std::wstring libraryFile);

private:
    std::wstring name_;
    std::string key_;
    std::wstring libraryFile_;
};

} // namespace Plugin
