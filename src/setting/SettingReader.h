#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Setting {

class SettingService;

// Program-wide readers that fill style values from the settings files once,
// at the end of the settings service's construction, in registration order.
// Registered only by program-wide initialisation before start-up.
using SettingReader = std::function<void(SettingService&)>;

void addSettingReader(SettingReader reader);
// Sets the target to 0 (or empty) now and fills it from the reader's
// result when the settings service is built.
void bindStyleInt(int& target, std::function<int(SettingService&)> reader);
void bindStyleString(std::wstring& target, std::function<std::wstring(SettingService&)> reader);

// Runs every registered reader.
void runSettingReaders(SettingService& service);

} // namespace Setting
