#pragma once

#include "edit/Scene.h"
#include "edit/SkippedObjects.h"
#include "system/ContentDigest.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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
    // The number written as "version" into project and scene files.
    static constexpr int hostVersion = 2002401;

    Project() = default;
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;
    Project(Project&&) = default;
    Project& operator=(Project&&) = default;

    std::wstring path;
    int currentSceneId = 0;
    std::unordered_map<int, ScenePtr, SceneIdHash> scenes;
    PluginData pluginData;
    ScenePtr sceneClipboard;

    // The scene with the id, created (last in display order) when missing.
    ScenePtr getScene(int id);
    ScenePtr findScene(int id) const;

    // --- the scene list ---
    // Every scene by ascending display order.
    std::vector<ScenePtr> getSceneList() const;
    // The smallest id from 1 upwards that no scene uses.
    int getFreeSceneId() const;
    // Removes a scene other than the root and the current one; its objects
    // leave their layers, so holders of the scene see it empty.
    void deleteScene(int id);
    void insertSceneOrderBefore(const ScenePtr& scene, const ScenePtr& reference);
    void insertSceneOrderAfter(const ScenePtr& scene, const ScenePtr& reference);
    // Empties the project: no scene at all, no plug-in data, no path.
    void clear();

    // --- files (UTF-8 ini text; see ProjectFile.cpp and SceneFile.cpp) ---
    // Writes the whole project; the old file is replaced only by a complete
    // new one. Throws on file errors. Returns the digest of the bytes
    // written.
    System::ContentDigest::Value saveProjectFile(const std::wstring& path) const;
    // Reads a project file into this project. The file is read into a
    // separate project first: on an error that fails the whole load this
    // project is left exactly as it was. Returns false when the file was
    // read only in part: some objects could not be read (they are skipped;
    // the load still succeeds), or the text was cut short.
    // Throws the file error when the file cannot be read whole and "not a
    // project file." for text that is no project. A partial read posts an
    // error that names each object left out; `report`, when given, receives
    // them.
    bool loadProjectFile(const std::wstring& path, SkippedReport* report = nullptr);
    // The same from text already read by readProjectText.
    bool loadProjectFile(const System::IniFile& file, SkippedReport* report = nullptr);
    // Reads a project file's text whole (throwing the file error, with the
    // system's reason, when that fails); false when the text is no project.
    // Nothing of a project changes: an open can refuse before it closes the
    // current project.
    static bool readProjectText(const std::wstring& path, System::IniFile& file);
    void saveSceneFile(const std::wstring& path, const ScenePtr& scene) const;
    // Reads a scene file into the given (new, empty) scene; throws on a
    // structural failure. Returns false when some objects were skipped or
    // the text was cut short, reported as loadProjectFile does.
    bool loadSceneFile(const std::wstring& path, const ScenePtr& scene, SkippedReport* report = nullptr);
    // Moves media paths below the folder of oldPath that no longer exist to
    // the same place below the folder of newPath, after asking once.
    void updateEffectItemFilePath(const std::wstring& newPath, const std::wstring& oldPath);

private:
    // The highest display order present, or -1 without scenes.
    int highestDisplayOrder() const;
};

} // namespace Edit
