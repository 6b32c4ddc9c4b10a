#pragma once

#include "plugin/PluginRunRecord.h"
#include "plugin/TrustListFile.h"

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Plugin {

// What a project-script question is about: a project file, or text from
// outside that enters the current project (a scene file, a legacy object
// file, a file whose text becomes part of objects, text another program
// put on the clipboard, text a plug-in put in).
enum class TrustSubject { ProjectFile, SceneFile, ObjectFile, File, Clipboard, Plugin, ProjectCopy };

// What the trust question shows: the texts of the addition or the
// installation dialog.
struct TrustQuestion {
    bool install = false;
    std::wstring title;
    std::wstring heading;   // beside the warning icon
    std::wstring key;       // in a bordered static text
    std::wstring risk;      // two lines of warning
    std::wstring advice;
    std::wstring note;      // after installation: restart; after addition: delete
    std::wstring crashed;   // for a plug-in that ended a start: says so; else empty
    std::wstring accept;
    std::wstring decline;
};

// The windows side of the trust list and the installer, registered by the
// window service when it exists. Without it every question is declined
// (nothing from others runs unconfirmed), errors go to the log and posted
// error boxes, and no quit can be requested.
class ModuleDialogLink {
public:
    virtual ~ModuleDialogLink() = default;
    // The modal confirmation; true when the accepting button was pressed.
    virtual bool confirmTrust(const TrustQuestion& question) = 0;
    // The exception box the program survives.
    virtual void showExceptionBox(const std::exception& e) = 0;
    // Saves the current project quietly to the expanded path; true when saved.
    virtual bool saveRestartProject(const std::wstring& path) = 0;
    // Ends the main loop (the quit message), so that start-up's shutdown
    // runs and the restart follows.
    virtual void postQuit() = 0;

    // What a start does with the plug-ins loaded by the last runs, which
    // ended without the program's exit and without a cause to name.
    enum class UnexplainedEndAnswer {
        TurnOff,      // not loaded, and off in the trust list from now on
        Load,         // loaded as usual
        OffThisStart, // not loaded in this start only
    };
    // Says that the last runs ended unexpectedly (`text`, translated).
    // With `plugins` it asks whether to start with the plug-ins it lists
    // off; without, it only tells, and the answer does not matter. A link
    // that cannot ask, like Escape, keeps them off for this start only.
    virtual UnexplainedEndAnswer askAfterUnexplainedEnds(const std::wstring& text, bool plugins)
    {
        (void)text, (void)plugins;
        return UnexplainedEndAnswer::OffThisStart;
    }
};

// The trust list "%AppData%/module.ini" and the installation of dropped
// plug-in and script files. Main thread only. A counted singleton
// (System::Singleton<Plugin::ModuleService>) made before the first plug-in
// service. Editors running on one data folder share the list: each writes
// only its own answers into it and takes the others' from it at each write
// (TrustListFile).
class ModuleService {
public:
    struct Entry {
        int trust = 0;
        bool used = false;
        bool changed = false;
        // It ended a start (while loading or in its code later); kept
        // until it is trusted again.
        bool crashed = false;
        // For a file whose script text was allowed: the digest of that
        // text. Empty in entries written before digests were kept: those
        // count as not allowed and are asked about again.
        std::string scripts;
    };

    ModuleService();
    ~ModuleService();
    ModuleService(const ModuleService&) = delete;
    ModuleService& operator=(const ModuleService&) = delete;

    static ModuleService* instance();

    void setDialogLink(ModuleDialogLink* link) { dialog_ = link; }

    void loadTrustList();
    void saveTrustList();
    // How long a write of the list waits while another editor writes it
    // (tests that hold its lock shorten it).
    void setTrustListLockWait(std::chrono::milliseconds wait);

    // `folder` null or empty: the key is the file name alone.
    bool confirmTrustModule(const std::wstring& fileName, const std::wstring* folder, bool install);
    bool confirmTrustPluginFile(const std::wstring& path);
    bool confirmTrustScriptFile(const std::wstring& path, const std::wstring* folder);

    // Whether the script text a project file (or another file whose text
    // enters a project) carries may run with every library: true when the
    // path is allowed in the trust list with the same script text (its
    // digest `scripts`), else the user is asked (the question names the
    // file). The answer is kept in the list at once: an allowed path with
    // its digest, a refused one loses any earlier allowance. Entries are
    // keyed by the absolute path and kept while the file is away (a drive
    // not mounted), except those of the editor's own project files
    // (Edit::isOwnProjectFile: backups, the recover, resume and restart
    // files), which go with their file; a name that is no such path is
    // asked about every time.
    bool confirmTrustProject(const std::wstring& path, const std::string& scripts,
                             TrustSubject subject = TrustSubject::ProjectFile);
    // Whether script text that is no file of its own (pasted text, text a
    // plug-in put in) may run with every library: the user is asked every
    // time, the question naming `name` (the plug-in, the project the text
    // was copied from); the trust list neither answers nor keeps it, so the
    // answer never touches the allowance of a project the text came from.
    bool confirmTrustText(const std::wstring& name, TrustSubject subject);
    // Whether the trust list allows the file at `path`, without asking:
    // with the digest `scripts`, or, without one, with any digest kept.
    bool isProjectTrusted(const std::wstring& path, const std::string* scripts = nullptr) const;
    // This program wrote the file at `path` with script text (digest
    // `scripts`) that is trusted or not: a trusted one counts as allowed
    // from now on, an untrusted one loses an earlier allowance of that
    // path.
    void setProjectTrust(const std::wstring& path, bool trusted, const std::string& scripts = {});
    // The file at `path` is gone for good (this editor deleted it): its
    // entry leaves the list, also one another editor on the data folder
    // wrote.
    void forgetProjectFile(const std::wstring& path);
    // A trust-list key that names a project file: an absolute path (keys
    // of plug-ins and script files never hold a separator).
    static bool isProjectKey(const std::wstring& key);

    // Loads one plug-in file found in a plug-in or script folder: refuses
    // what is not a regular file or not a whole shared object of this
    // machine, asks the trust question, and runs `load` with the load
    // marker naming the file in place, so that a plug-in that ends the
    // process while it is loaded is known at the next start; then watches
    // its code, so that a fault, an abort or an exit there later is known
    // too.
    // False when the file was not loaded.
    bool loadPluginFile(const std::wstring& path, const std::wstring* folder, const std::function<void()>& load);
    // The keys of plug-ins that ended the last start, while being loaded
    // or by a fault in their code afterwards; they are not loaded in this
    // run and asked about again at the next start.
    const std::set<std::wstring>& crashedModules() const { return crashed_; }

    // A run that ends without the program's exit, unseen by the crash
    // handlers (a kill, an _exit() from a plug-in's thread), leaves its run
    // record (the plug-ins it loaded), whenever it ended: such an end names
    // no plug-in. When the last `unexplainedEndsToAsk` runs ended so, the
    // start says so before any plug-in loads and, when they had loaded
    // plug-ins, offers to start with those off. Only a cause that was seen
    // in a plug-in's own code (a fault, an abort or an exit the handlers
    // traced to it, an end while it was being loaded) names a plug-in, and
    // the user's answer to that offer turns plug-ins off. A crash the
    // handlers reported leaves no record either.
    static constexpr int unexplainedEndsToAsk = 2;

    // A trust-list key of a plug-in or script file: a safe file name, or a
    // safe folder name, a backslash and a safe file name.
    static bool isSafeModuleKey(const std::wstring& key);

    // Every path has an installable extension (true for an empty list).
    // Only asks, so a list of media files is no failed installation.
    static bool isInstallFileList(const std::vector<std::wstring>& paths);
    // What a dropped file installs as; the numbers are those the plug-in
    // interface reports.
    enum class InstallFileType : int { Plugin = 1, Script = 2 };
    // Raises "invalid install file type" for any other extension.
    static InstallFileType getInstallFileType(const std::wstring& fileName);
    static std::wstring getInstallPluginScriptPath(InstallFileType type, const std::wstring& folder);

    void installDroppedFiles(const std::vector<std::wstring>& paths);
    void executeInstallPluginScriptFile();

    // Read access for the plug-in lists and for tests.
    const std::map<std::wstring, Entry>& trustList() const { return trust_; }
    bool isInstallPending() const { return installPending_; }
    const std::vector<std::pair<std::wstring, std::wstring>>& pendingInstallList() const { return pending_; }

    // The trust-list key of a file: folder, a backslash and the file name,
    // or the file name alone.
    static std::wstring makeKey(const std::wstring& fileName, const std::wstring* folder);
    // A file (or folder) name that may be trusted and installed: not empty,
    // valid UTF-8, no control characters, no "[", "]", "=" or separators.
    static bool isSafeFileName(const std::wstring& name);
    // The question's texts.
    static TrustQuestion makeQuestion(const std::wstring& key, bool install, bool crashed = false);
    static TrustQuestion makeProjectQuestion(const std::wstring& path,
                                             TrustSubject subject = TrustSubject::ProjectFile);

private:
    void showException(const std::exception& e);
    // Takes the records that ended processes left under `markerPath` when
    // a plug-in ended them, one key a line (`how` says when, for the log):
    // those plug-ins are untrusted again at once (in "module.ini" too) and
    // skipped in this run; the records go (with what writes of them left),
    // and the processes they name are added to `explained`.
    void takeLoadMarkers(const wchar_t* markerPath, const wchar_t* how, std::set<std::string>& explained);
    // Starts this run's record after the ended runs' (`previous`) were
    // taken, and asks about the plug-ins of the last runs when they ended
    // unexplained.
    void beginRun(const PluginRunRecord::Previous& previous);
    // The question after unexplained ends, and what its answer does with
    // `plugins`.
    void askAfterUnexplainedEnds(const std::vector<std::wstring>& plugins);
    // Writes this editor's answers into "module.ini" (TrustListFile::write)
    // and takes the other editors' from it; entries not used in this run are
    // kept only with `keepUnused` (before any plug-in folder has been looked
    // at). Every write of the list goes through here.
    void writeTrustList(bool keepUnused);
    // Takes what the other editors wrote into the list since this one last
    // read or wrote it; false when the file could not be read, or this
    // editor's own answers still wait for a write.
    bool reloadTrustList();
    // Makes the list `entries` (what the file holds), keeping what this run
    // knows of the entries it had.
    void adoptTrustList(const TrustListFile::Entries& entries);
    // The entry of `key`, marked found in this run; null when there is none.
    Entry* useEntry(const std::wstring& key);
    TrustListFile& trustFile();

    std::map<std::wstring, Entry> trust_;
    // The file, from the first reading or writing of the list on.
    std::unique_ptr<TrustListFile> trustFile_;
    std::chrono::milliseconds lockWait_ = TrustListFile::defaultLockWait;
    std::set<std::wstring> crashed_;
    // Plug-ins the user chose to start without (after unexplained ends):
    // skipped in this run without a question.
    std::set<std::wstring> heldOff_;
    // This run's record, from the first reading of the trust list on.
    std::unique_ptr<PluginRunRecord> runRecord_;
    std::vector<std::pair<std::wstring, std::wstring>> pending_;
    bool installPending_ = false;
    ModuleDialogLink* dialog_ = nullptr;
};

} // namespace Plugin
