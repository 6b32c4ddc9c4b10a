// The edit service's scene commands: create, rename, set up, duplicate,
// delete, copy, paste, load from and save to scene files, and the scene menu.
#include "edit/EditService.h"

#include "edit/EditErrors.h"
#include "edit/FileSections.h"
#include "edit/InlineScriptCheck.h"
#include "edit/ScriptTextGate.h"
#include "edit/SceneDefaults.h"
#include "system/Strings.h"
#include "system/FileFilters.h"
#include "system/FileName.h"
#include "system/IniFile.h"
#include "system/Log.h"

#include <algorithm>

namespace Edit {

namespace {

// Values the scene dialog should never hand over; refused rather than kept,
// since a rate or size of 0 divides by zero later and a line break in a
// name would split a line of the project file.
bool acceptable(const SceneDialogValues& values, const char* place)
{
    if (values.width <= 0 || values.height <= 0 || values.videoRate <= 0 || values.videoScale <= 0
        || values.audioRate <= 0) {
        System::Log::warn(place, "%s", "scene size and rates must be above 0.");
        return false;
    }
    if (System::String::hasLineBreak(values.name)) {
        System::Log::warn(place, "%s", "scene name contains a line break.");
        return false;
    }
    return true;
}

void applyValues(Scene& scene, const SceneDialogValues& values)
{
    // The name is set separately because applyFormat leaves it alone.
    scene.name = values.name;
    scene.applyFormat(values);
}

} // namespace

void EditService::updateScene(int id)
{
    UpdateSection edit(this);
    edit.notifyScene = true;
    edit.sceneId = id;
    setCurrentScene(edit, id);
    logCurrentScene("Edit::EditService::updateScene", *currentScene_);
}

// Returns false when the dialog is cancelled or the values are refused, in both cases before the
// edit transaction opens, so the project is untouched. Without a dialog the arguments are used as
// given.
bool EditService::createScene(const std::wstring& name, int width, int height, int videoRate, int videoScale,
                              int audioRate, const std::array<float, 4>& background, int before)
{
    // Copies the arguments before the current scene changes; createSceneLikeCurrent passes its
    // background as a reference into that scene.
    SceneDialogValues values{name, width, height, videoRate, videoScale, audioRate, background};
    if (dialog_ && !dialog_->showSceneDialog(L"シーンを作成", values))
        return false;
    if (!acceptable(values, "Edit::EditService::createScene"))
        return false;
    const int id = project.getFreeSceneId();
    UpdateSection edit(this);
    edit.notifyScene = true;
    edit.sceneId = id;
    edit.markModified();
    // From here currentScene_ is the scene with the new id, so the values and the display order
    // below go to the new scene and not to the one that was current before.
    setCurrentScene(edit, id);
    Scene& scene = *currentScene_;
    applyValues(scene, values);
    // With orders 1, 2, 3 and a reference at 2, the scenes at 2 and 3 move to 3 and 4 and the new
    // one takes 2. An id that matches no scene puts it at the end, and scene 0 as the reference
    // puts it directly after scene 0.
    project.insertSceneOrderBefore(currentScene_, project.findScene(before));
    System::Log::info("Edit::EditService::createScene", L"set current scnene (create) [%ls](%d)", scene.name.c_str(),
                      id);
    return true;
}

bool EditService::createSceneLikeCurrent(int before)
{
    const Scene& current = *currentScene_;
    // createScene asks for the free id again and gets the same one, since no scene is added in
    // between. The default name therefore matches the id the scene receives.
    return createScene(defaultSceneName(project.getFreeSceneId()), current.width, current.height, current.videoRate,
                       current.videoScale, current.audioRate, current.background, before);
}

void EditService::renameScene(int id)
{
    const ScenePtr scene = project.findScene(id);
    if (!scene)
        return;
    std::wstring text = scene->name;
    if (dialog_ && !dialog_->inputString(L"シーン名を変更", text))
        return;
    if (System::String::hasLineBreak(text)) {
        System::Log::warn("Edit::EditService::renameScene", "%s", "scene name contains a line break.");
        return;
    }
    UpdateSection edit(this);
    edit.notifyScene = true;
    // The notification carries the current scene's id, because renaming another scene does not
    // switch to it.
    edit.sceneId = currentScene_->id;
    // Confirming an unchanged name still notifies but does not mark the project as modified. The
    // comparison has to come before the assignment below.
    if (scene->name != text)
        edit.markModified();
    scene->name = text;
    System::Log::info("Edit::EditService::renameScene", L"update scnene name [%ls](%d)", text.c_str(), id);
}

void EditService::settingScene(int id, const std::wstring& name, int videoRate, int videoScale, int width,
                               int height, const std::array<float, 4>& background, int audioRate)
{
    const ScenePtr scene = project.findScene(id);
    if (!scene)
        return;
    SceneDialogValues values{name, width, height, videoRate, videoScale, audioRate, background};
    if (dialog_ && !dialog_->showSceneDialog(L"シーンの設定", values))
        return;
    if (!acceptable(values, "Edit::EditService::settingScene"))
        return;
    // The transaction opens only after the dialog has closed and the values have passed, so a
    // cancelled or refused dialog leaves no modification mark.
    UpdateSection edit(this);
    edit.notifyScene = true;
    edit.sceneId = currentScene_->id;
    edit.markModified();
    applyValues(*scene, values);
    System::Log::info("Edit::EditService::settingScene", L"update scnene setting [%ls](%d)", scene->name.c_str(), id);
}

void EditService::duplicateScene(int id)
{
    const ScenePtr source = project.findScene(id);
    if (!source)
        return;
    // The input starts empty instead of showing the source's name. Without a dialog the copy keeps
    // this empty name.
    std::wstring text;
    if (dialog_ && !dialog_->inputString(L"シーンを複製", text))
        return;
    if (System::String::hasLineBreak(text)) {
        System::Log::warn("Edit::EditService::duplicateScene", "%s", "scene name contains a line break.");
        return;
    }
    UpdateSection edit(this);
    edit.notifyScene = true;
    edit.sceneId = currentScene_->id;
    edit.markModified();
    // getScene adds the scene to the project under the free id, so the loop below meets the copy
    // too and has to pass over it.
    const ScenePtr scene = project.getScene(project.getFreeSceneId());
    // Opens a gap right behind the source: with the source at 2 and others at 3 and 4, those move
    // to 4 and 5 and the copy takes 3. Scene 0 keeps its order.
    for (const auto& [otherId, other] : project.scenes)
        if (otherId != 0 && other != scene && other->displayOrder > source->displayOrder)
            ++other->displayOrder;
    scene->displayOrder = source->displayOrder + 1;
    scene->name = text;
    // copyFrom leaves name, id and display order as they are, so the values set above survive it.
    // The current scene stays current.
    scene->copyFrom(*source);
    System::Log::info("Edit::EditService::duplicateScene", L"duplicate scnene [%ls]", text.c_str());
}

void EditService::deleteScene(int id)
{
    if (id == 0 || !project.findScene(id))
        return;
    const bool current = id == currentScene_->id;
    if (currentScene_->lastFrame > 0 && dialog_) {
        const wchar_t* question = current ? L"現在のシーンを削除しますか？" : L"シーンを削除しますか？";
        if (!dialog_->confirmWarning(question, false))
            return;
    }
    System::Log::info("Edit::EditService::deleteScene", "delete scnene (%d)", id);
    UpdateSection edit(this);
    edit.notifyScene = true;
    edit.markModified();
    // The switch to a neighbour must come before project.deleteScene, which refuses to delete the
    // scene the project holds as current.
    if (current) {
        const std::vector<ScenePtr> list = project.getSceneList();
        auto it = std::find_if(list.begin(), list.end(), [id](const ScenePtr& s) { return s->id == id; });
        // Prefers the scene after the deleted one in display order, then the one before it. With
        // ids 0, 3, 5 in the list, deleting 3 selects 5 and deleting 5 selects 3. Scene 0 is the
        // fallback.
        int next = 0;
        if (it != list.end() && it + 1 != list.end())
            next = (*(it + 1))->id;
        else if (it != list.begin() && it != list.end())
            next = (*(it - 1))->id;
        edit.sceneId = next;
        setCurrentScene(edit, next);
        logCurrentScene("Edit::EditService::deleteScene", *currentScene_);
    } else {
        edit.sceneId = currentScene_->id;
    }
    project.deleteScene(id);
}

void EditService::copyScene(int id)
{
    const ScenePtr scene = project.findScene(id);
    if (!scene)
        return;
    System::Log::info("Edit::EditService::copyScene", "copy scnene (%d)", id);
    // Stores a reference to the scene itself and not a snapshot, so edits made between copying and
    // pasting appear in the pasted scene.
    project.sceneClipboard = scene;
}

bool EditService::canPasteScene() const
{
    // The held pointer alone is not enough: deleting a scene empties it while the clipboard still
    // holds it, so its id must also be found in the project.
    return project.sceneClipboard && project.findScene(project.sceneClipboard->id);
}

void EditService::pasteScene(int before)
{
    if (!project.sceneClipboard)
        return;
    // The source is looked up in the project by the clipboard's id, the same test as in
    // canPasteScene.
    const ScenePtr source = project.findScene(project.sceneClipboard->id);
    if (!source)
        return;
    const int id = project.getFreeSceneId();
    UpdateSection edit(this);
    edit.markModified();
    const ScenePtr scene = project.getScene(id);
    // The name is copied by hand because copyFrom does not touch it. The order is assigned
    // afterwards by the insertion.
    scene->name = source->name;
    scene->copyFrom(*source);
    project.insertSceneOrderBefore(scene, project.findScene(before));
    edit.notifyScene = true;
    edit.sceneId = id;
    setCurrentScene(edit, id);
    System::Log::info("Edit::EditService::pasteScene", L"paste scnene [%ls](%d)", scene->name.c_str(), id);
    logCurrentScene("Edit::EditService::pasteScene", *scene);
}

// Registers an empty scene, lets the callback fill it and makes it current only on success. On an
// exception it logs, reports the error, removes the scene and returns null. The caller must have
// its UpdateSection open already.
ScenePtr EditService::readNewScene(UpdateSection& edit, const char* place,
                                   const std::function<void(const ScenePtr&)>& read)
{
    const int id = project.getFreeSceneId();
    const ScenePtr scene = project.getScene(id);
    try {
        read(scene);
    } catch (const std::exception& e) {
        System::Log::error(place, "%s", e.what());
        // The new scene is not current yet, so the deletion is not refused, and the previous
        // current scene stays in place.
        project.deleteScene(id);
        postError(L"シーンの読み込みに失敗しました");
        return nullptr;
    }
    edit.notifyScene = true;
    edit.sceneId = id;
    edit.markModified();
    setCurrentScene(edit, id);
    return scene;
}

// Reads the file once just to collect its inline script texts and hands them to the gate.
// loadScene calls this before it opens its transaction and reads the file for its content.
void EditService::openingSceneFile(const std::wstring& path, bool legacy)
{
    const std::wstring expanded = System::FileName::makeExpandedPath(path);
    ScriptTexts scripts;
    try {
        System::IniFile file;
        if (legacy)
            file.loadFile(expanded, false, true);
        else
            file.loadFile(expanded);
        // If reading throws, the list stays empty and the gate is still called with it.
        scripts = findInlineScripts(file, legacy);
    } catch (const std::exception&) {
        // The read itself fails and reports; nothing of it runs.
    }
    ScriptTextGate::admit(*this, {legacy ? ScriptTextSource::ObjectFile : ScriptTextSource::SceneFile, expanded},
                          scripts);
}

bool EditService::loadScene(const std::wstring& path, int before)
{
    openingSceneFile(path, false);
    UpdateSection edit(this);
    SkippedReport skipped;
    const ScenePtr scene = readNewScene(edit, "Edit::EditService::loadScene", [&](const ScenePtr& filled) {
        project.loadSceneFile(path, filled, &skipped);
        // Placed after the read, so a file that fails to load has not shifted the display order of
        // the other scenes.
        project.insertSceneOrderBefore(filled, project.findScene(before));
    });
    if (!scene)
        return false;
    // An export of the scene over its file would drop what was left out.
    if (skipped.partial())
        rememberLeftOut(path, skipped);
    System::Log::info("Edit::EditService::loadScene", L"load scene [%ls](%d)", path.c_str(), scene->id);
    logCurrentScene("Edit::EditService::loadScene", *scene);
    return true;
}

// Returns true only once the file has been written. Without a dialog there is no way to choose a
// path, so nothing is saved.
bool EditService::saveScene(int id)
{
    const ScenePtr scene = project.findScene(id);
    if (!scene)
        return false;
    std::wstring path = scene->name + L".scene";
    System::FileName::expandVariable(path);
    if (!dialog_ || !dialog_->showSaveFileDialog(path, System::FileFilter::Scene))
        return false;
    switch (confirmOverwriteLeftOut(path)) {
    case OverwriteChoice::SaveAs:
        // Starts over with the file dialog, offering the default name built from the scene name
        // again.
        return saveScene(id);
    case OverwriteChoice::Cancel:
        return false;
    case OverwriteChoice::Write:
        break;
    }
    try {
        project.saveSceneFile(path, scene);
    } catch (const std::exception& e) {
        System::Log::error("Edit::EditService::saveScene", "%s", e.what());
        postError(L"シーンの保存に失敗しました");
        return false;
    }
    System::Log::info("Edit::EditService::saveScene", L"save scene [%ls](%d)", path.c_str(), id);
    // The file now holds the scene as written, so the note about content left out when loading it
    // no longer applies. It is dropped only after a successful write.
    leftOutFiles_.erase(System::FileName::makeExpandedPath(path));
    return true;
}

// Most entries capture the id and look the scene up again when chosen, so an entry for a scene
// deleted meanwhile does nothing. A negative position leaves out the copy and paste entries.
void EditService::buildSceneMenu(const ScenePtr& scene, SceneMenuSink& menu, int before)
{
    const int id = scene->id;
    menu.insertItem(L"シーンを新規作成", true, [this, before] { createSceneLikeCurrent(before); });
    menu.insertItem(L"シーンを削除", id != 0, [this, id] { deleteScene(id); });
    menu.insertItem(L"シーンを複製", true, [this, id] { duplicateScene(id); });
    menu.insertSeparator();
    if (before >= 0) {
        menu.insertItem(L"コピー", true, [this, id] { copyScene(id); });
        // Whether pasting is possible is decided when the menu is built; pasteScene tests it again
        // when the entry is chosen.
        menu.insertItem(L"貼り付け", canPasteScene(), [this, id] { pasteScene(id); });
        menu.insertSeparator();
    }
    menu.insertItem(L"シーン名を変更", true, [this, id] { renameScene(id); });
    // Holds the scene itself, so the dialog starts from the settings at the moment of the click
    // and not from those at menu building.
    menu.insertItem(L"シーンの設定", true, [this, scene] {
        settingScene(scene->id, scene->name, scene->videoRate, scene->videoScale, scene->width, scene->height,
                     scene->background, scene->audioRate);
    });
    menu.insertSeparator();
    menu.insertItem(L"シーンをファイルから作成", true, [this, before] {
        std::wstring path;
        if (dialog_ && dialog_->showOpenFileDialog(path, System::FileFilter::Scene))
            loadScene(path, before);
    });
    menu.insertItem(L"シーンをファイルに保存", true, [this, id] { saveScene(id); });
}

void EditService::showSceneInfo(const Scene& scene)
{
    if (dialog_)
        dialog_->showToolTip(scene.getInfoText());
}

} // namespace Edit
