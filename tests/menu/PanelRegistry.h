#pragma once

// The panels the running editor registered, and a settings file of its own
// for a test that starts the editor from a fresh layout.
#include "EditorFixture.h"

#include "system/FileName.h"
#include "window/WindowClient.h"
#include "window/WindowService.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Test {

// The panel registered under the name, or null.
inline Window::WindowClient* clientNamed(const std::wstring& name)
{
    auto& registry = Window::WindowService::instance()->registry;
    auto found = registry.find(name);
    return found == registry.end() ? nullptr : found->second.client;
}

enum class Panels { All, Floatable };

// The registered panels in the order they were first registered: all, or
// only those that can have a window of their own.
inline std::vector<std::wstring> panelNames(Panels which = Panels::All)
{
    std::vector<std::pair<int32_t, std::wstring>> ordered;
    for (const auto& [name, reference] : Window::WindowService::instance()->registry)
        if (reference.client && (which == Panels::All || reference.client->kind != 0))
            ordered.emplace_back(reference.order, name);
    std::sort(ordered.begin(), ordered.end());
    std::vector<std::wstring> names;
    for (const auto& entry : ordered)
        names.push_back(entry.second);
    return names;
}

// The editor's settings file, removed: the next editor starts with the
// shipped layout.
inline std::filesystem::path freshProfile()
{
    std::filesystem::path settingsFile;
    runEditor([&] { settingsFile = System::FileName::makeExpandedPath(L"%AppData%/plomer2.ini"); });
    std::filesystem::remove(settingsFile);
    return settingsFile;
}

} // namespace Test
