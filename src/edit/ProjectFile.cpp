// The project file: writer, reader and the rebasing of media paths.
#include "edit/Project.h"

#include "edit/EditErrors.h"
#include "edit/EditService.h"
#include "edit/FileSections.h"
#include "edit/GroupNumberMap.h"
#include "edit/LayerObjectManager.h"
#include "effect/EffectBase.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <algorithm>
#include <cwctype>

namespace Edit {

namespace {

// How many scene and object sections the writer wrote: a text cut exactly
// at a line end reads like a whole one, and only these tell it is not.
// Readers that do not know the keys pass over them.
constexpr const char* sceneCountKey = "scene.count";
constexpr const char* objectCountKey = "object.count";

// The sections of a numbered series that are there, counted as the reader
// reads them: up to the first one absent.
int countSections(const System::IniFile& file, const char* base)
{
    // A gap ends the series: scene.0, scene.1 and scene.3 count as 2.
    int count = 0;
    while (!file.getSection(base, count).keys().empty())
        ++count;
    return count;
}

int countObjectSections(const System::IniFile& file)
{
    int count = 0;
    while (!file.getSection(std::to_string(count)).keys().empty())
        ++count;
    return count;
}

// Whether the file holds fewer sections than its writer counted. A count
// that is absent or not a number says nothing (files of earlier versions).
bool holdsFewerThanCounted(const System::IniFile& file, const System::IniFile::SectionRef& head)
{
    // Pairs each count key of the head with the number of sections really found. An object.count
    // of 12 in a text that ends after section "8" finds 9, which is fewer, so the text is short.
    const struct {
        const char* key;
        int found;
    } counts[] = {{sceneCountKey, countSections(file, "scene")}, {objectCountKey, countObjectSections(file)}};
    for (const auto& count : counts) {
        const System::IniFile::VALUE& value = head.findValue(count.key);
        if (value.text.empty())
            continue;
        int written = 0;
        try {
            written = value.toInt();
        } catch (const std::exception&) {
            continue;
        }
        // Only a shortfall matters; a file with sections added by hand holds more than were
        // counted and passes.
        if (count.found < written) {
            System::Log::warn("Edit::Project::loadProjectFile", L"[%ls] holds %d of the %d sections counted by %ls",
                              file.getPath().c_str(), count.found, written, System::fromUtf8(count.key).c_str());
            return true;
        }
    }
    return false;
}

// An absent "file" key gives an empty path. A line break throws and so fails the whole load,
// whereas a plug-in section with one is merely skipped.
std::wstring readPath(const System::IniFile::SectionRef& section, const char* place)
{
    const System::IniFile::VALUE& value = section.findValue("file");
    std::wstring path = value.toString(std::wstring());
    if (System::String::hasLineBreak(path)) {
        const std::string note = System::toUtf8(value.getPlaceText());
        throw System::Exception::message(place, "path contains a line break.", note.c_str());
    }
    System::FileName::expandVariable(path);
    return path;
}

// Faults are dropped as narrowly as possible: a line break in the name loses the section, one in a
// value only that value. Sections with the same name share one store, where a later value replaces
// an earlier one. The store is created with its first accepted value, so a section without such
// values adds nothing.
void readPluginSection(const System::IniFile::SectionRef& section, Project::PluginData& data)
{
    const std::wstring name = section.findValue("plugin.name").toString(std::wstring());
    if (name.empty())
        return;
    if (System::String::hasLineBreak(name)) {
        System::Log::warn("Edit::Project::loadProjectFile", "skipped plug-in section [%s]: name with a line break.",
                          section.name().c_str());
        return;
    }
    for (const auto& [key, value] : section.keys()) {
        if (key == "plugin.name")
            continue;
        if (value.text.find_first_of("\r\n") != std::string::npos) {
            System::Log::warn("Edit::Project::loadProjectFile", "skipped plug-in value [%s] %s: line break.",
                              section.name().c_str(), key.c_str());
            continue;
        }
        data[name][System::fromUtf8(key)] = System::fromUtf8(value.text);
    }
}

bool startsWithIgnoringCase(const std::wstring& text, const std::wstring& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(text[i]) != std::towlower(prefix[i]))
            return false;
    return true;
}

std::wstring folderOf(const std::wstring& path)
{
    // The closing slash makes the prefix test stop at a folder boundary: "/a/proj/" does not match
    // "/a/proj2/x.png".
    std::wstring folder = System::FileName::getDirectory(System::FileName::makeExpandedPath(path)) + L"/";
    System::FileName::expandVariable(folder);
    return folder;
}

} // namespace

