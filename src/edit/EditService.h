#pragma once

#include "edit/CommandLinks.h"
#include "edit/EditLinks.h"
#include "edit/EditSettings.h"
#include "edit/EditSettingsSection.h"
#include "edit/ApplicationState.h"
#include "edit/FileHistory.h"
#include "edit/LockWaiter.h"
#include "edit/ObjectList.h"
#include "edit/Project.h"
#include "edit/ProjectFileStamp.h"
#include "edit/ScriptTextGate.h"
#include "edit/TypedEdits.h"
#include "edit/UpdateSection.h"
#include "system/LinkSlot.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <shared_mutex>
#include <string>
#include <thread>
#include <optional>
#include <vector>

namespace Event {
class EventService;
}
namespace Undo {
class UndoService;
}

namespace Edit {

// Owns the project, the current scene, the edit lock and the "Edit"
// settings. Every change to the project runs inside an UpdateSection on the
// main thread; other threads read through a ReadSection.
class EditService {
public:
    // Builds the project and makes scene 0 current inside one transaction.
    // The undo service, when it exists, is found through its singleton.
    EditService();
    ~EditService();
    EditService(const EditService&) = delete;
    EditService& operator=(const EditService&) = delete;

    static EditService* instance();
    // One transaction that refreshes every panel with the interface texts
    // of a newly applied language.
    void refreshTexts();

    EditSettings settings;
    Project project;
    // The object clipboard: copies made by copy, cut and trim.
    ObjectList objectClipboard;
    // What the text fields last copied; unlike the object clipboard it
    // outlives the project. Main thread.
    CopiedText copiedText;
    // Outside text the model's operations held in the current edit step
    // (ScriptTextGate::hold).
    HeldScriptTexts heldScriptTexts;
    // The recent projects and the backup files, loaded when the service is
    // built.
    ProjectHistory projectHistory;
    BackupHistory backupHistory{*this};

private:
    EditSettingsSection settingsSection_{settings};

public:

    const ScenePtr& currentScene() const { return currentScene_; }
    uint64_t transactionCount() const { return transactionCount_.load(std::memory_order_relaxed); }
    Undo::UndoService* undoService() const { return undoService_; }

    ReadSection acquireReadSection() { return ReadSection(this); }

    // Makes the scene with the id current (created when missing) and points
    // the undo service at its history; call inside a transaction.
    void setCurrentScene(UpdateSection& edit, int sceneId);
    std::wstring getSceneName(int id) const;

    // --- state operations (main thread, no lock of their own) ---
    void setFocusObject(const ObjectPtr& object);
    bool setCurrentLayer(int layer);
    void setCurrentFrame(int frame);
    bool addSelectObject(const ObjectPtr& object, bool notify);
    void clearSelectObject(bool notify);
    void selectObject(Window::WindowMouse* control, const ObjectPtr& object, bool withGroup);
    void clearSelectObjectByClick(Window::WindowMouse* control);
    void moveCustomFrame(const std::wstring& step, int direction);
    void adjustTargetLayerRange();

    // --- whole projects (dialogs and questions come first) ---
    // The new-project dialog, then an empty project of those settings.
    bool createProject(int width, int height, int videoRate, int videoScale, int audioRate,
                       const std::array<float, 4>& background);
    void closeProject();
    // True when opened, also when the file could not be read (the project
    // is then empty and the error posted); false when the file is missing
    // or the save question was cancelled.
    bool loadProject(const std::wstring& path, bool confirm, bool adoptPath, bool restored);
    // Quiet saves (backups, resume, restart) leave the modified flag, the
    // status line and the recent projects alone.
    bool saveProject(const std::wstring& path, bool quiet);
    bool saveProjectAs();
    // Saves under the project's name, or asks for one. When another program
    // changed the file since this editor opened or last saved it, asks
    // first: overwrite, save under another name, or cancel.
    bool saveCurrentProject();
    // Asks whether to save a changed project; true when the caller may go
    // on and discard or replace it.
    bool confirmSaveProject();

    // --- start-up, exit and crash recovery ---
    // The options of this process's command line.
    CommandLineOptions parseCommandLine();
    // The options of the arguments after the program's own.
    static CommandLineOptions parseCommandLine(const std::vector<std::wstring>& arguments);
    // Restores a crashed project, or loads the restart, command-line or
    // resume project; applies the history limits, starts the automatic
    // backup and registers crash recovery. Runs from the list before the
    // main loop.
    void applicationBegin();
    void applicationBegin(CommandLineOptions options);
    // After the main loop: stops the automatic backup and writes the
    // resume file.
    void applicationEnd();
    // Writes the exception backup and the recover file; true when both
    // were written. Takes no lock: it runs on a failing process.
    bool applicationRecovery();
    // The history limits of the settings, applied: both histories
    // trimmed, the backup timer started or stopped.
    void applyHistorySettings();
    // Deletes a project file the editor writes and deletes by itself (a
    // backup, the recover, resume or restart file; expanded or not), and
    // any answer the trust list holds about it: that path is gone for good.
    // Every deletion of such a file goes through here.
    void removeOwnProjectFile(const std::wstring& path);
    // Imports a legacy object file as a new scene and makes it current.
    bool loadSceneFromGvo(const std::wstring& path);
    void setStatusLink(StatusLink* link) { status_ = link; }

