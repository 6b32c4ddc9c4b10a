/*
 * Gives plug-ins a key and value store inside the open project, as text or as bytes written in
 * hexadecimal. Each text call finds the data through the edit service and picks the part of the
 * plug-in whose key the plug-in service holds at that moment; with no such key it reads and stores
 * nothing. The binary functions go through the text ones and so share their checks. Texts are
 * UTF-8 towards the plug-in and wide in the project.
 */
#include "plugin/ProjectData.h"

#include "edit/EditService.h"
#include "platform/encoding/HexDigits.h"
#include "plugin/CommonPluginService.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <cstring>
#include <map>

namespace Plugin::ProjectData {

namespace {

// The narrow copies handed out by get_param_string, per plug-in and key:
// a pointer stays valid until that value is read again after a change.
std::map<std::pair<std::wstring, std::wstring>, std::string> narrowValues;
// Owns the text behind the pointer getProjectFilePath returns; the next call assigns it anew,
// which may end the earlier pointer.
std::wstring projectPath;

Edit::Project::PluginData* store()
{
    Edit::EditService* edit = Edit::EditService::instance();
    return edit ? &edit->project.pluginData : nullptr;
}

std::wstring currentKey()
{
    CommonPluginService* service = CommonPluginService::instance();
    return service ? service->dataKey() : std::wstring();
}

const char* getParamString(const char* key)
{
    Edit::Project::PluginData* data = store();
    const std::wstring plugin = currentKey();
    if (!data || !key || plugin.empty())
        return nullptr;
    auto entry = data->find(plugin);
    if (entry == data->end())
        return nullptr;
    const std::wstring wideKey = System::fromUtf8(key);
    auto value = entry->second.find(wideKey);
    if (value == entry->second.end())
        return nullptr;
    // A map never moves its nodes, so copies added for other keys leave this pointer alone.
    // Assigning only on a difference keeps the buffer in place when the same value is read again.
    std::string& copy = narrowValues[{plugin, wideKey}];
    std::string narrow = System::toUtf8(value->second);
    if (copy != narrow)
        copy = std::move(narrow);
    return copy.c_str();
}

void setParamString(const char* key, const char* value)
{
    constexpr const char* place = "Plugin::CommonPlugin::setParamString";
    Edit::Project::PluginData* data = store();
    const std::wstring plugin = currentKey();
    if (!data || plugin.empty())
        return;
    if (!isStorableKey(key) || !isStorableValue(value)) {
        System::Log::warn(place, "%s", "project data key or value refused.");
        return;
    }
    (*data)[plugin][System::fromUtf8(key)] = System::fromUtf8(value);
}

bool getParamBinary(const char* key, void* bytes, int32_t size)
{
    const char* text = getParamString(key);
    if (!text || !bytes || size < 0)
        return false;
    return decodeBinary(text, bytes, size_t(size));
}

void setParamBinary(const char* key, const void* bytes, int32_t size)
{
    // A size outside 0 to 4096 throws, while missing bytes for a positive size are passed over
    // silently. Size 0 is accepted even with a null pointer and stores an empty text.
    if (size > maxBinarySize || size < 0)
        throw System::Exception::message("Plugin::CommonPlugin::setParamBinary", "invalid binary size");
    if (size > 0 && !bytes)
        return;
    const std::string text = encodeBinary(bytes, size_t(size));
    setParamString(key, text.c_str());
}

void clearParams()
{
    Edit::Project::PluginData* data = store();
    // narrowValues keeps its copies, so pointers handed out before still lead to their text.
    if (data)
        data->erase(currentKey());
}

const wchar_t* getProjectFilePath()
{
    Edit::EditService* edit = Edit::EditService::instance();
    projectPath = edit ? edit->project.path : std::wstring();
    return projectPath.c_str();
}

} // namespace

PROJECT_FILE table()
{
    return PROJECT_FILE{&getParamString, &setParamString, &getParamBinary,
                        &setParamBinary, &clearParams,    &getProjectFilePath};
}

bool isStorableKey(const char* key)
{
    // Null and empty keys are refused here too, which setParamString relies on. A "[" matters only
    // in first place: "a[1]" passes.
    if (!key || !*key || key[0] == '[')
        return false;
    return std::strpbrk(key, "=\r\n") == nullptr;
}

bool isStorableValue(const char* value) { return value && std::strpbrk(value, "\r\n") == nullptr; }

std::string encodeBinary(const void* data, size_t size)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0xF]);
    }
    return text;
}

bool decodeBinary(const std::string& text, void* data, size_t size)
{
    // Only the exact stored size will do: 3 bytes are 6 digits, so asking for 4 fails with the
    // buffer untouched.
    if (text.size() != size * 2)
        return false;
    auto* bytes = static_cast<uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        const int high = Platform::Encoding::hexDigitValue(text[2 * i]);
        // Bytes decoded before the bad digit are already in the caller's buffer when this fails.
        if (high < 0) {
            System::Log::warn("Plugin::CommonPlugin::getParamBinary", "%s", "invalid hex format");
            return false;
        }
        const int low = Platform::Encoding::hexDigitValue(text[2 * i + 1]);
        // "3f" gives 3 * 16 + 15 = 63; "3x" gives 3.
        bytes[i] = low < 0 ? uint8_t(high) : uint8_t(high * 16 + low);
    }
    return true;
}

} // namespace Plugin::ProjectData
