#pragma once

#include "edit/Scene.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace Edit {

// Scene ids hash with 64-bit FNV-1a over their four bytes, lowest first.
struct SceneIdHash {
    size_t operator()(int id) const noexcept
    {
        uint64_t hash = 0xcbf29ce484222325ull;
        auto bits = static_cast<uint32_t>(id);
        for (int i = 0; i < 4; ++i) {
            hash ^= (bits >> (8 * i)) & 0xff;
            hash *= 0x100000001b3ull;
        }
        return static_cast<size_t>(hash);
    }
};

// The project: its scenes, the plug-ins' data and the scene clipboard.
class Project {
public:
    using PluginData = std::map<std::wstring, std::map<std::wstring, std::wstring>>;

    std::wstring path;
    int currentSceneId = 0;
    std::unordered_map<int, ScenePtr, SceneIdHash> scenes;
    PluginData pluginData;
    ScenePtr sceneClipboard;

    // The scene with the id, created (last in display order) when missing.
    ScenePtr getScene(int id);
    ScenePtr findScene(int id) const;
};

} // namespace Edit