    // --- links to the windows and the player (null: not there) ---
    void setPlaybackLink(PlaybackLink* link) { playback_ = link; }
    void setKeyWatchLink(KeyWatchLink* link) { keyWatch_ = link; }
    void setSettingWindowLink(SettingWindowLink* link) { settingWindow_.set(link); }
    void setTimeSettingWindowLink(TimeSettingWindowLink* link) { timeSettingWindow_.set(link); }
    void setColorSettingWindowLink(ColorSettingWindowLink* link) { colorSettingWindow_.set(link); }
    void setTextSettingWindowLink(TextSettingWindowLink* link) { textSettingWindow_.set(link); }
    // The setting panels link themselves for as long as they hold the
    // subscription; a panel that goes unlinks only itself, never the panel
    // rebuilt in its place.
    [[nodiscard]] System::LinkSlot<SettingWindowLink>::Subscription subscribeSettingWindow(SettingWindowLink* link)
    {
        return settingWindow_.subscribe(link);
    }
    [[nodiscard]] System::LinkSlot<TimeSettingWindowLink>::Subscription
    subscribeTimeSettingWindow(TimeSettingWindowLink* link)
    {
        return timeSettingWindow_.subscribe(link);
    }
    [[nodiscard]] System::LinkSlot<ColorSettingWindowLink>::Subscription
    subscribeColorSettingWindow(ColorSettingWindowLink* link)
    {
        return colorSettingWindow_.subscribe(link);
    }
    [[nodiscard]] System::LinkSlot<TextSettingWindowLink>::Subscription
    subscribeTextSettingWindow(TextSettingWindowLink* link)
    {
        return textSettingWindow_.subscribe(link);
    }
    void setDialogLink(DialogLink* link) { dialog_ = link; }
    DialogLink* dialogLink() const { return dialog_; }
    KeyWatchLink* keyWatchLink() const { return keyWatch_; }
    // The object settings window, or null when there is none.
    SettingWindowLink* settingWindowLink() const { return settingWindow_.get(); }
    // The section the object settings window shows and the object it
    // shows (null: none), published by the window for the render threads
    // that build the focus object's edit handles.
    void setShownSection(const Object* object, int32_t section)
    {
        shownSection_.store(section);
        shownSectionObject_.store(object);
    }
    // The section shown of the object; false when the window shows another
    // object or none.
    bool getShownSection(const Object* object, int32_t& section) const
    {
        if (!object || shownSectionObject_.load() != object)
            return false;
        section = shownSection_.load();
        return true;
    }
    // The dialogs and outside services of the editing commands.
    CommandLinks commandLinks;
    // The controls' changes waiting for the edit lock; main thread.
    TypedEdits typedEdits{*this};
    AliasNameMemory aliasNameMemory;

    // --- scenes (each runs its own transactions; dialogs come first) ---
    void updateScene(int id);
    bool createScene(const std::wstring& name, int width, int height, int videoRate, int videoScale, int audioRate,
                     const std::array<float, 4>& background, int before);
    bool createSceneLikeCurrent(int before);
    void renameScene(int id);
    void settingScene(int id, const std::wstring& name, int videoRate, int videoScale, int width, int height,
                      const std::array<float, 4>& background, int audioRate);
    void duplicateScene(int id);
    void deleteScene(int id);
    void copyScene(int id);
    bool canPasteScene() const;
    void pasteScene(int before);
    bool loadScene(const std::wstring& path, int before);
    bool saveScene(int id);
    // Appends the scene items to a menu; before is the id of the scene under
    // the cursor, or -1 (timeline: no copy and paste, new scenes at the end).
    void buildSceneMenu(const ScenePtr& scene, SceneMenuSink& menu, int before);
    // Shows the scene's information as a tooltip at the mouse.
    void showSceneInfo(const Scene& scene);
    // A new scene shaped after a media file (through the scene dialog),
    // listed in front of the scene `before`, holding the file as an object
    // at layer 0, frame 0. False when the file is not supported, cannot be
    // opened or the dialog is cancelled.
    bool createSceneFromFile(const std::wstring& path, int before);
    // Gives the current scene the size, rate and sample rate of a movie file.
    void updateSceneSetting(const std::wstring& path);

    // --- event lists the service notifies ---
    void notifyCurrentFrame(int frame);
    void notifyFocusObject(const ObjectPtr& object);
    void notifyCurrentLayer(int layer);
    void notifyScene(int sceneId);
    void notifyObject(const ObjectPtr& object);
    void notifyObjectList();
    void notifySelection();
    void notifyFrameSelection(int start, int end);

