#pragma once

// What the end of an edit transaction and the edit service's state
// operations reach in the windows and the player. Those live in libraries
// that the engine does not link, so each registers its implementation with
// the edit service when it is constructed and removes it when destroyed; an
// absent window or player simply has nothing registered.
#include "edit/Object.h"
#include "edit/EditErrors.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace Effect {
class EffectBase;
class EffectItem;
} // namespace Effect
namespace Window {
class WindowMouse;
}

namespace Edit {

// The movie player: every transaction stops playback first.
class PlaybackLink {
public:
    virtual ~PlaybackLink() = default;
    // Stops playback; without keepFrame the cursor returns to where
    // playback started. Does nothing when not playing.
    virtual void stop(bool keepFrame) = 0;
};

// The mouse service's key-release watcher and keyboard capture.
class KeyWatchLink {
public:
    static constexpr int keyControl = 17;
    // Wait until no control captures the keyboard any more.
    static constexpr int keyCapture = 0x10000;

    virtual ~KeyWatchLink() = default;
    virtual bool hasKeyReleaseWatcher() const = 0;
    virtual int keyReleaseWatcherCode() const = 0;
    virtual void setKeyReleaseWatcher(Window::WindowMouse* control, int keyCode) = 0;
    virtual bool hasKeyboardCapture() const = 0;
    virtual bool isControlKeyDown() const = 0;
};

// An object, one of its effects and one of that effect's items: the target
// of the time-control and text setting windows.
struct EffectItemTarget {
    ObjectPtr object;
    std::shared_ptr<Effect::EffectBase> effect;
    Effect::EffectItem* item = nullptr;
};

// The object settings window.
class SettingWindowLink {
public:
    virtual ~SettingWindowLink() = default;
    virtual void resetSection() = 0;
    // Drops every effect block; they are rebuilt on the next update.
    virtual void clearEffectSettings() = 0;
    virtual bool hasTargetObject() const = 0;
    // Rereads every block's enabled and locked state from its effect and
    // refreshes every control's value.
    virtual void refreshEffectBlocks() = 0;
    // Shows the section of the target object that holds the frame (a
    // click on one of its section points): every item control shows that
    // section, and a change of section is told to the section listeners.
    // Nothing when the window shows another object or none.
    virtual void selectSectionAtFrame(const ObjectPtr& object, int32_t frame) = 0;
};

// The time-control setting window.
class TimeSettingWindowLink {
public:
    virtual ~TimeSettingWindowLink() = default;
    // Empty object when the window has no target.
    virtual EffectItemTarget target() const = 0;
    virtual bool acceptsItem(const EffectItemTarget& target) const = 0;
    virtual void setControlAnchors() = 0;
    virtual void releaseTarget() = 0;
};

// The colour setting window.
class ColorSettingWindowLink {
public:
    virtual ~ColorSettingWindowLink() = default;
    virtual void refreshColor() = 0;
};

// The text setting window.
class TextSettingWindowLink {
public:
    virtual ~TextSettingWindowLink() = default;
    virtual EffectItemTarget target() const = 0;
    // Takes the item's current text and refreshes the editor.
    virtual void takeItemText() = 0;
    virtual void clearTarget() = 0;
};

} // namespace Edit

namespace Edit {

// The values of the scene dialog (create and settings).
struct SceneDialogValues {
    std::wstring name;
    int width = 0;
    int height = 0;
    int videoRate = 0;
    int videoScale = 0;
    int audioRate = 0;
    std::array<float, 4> background{0.0f, 0.0f, 0.0f, 0.0f};
};

// The dialogs and questions of the scene and project commands. They are
// always shown before a transaction begins, never while the edit lock is
// held. Without a registered link every question counts as confirmed with
// the values given and every file dialog as cancelled.
class DialogLink {
public:
    virtual ~DialogLink() = default;
    // The scene dialog with the title; true when confirmed (values updated).
    virtual bool showSceneDialog(const wchar_t* title, SceneDialogValues& values) = 0;
    // One line of text; true when confirmed (text updated).
    virtual bool inputString(const wchar_t* title, std::wstring& text) = 0;
    // A warning box with OK and Cancel (Cancel the default, unless okDefault);
    // true on OK. The application's windows are disabled while it is up.
    virtual bool confirmWarning(const wchar_t* text, bool okDefault) = 0;
    virtual bool showSaveFileDialog(std::wstring& path, const wchar_t* filter) = 0;
    virtual bool showOpenFileDialog(std::wstring& path, const wchar_t* filter) = 0;
    // The tracking tooltip at the mouse, moved down by the cursor's height.
    virtual void showToolTip(const std::wstring& text) = 0;

    enum class Answer { Yes, No, Cancel };
    // A warning box with Yes, No and Cancel, Cancel the default (whether
    // to save a changed project). A link without it answers through
    // confirmWarning: OK as Yes, Cancel as Cancel.
    virtual Answer askYesNoCancel(const wchar_t* text)
    {
        return confirmWarning(text, false) ? Answer::Yes : Answer::Cancel;
    }
    enum class ChangedFileAnswer { Overwrite, SaveAs, Cancel };
    // The file about to be saved over was changed by another program:
    // overwrite it, save under another name, or cancel (the default). A
    // link without it answers through confirmWarning: OK as overwrite.
    virtual ChangedFileAnswer askOverwriteChangedFile(const wchar_t* text)
    {
        return confirmWarning(text, false) ? ChangedFileAnswer::Overwrite : ChangedFileAnswer::Cancel;
    }
    // An error box shown at once; a link without it posts the text.
    virtual void showError(const wchar_t* text) { postError(text); }
    // The scene dialog for a new project: no name field. The save-file
    // dialog asks before replacing a file and gives a name typed without
    // an extension the first extension of the filter.
    virtual bool showProjectDialog(SceneDialogValues& values)
    {
        return showSceneDialog(L"プロジェクトを新規作成", values);
    }
};

} // namespace Edit

namespace Edit {

// The status line of the main window: what a project command is doing and the
// empty text (translated there).
class StatusLink {
public:
    virtual ~StatusLink() = default;
    virtual void setStatus(const wchar_t* text) = 0;
};

} // namespace Edit

namespace Edit {

// A popup menu being filled by the engine: the window side turns each entry
// into a menu item (texts are translated there).
class SceneMenuSink {
public:
    virtual ~SceneMenuSink() = default;
    virtual void insertItem(const wchar_t* text, bool enabled, std::function<void()> action) = 0;
    virtual void insertSeparator() = 0;
};

} // namespace Edit