System::ContentDigest::Value Project::saveProjectFile(const std::wstring& filePath) const
{
    System::IniFile::Save writer(filePath);
    writer.writeSection("project");
    writer.writeText("version", std::to_string(hostVersion));
    writeFileLayout(writer);
    // This is the project's own path, not the file being written; the two differ for a backup, and
    // a reader can tell from it which project the backup belongs to.
    writer.writeValue("file", path);
    writer.writeText("display.scene", std::to_string(currentSceneId));
    const std::vector<ScenePtr> list = getSceneList();
    // The counts stand in the head section, so they must be known before any scene is written. A
    // text cut further down still carries them.
    int objectCount = 0;
    for (const ScenePtr& scene : list)
        objectCount += countSceneObjects(*scene);
    writer.writeText(sceneCountKey, std::to_string(list.size()));
    writer.writeText(objectCountKey, std::to_string(objectCount));

    // The reader walks the layer sections and the object sections as one series each through the
    // whole file. Both counters therefore run on across scenes: if one scene ends with object 4,
    // the next goes on at 5. Restarting them per scene would repeat section names.
    GroupNumberMap groups;
    int layerCounter = 0;
    int objectCounter = 0;
    for (size_t n = 0; n < list.size(); ++n) {
        const Scene& scene = *list[n];
        // The section number is the place in display order, not the id: scenes 0 and 7 become
        // scene.0 and scene.1, and the id is stored inside the section.
        writer.writeSection("scene." + std::to_string(n));
        scene.saveSetting(writer, scene.id);
        writeSceneContent(writer, scene, scene.id, groups, layerCounter, objectCounter);
    }

    int pluginCounter = 0;
    for (const auto& [name, store] : pluginData) {
        if (store.empty())
            continue;
        // Counted up only for a store that is written. If an empty store used up a number, the
        // reader would stop at the gap and miss the plug-ins after it.
        writer.writeSection("plugin." + std::to_string(pluginCounter++));
        writer.writeValue("plugin.name", name);
        // A plug-in's own key of this name would collide with the entry that names the section.
        for (const auto& [key, value] : store)
            if (key != L"plugin.name")
                writer.writeValue(System::toUtf8(key), value);
    }
    // Has to follow the last section, because the end line is how a reader knows that nothing was
    // cut off.
    writeFileEnd(writer);
    writer.close();
    // Handed back so that the caller can stamp the file without reading it again.
    return writer.written();
}

bool Project::readProjectText(const std::wstring& filePath, System::IniFile& file)
{
    file.loadWholeFile(filePath);
    // Every project file begins with its "project" section; older hand-made
    // files may hold only the scenes. Text with neither is something else.
    return !file.getSection("project").keys().empty() || !file.getSection("scene", 0).keys().empty();
}

bool Project::loadProjectFile(const std::wstring& filePath, SkippedReport* report)
{
    System::IniFile file;
    // This throws because a false return already means that the project was read in part.
    if (!readProjectText(filePath, file))
        throw System::Exception::message("Edit::Project::loadProjectFile", "not a project file.",
                                         System::toUtf8(filePath).c_str());
    return loadProjectFile(file, report);
}