    // --- the edit lock on the main thread ---
    // The main thread's way to wait for the edit lock while a reader holds
    // it; without one (the engine on its own, the tests of the model) it
    // blocks. Installed by the window side at start-up, before any reader
    // runs, and kept (or reset to null) while no reader runs.
    static void setLockWaiter(LockWaiter* waiter);
    static LockWaiter* lockWaiter();
    // How often the main thread blocked on the edit lock while another
    // thread held it, waiting without running its events (no waiter, or the
    // close's bounded wait). A test of the window side requires none.
    uint64_t mainThreadBlocks() const { return mainThreadBlocks_.load(); }
    // How often a main-thread transaction waited for a reader through the
    // waiter, running the events meanwhile.
    uint64_t mainThreadWaits() const { return mainThreadWaits_.load(); }
    // Main-thread transactions waiting for the lock now (nested waits
    // count each).
    int waitingTransactions() const { return waitingTransactions_.load(); }

    // Whether the calling thread holds the edit lock exclusively.
    bool isLockedByThisThread() const { return writer_.load() == std::this_thread::get_id(); }
    // The thread that built the service: the one that runs transactions and
    // owns the event lists.
    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }

private:
    friend class UpdateSection;
    friend class ReadSection;

    Event::EventService* eventService_;
    Undo::UndoService* undoService_;
    ScenePtr currentScene_;
    EditLock editLock_{"the edit lock"};
    std::atomic<std::thread::id> writer_{};
    std::atomic<uint64_t> transactionCount_{0};
    std::thread::id mainThread_;
    // Takes the edit lock exclusively; on the main thread through the
    // waiter while a reader holds it.
    void lockForWrite();
    // A read section let the lock go (any thread).
    void readerLeft();
    std::atomic<uint64_t> mainThreadBlocks_{0};
    std::atomic<uint64_t> mainThreadWaits_{0};
    // Read sections ended so far: a waiting transaction tries again when
    // the count moved on.
    std::atomic<uint64_t> readersLeft_{0};
    // Changed by the main thread, read by the readers as they leave.
    std::atomic<int> waitingTransactions_{0};

    PlaybackLink* playback_ = nullptr;
    KeyWatchLink* keyWatch_ = nullptr;
    System::LinkSlot<SettingWindowLink> settingWindow_;
    std::atomic<const Object*> shownSectionObject_{nullptr};
    std::atomic<int32_t> shownSection_{0};
    System::LinkSlot<TimeSettingWindowLink> timeSettingWindow_;
    System::LinkSlot<ColorSettingWindowLink> colorSettingWindow_;
    System::LinkSlot<TextSettingWindowLink> textSettingWindow_;
    DialogLink* dialog_ = nullptr;
    StatusLink* status_ = nullptr;
    // The project file as this editor last opened or saved it.
    ProjectFileStamp projectStamp_;

    // Files this editor read without some of their objects, by expanded
    // path: the file still holds them, and a save over it asks first. A
    // partly read project enters under the file it was read from and under
    // the project path it took; a scene file under its own path. Emptied
    // when the project closes; a file leaves when it is written over.
    std::map<std::wstring, SkippedReport> leftOutFiles_;
    enum class OverwriteChoice { Write, SaveAs, Cancel };
    // Before a save writes over the file: for a file read without some of
    // its objects, the question whether to overwrite it (losing them), save
    // under another name, or cancel; Write for any other file.
    OverwriteChoice confirmOverwriteLeftOut(const std::wstring& filePath);
    void rememberLeftOut(const std::wstring& path, const SkippedReport& report);

    // Partial: read, but some objects could not be: the file still holds
    // them (see leftOutFiles_).
    enum class ProjectLoad { Refused, Loaded, Partial, ReadFailed };
    ProjectLoad openProjectFile(const std::wstring& path, bool confirm, bool adoptPath, bool restored);
    void notifyProjectLoaded();
    void notifyProjectSaved();
    static void logCurrentScene(const char* place, const Scene& scene);
    // Makes a scene under a free id, lets `read` fill it and makes it the
    // current scene. When `read` throws, the scene goes again, the error is
    // logged at `place`, "シーンの読み込みに失敗しました" is posted and the
    // result is null.
    ScenePtr readNewScene(UpdateSection& edit, const char* place, const std::function<void(const ScenePtr&)>& read);
    // Before a scene file (a legacy object file with `legacy`) is read into
    // the project: its script text passes the script text gate, which asks
    // the user where needed, before its first render and outside any edit
    // transaction.
    void openingSceneFile(const std::wstring& path, bool legacy);
    void showStatus(const wchar_t* text);
    void showErrorNow(const wchar_t* text);
    // Loads the histories and registers the start-up and exit listeners;
    // the reverse when the service goes.
    void startLifeCycle();
    void endLifeCycle();
    bool recoveryRegistered_ = false;
    // Owner of the start-up and exit listeners.
    std::optional<Event::EventInstance> lifeCycleListener_;
};

// The mix-in that reaches the edit service; holds only its pointer.
class EditInstance {
public:
    EditInstance() : editService_(EditService::instance()) {}

protected:
    EditService* editService_;
};

} // namespace Edit
