#pragma once

// What the section, property, view and alias commands reach outside the
// model: their dialogs, the text setting window's editor, the preview's
// display switches of the video render worker, the media caches, the input
// files and the script registry. Those live in libraries the engine does not
// link or that come later in start-up, so each registers its implementation
// in the edit service's CommandLinks when it is made and clears it when it
// goes. An absent link means: no dialog can be shown (the command ends as if
// cancelled) and no outside service needs telling.
#include "edit/EditLinks.h"
#include "edit/InlineScriptCheck.h"

#include <string>
#include <vector>

namespace Edit {

// The dialogs of the editing commands. Every text handed in is shown as it
// stands: the commands translate their titles and labels first. Each returns
// true when the user confirmed, with the value updated.
class CommandDialogLink {
public:
    // The largest count the frame-length dialog accepts.
    static constexpr int frameLengthMax = 2000000000;

    virtual ~CommandDialogLink() = default;
    // The frame-length dialog: a seconds field and a frames field (0 to
    // frameLengthMax) that follow each other through the rate videoRate /
    // videoScale.
    virtual bool inputFrameLength(const std::wstring& title, int videoRate, int videoScale, int& frames) = 0;
    // One line of text.
    virtual bool inputText(const std::wstring& title, std::wstring& text) = 0;
    // One number field between minimum and maximum.
    virtual bool inputNumber(const std::wstring& title, const std::wstring& label, double& value, double minimum,
                             double maximum) = 0;
    // A name field and a label combo box whose suggestions are the labels;
    // the label may name nested folders with single backslashes.
    virtual bool inputNameLabel(const std::wstring& title, const std::wstring& nameLabel,
                                const std::vector<std::wstring>& labels, std::wstring& name, std::wstring& label) = 0;
    // An OK/Cancel question; the text is translated by the dialog.
    virtual bool showConfirm(const std::wstring& text, bool okDefault) = 0;
    // An error box; the text is translated by the box.
    virtual void showError(const std::wstring& text) = 0;
};

// The text setting window's editor.
class TextEditLink {
public:
    virtual ~TextEditLink() = default;
    // Shows the text setting window on the target's text item, drops the
    // key presses still queued for the main window and starts editing with
    // the whole text selected.
    virtual void startTextEdit(const EffectItemTarget& target) = 0;
};

// The video render worker's display settings (section "Render.video").
class RenderViewLink {
public:
    virtual ~RenderViewLink() = default;
    // key is one of "GridXY", "CameraGrid", "CameraFreeView",
    // "VisibleClippingObject"; value 0 or 1. Called with the edit lock held.
    virtual void setVideoSetting(const char* key, int value) = 0;
};

// The cache service.
class CacheLink {
public:
    virtual ~CacheLink() = default;
    // Returns once the loader has finished every queued task.
    virtual void waitAllTasks() = 0;
    // Empties the image, audio, waveform, model and GPU caches.
    virtual void clearMediaCaches() = 0;
    // Advances the program-wide media generation counter, after which the
    // media-reading effects read their media facts again.
    virtual void advanceMediaGeneration() = 0;
    // Before another scene becomes current: stops the background waveform
    // work and drops the rendered content of scenes. Called with the edit
    // lock held.
    virtual void leaveScene() {}
};

// What a media file offers, as the input service reports it.
struct MediaFileInfo {
    bool hasVideo = false;
    int width = 0;
    int height = 0;
    int videoRate = 0;
    int videoScale = 0;
    bool hasAudio = false;
    int audioRate = 0;
};

// The input service.
class InputFileLink {
public:
    virtual ~InputFileLink() = default;
    // Releases every open input file.
    virtual void closeAllFiles() = 0;
    // Opens the media file and reports what it holds; false when it cannot
    // be opened.
    virtual bool getMediaFile(const std::wstring& path, MediaFileInfo& info) = 0;
};

// The script effects of the registry.
class ScriptEffectLink {
public:
    virtual ~ScriptEffectLink() = default;
    // Reads the script folders and registers their effects again.
    virtual void registerScriptEffects() = 0;
};

// Where script text that enters the current project comes from, for the
// question that names it.
enum class ScriptTextSource {
    SceneFile,  // a scene file read as a new scene
    ObjectFile, // a legacy object file read as a new scene
    File,        // a file whose text becomes part of objects (text, alias, preset)
    DefaultFile, // an effect's default file, whose values every new effect takes
    Clipboard,   // pasted text that another program put on the clipboard
    Plugin,      // text a plug-in put into the project
    ProjectCopy, // pasted text copied in this editor from a project whose scripts ran restricted
};

struct ScriptTextOrigin {
    ScriptTextSource source = ScriptTextSource::File;
    // The file's path, the plug-in's name, or the path of the project the
    // text was copied from (empty: one never saved); empty for the
    // clipboard of another program.
    std::wstring name;
};

// What the editors last copied to the clipboard, from which project (its
// path; empty: never saved), and whether that project ran its script text
// with every library then: pasted back, only such text counts as allowed
// already. Main thread.
struct CopiedText {
    std::wstring text;
    bool allowed = false;
    std::wstring project;
};

// The trust of the script text a project carries itself (the inline
// scripts of its texts): a project read from a file runs that text with
// every library only once its user allowed it; projects made or saved here
// are the user's own. Text from outside that enters the project later asks
// again. Without the link that text runs restricted.
class ProjectScriptLink {
public:
    virtual ~ProjectScriptLink() = default;
    // A project not read from a file (new, closed, or whose file could not
    // be read) is current.
    virtual void projectStarted() = 0;
    // The project file at `path` is about to be read; `scripts`: the
    // script text it holds. Decides, asking the user where needed, how
    // that text runs, before the project's first render.
    virtual void projectOpening(const std::wstring& path, const ScriptTexts& scripts) = 0;
    // The same for a backup this editor wrote of its own project (the
    // automatic and crash backups): allowed unasked when the project it was
    // written from, `projectPath` (empty: never saved), is allowed.
    virtual void backupOpening(const std::wstring& path, const ScriptTexts& scripts,
                               const std::wstring& projectPath) = 0;
    // Script text from `origin` is entering the current project: while
    // the project's text runs with every library, it runs restricted from
    // now on, until askAboutText decides. True when a question is due.
    virtual bool holdText() = 0;
    // Asks, naming the origin, whether the text that entered may run with
    // every library; a refusal runs the whole project's text restricted,
    // and its file, `projectPath` (empty: none), no longer counts as
    // allowed, nor do backups of it. Called outside of any edit step.
    virtual void askAboutText(const ScriptTextOrigin& origin, const ScriptTexts& scripts,
                              const std::wstring& projectPath) = 0;
    // Whether the current project's script text runs with every library.
    virtual bool scriptsTrusted() const = 0;
    // This editor wrote a file of the current project's text (the project,
    // an alias) to `path`; `scripts`: the script text written.
    virtual void projectSaved(const std::wstring& path, const ScriptTexts& scripts) = 0;
    // This editor deleted a project file of its own (a backup the rotation
    // let go, the recover or restart file once read): whatever was allowed
    // of `path` goes with it.
    virtual void projectFileRemoved(const std::wstring& path) = 0;
};

// The links of the commands, all optional.
struct CommandLinks {
    CommandDialogLink* dialog = nullptr;
    TextEditLink* textEdit = nullptr;
    RenderViewLink* renderView = nullptr;
    CacheLink* cache = nullptr;
    InputFileLink* inputFile = nullptr;
    ScriptEffectLink* scriptEffects = nullptr;
    ProjectScriptLink* projectScripts = nullptr;
};

// The name and label last entered in the alias name dialog: the dialog
// starts with them when it comes again.
struct AliasNameMemory {
    std::wstring name;
    std::wstring label;
};

} // namespace Edit