bool Project::loadProjectFile(const System::IniFile& file, SkippedReport* report)
{
    // Everything is read into a project of its own: an error that fails the
    // load leaves this project as it was.
    Project staged;
    const System::IniFile::SectionRef head = file.getSection("project");
    staged.path = readPath(head, "Edit::Project::loadProjectFile");
    staged.currentSceneId = head.findValue("display.scene").toInt(0);

    for (int n = 0;; ++n) {
        const System::IniFile::SectionRef section = file.getSection("scene", n);
        if (section.keys().empty())
            break;
        // A scene section must name its id, or the load fails. Layers and objects without a scene
        // key fall back to scene 0.
        const int id = section.getValue("scene").toInt();
        staged.getScene(id)->loadSetting(section);
    }

    for (int k = 0;; ++k) {
        const System::IniFile::SectionRef section = file.getSection("layer", k);
        if (section.keys().empty())
            break;
        const int sceneId = section.findValue("scene").toInt(0);
        const int slot = readLayerSlot(section, "Edit::Project::loadProjectFile");
        // A negative slot skips this one section; the loop goes on with the next.
        if (slot < 0)
            continue;
        // A layer that names a scene without a section of its own creates that scene here. The
        // slot must be ensured before the vector is indexed below.
        Scene& scene = *staged.getScene(sceneId);
        scene.ensureLayer(slot);
        scene.layers[slot]->layer->loadSetting(section);
    }

    SkippedReport skipped;
    readObjectSections(
        file,
        [&](const System::IniFile::SectionRef& section) {
            // Goes through getScene as the layers do, so an object always gets a scene, created if
            // need be.
            return staged.getScene(section.findValue("scene").toInt(0));
        },
        "Edit::Project::loadProjectFile", skipped.objects);

    for (int p = 0;; ++p) {
        const System::IniFile::SectionRef section = file.getSection("plugin", p);
        if (section.keys().empty())
            break;
        readPluginSection(section, staged.pluginData);
    }

    for (const auto& [id, scene] : staged.scenes)
        scene->updateLayers();
    // Closes gaps in the stored orders and pins scene 0 to order 0. A list of scenes 5, 0, 3 gets
    // the orders 1, 0, 2. The list is a separate vector, so changing the orders does not disturb
    // the loop.
    int order = 1;
    for (const ScenePtr& scene : staged.getSceneList())
        scene->displayOrder = scene->id == 0 ? 0 : order++;

    // A text that holds less than was written is read as far as it goes,
    // like a project with a skipped object: partly read. The end line tells
    // a cut anywhere; in files of earlier builds, which have none, a cut at
    // a line end is told by the section counts the writer put at the top.
    if (isCutShort(file, head, "Edit::Project::loadProjectFile"))
        skipped.cutShort = true;
    if (holdsFewerThanCounted(file, head))
        skipped.cutShort = true;

    // Reading is finished and can no longer fail, so only now is the old content given up. The
    // scene clipboard goes too, since the staged project has none.
    clear();
    *this = std::move(staged);
    // Kept in a variable because the report may be moved out below, after which it can no longer
    // be asked.
    const bool partial = skipped.partial();
    if (partial)
        postError(skippedObjectsText(skipped));
    if (report)
        *report = std::move(skipped);
    return !partial;
}

// Visits the effect items of all scenes and rewrites a path only if it lies below the old folder
// and no file exists there. Whether the file exists below the new folder is not tested.
void Project::updateEffectItemFilePath(const std::wstring& newPath, const std::wstring& oldPath)
{
    const std::wstring oldFolder = folderOf(oldPath);
    const std::wstring newFolder = folderOf(newPath);
    // Refused before the walk begins, so no item is changed.
    if (System::String::hasLineBreak(newFolder)) {
        System::Log::warn("Edit::Project::updateEffectItemFilePath", "%s", "new folder contains a line break.");
        return;
    }
    bool asked = false;
    for (const ScenePtr& scene : getSceneList()) {
        for (int i = 0; i <= scene->highestLayer; ++i) {
            for (const ObjectPtr& object : scene->getLayer(i).objects) {
                for (const Object::EffectPtr& effect : object->effects) {
                    for (Effect::EffectItem* item : effect->items) {
                        const wchar_t* stored = item->getFilePath();
                        if (!stored)
                            continue;
                        // Copied because the item's path is replaced below while the old text is
                        // still needed for the log.
                        const std::wstring itemPath = stored;
                        if (!startsWithIgnoringCase(itemPath, oldFolder) || System::FileName::exists(itemPath))
                            continue;
                        // Asked at the first missing file, so a project without any raises no
                        // question. Refusing leaves all paths as they were, since nothing has been
                        // changed by then. Without a dialog the paths are moved unasked.
                        if (!asked) {
                            asked = true;
                            EditService* service = EditService::instance();
                            DialogLink* dialog = service ? service->dialogLink() : nullptr;
                            if (dialog
                                && !dialog->confirmWarning(
                                    L"プロジェクトファイルのパスが変更されています。\n\n"
                                    L"以前のプロジェクトパスの配下の指定ファイルが存在しない場合は\n"
                                    L"現在のプロジェクトパスの配下に変更しますか？",
                                    true))
                                return;
                        }
                        // With the old folder "/a/proj/" and the new one "/b/proj/",
                        // "/a/proj/img/x.png" becomes "/b/proj/img/x.png".
                        std::wstring moved = itemPath;
                        System::String::replaceAll(moved, oldFolder, newFolder);
                        System::Log::info("Edit::Project::updateEffectItemFilePath", L"update file path [%ls] -> [%ls]",
                                          itemPath.c_str(), moved.c_str());
                        item->setFilePath(moved.c_str());
                    }
                }
            }
        }
    }
}

} // namespace Edit
