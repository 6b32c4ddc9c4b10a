#include "plugin/ModuleService.h"

#include "edit/ApplicationState.h"
#include "edit/DialogText.h"
#include "edit/EditErrors.h"
#include "edit/FileHistory.h"
#include "platform/dll/ElfCheck.h"
#include "platform/dll/ModuleFaultRecord.h"
#include "plugin/PluginMessages.h"
#include "platform/file/FileSystem.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/FileError.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/Strings.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace Plugin {

namespace {

constexpr const wchar_t* trustListPath = L"%AppData%/module.ini";
// Each process keeps these under its own name, the path followed by its
// identity (PluginRunRecord::runFilePath), so that editors on one data
// folder never take each other's; a start takes those of ended processes.
//
// Names, while a plug-in is being loaded, the trust-list key of that
// plug-in; gone again once its loading has returned.
constexpr const wchar_t* loadMarkerPath = L"%AppData%/module.loading";
// Names the plug-in in whose code a fault ended a run after it had loaded
// (its own thread, a later call); written by the fault handler.
constexpr const wchar_t* faultRecordPath = L"%AppData%/module.faulted";
// That the program runs, with the plug-ins it loaded; gone at its exit.
constexpr const wchar_t* runRecordPath = L"%AppData%/module.running";
// Left by a version that blamed every plug-in of a start for any end in
// its first seconds: such an end names no plug-in, and the file only goes.
constexpr const wchar_t* startingRecordPath = L"%AppData%/module.starting";
// What the question names for text copied from a project never saved.
constexpr const wchar_t* unsavedProjectName = L"(未保存のプロジェクト)";
constexpr const char* loadPlace = "Plugin::ModuleService::loadPluginFile";

// Texts of the plug-ins that are not loaded: translated line by line (a
// table holds one line per text), the plug-in's key put in afterwards.
constexpr const wchar_t* crashedSkipText = L"プラグイン[%ls]は前回の起動を異常終了させたため読み込みませんでした";
constexpr const wchar_t* crashedSkipAdvice =
    L"次回の起動時にもう一度確認します。使用しない場合はファイルを削除してください";
constexpr const wchar_t* damagedFileText =
    L"プラグインファイル[%ls]は壊れているか、この環境のプラグインではないため読み込みませんでした";
constexpr const wchar_t* crashedTrustNote = L"※このプラグインは以前の起動を異常終了させています";
// The lines of what a start says after runs that ended unexplained; the
// plug-ins those runs loaded are listed after the second, one a line.
constexpr const wchar_t* unexplainedEndsText = L"前回と前々回の起動は正常に終了しませんでした";
constexpr const wchar_t* unexplainedCauseText = L"終了の原因は特定できませんでした";
constexpr const wchar_t* unexplainedPluginsText = L"そのとき読み込まれていたプラグイン:";
// After the first `listedPlugins` names: how many more there were.
constexpr const wchar_t* unexplainedMoreText = L"ほか %ls 個";
constexpr size_t listedPlugins = 20;
constexpr const wchar_t* unexplainedOfferText = L"これらのプラグインを無効にして起動しますか？";
constexpr const wchar_t* unexplainedYesText = L"はい: 無効にします（次回の起動時に使用するか確認します）";
constexpr const wchar_t* unexplainedNoText = L"いいえ: 読み込みます";
constexpr const wchar_t* unexplainedCancelText = L"キャンセル: 今回の起動でのみ無効にします";

// A code point that fromUtf8 puts where the bytes were not UTF-8.
constexpr wchar_t replacementChar = 0xFFFD;

// Permissions of installed plug-ins and scripts: read for all, written by
// the owner, never executable.
constexpr unsigned installedPermissions = 0644;

// Whether `path`, after resolving every link of its folder, lies inside
// the folder `root` (also resolved).
bool staysUnder(const std::wstring& path, const std::wstring& root)
{
    return Platform::File::liesUnder(System::toUtf8(path), System::toUtf8(root));
}

// CopyFileW with overwriting, through the safe writer: the destination is
// replaced only by a complete copy. A failure names the copy and the
// system's reason.
void copyFile(const std::wstring& source, const std::wstring& destination)
{
    constexpr const char* place = "Plugin::ModuleService::executeInstallPluginScriptFile";
    std::string bytes;
    const bool inside = staysUnder(destination, System::FileName::makeExpandedPath(L"%Plugin%")) ||
                        staysUnder(destination, System::FileName::makeExpandedPath(L"%Script%"));
    if (!inside) {
        System::Log::error(place, L"install outside of the plugin and script folders refused: %ls",
                           destination.c_str());
        throw System::FileError::failure(System::FileAction::Copy, "CopyFile", place, EPERM);
    }
    int readError = 0;
    if (!System::File::loadBytes(source, bytes, &readError))
        throw System::FileError::failure(System::FileAction::Copy, "CopyFile", place, readError);
    try {
        System::File file;
        file.open(destination, System::File::ModeWrite);
        file.write(bytes.data(), bytes.size());
        file.close();
        int ignored = 0;
        Platform::File::setPermissions(System::toUtf8(destination), installedPermissions, ignored);
    } catch (const System::FileError& e) {
        throw System::FileError::failure(System::FileAction::Copy, "CopyFile", place, e.code());
    }
}

// The load marker of one plug-in, this process's own, written and flushed
// to the disk before the plug-in's code first runs and removed when its
// loading has returned (also by an error).
class LoadMarker {
public:
    explicit LoadMarker(const std::wstring& key)
        : path_(PluginRunRecord::runFilePath(System::FileName::makeExpandedPath(loadMarkerPath)))
    {
        try {
            System::File file;
            // Mode 1 flushes the bytes to the disk before the file appears.
            file.open(path_, System::File::ModeWrite);
            const std::string text = System::toUtf8(key);
            file.write(text.data(), text.size());
            file.close();
        } catch (const std::exception&) {
            // Logged when raised; the plug-in still loads, only unmarked.
        }
    }
    ~LoadMarker()
    {
        int ignored = 0;
        Platform::File::remove(System::toUtf8(path_), ignored);
    }
    LoadMarker(const LoadMarker&) = delete;
    LoadMarker& operator=(const LoadMarker&) = delete;

private:
    std::wstring path_;
};

} // namespace

ModuleService::ModuleService() = default;

ModuleService::~ModuleService()
{
    // Answers another editor's write kept out of the file are written now,
    // but not from a process that is going down.
    if (trustFile_ && trustFile_->pending() && !Edit::applicationFlags().crash.load())
        writeTrustList(true);
    // The program ends normally: not a run that ended.
    if (runRecord_)
        runRecord_->end();
}

ModuleService* ModuleService::instance() { return System::Singleton<ModuleService>::instance(); }

TrustListFile& ModuleService::trustFile()
{
    if (!trustFile_) {
        trustFile_ = std::make_unique<TrustListFile>(System::FileName::makeExpandedPath(trustListPath));
        trustFile_->setLockWait(lockWait_);
    }
    return *trustFile_;
}

void ModuleService::setTrustListLockWait(std::chrono::milliseconds wait)
{
    lockWait_ = wait;
    if (trustFile_)
        trustFile_->setLockWait(wait);
}

void ModuleService::loadTrustList()
{
    trust_.clear();
    trustFile_.reset();
    const std::wstring path = System::FileName::makeExpandedPath(trustListPath);
    // What writes of the list cut short left (never one under way).
    System::File::removeStaleTemporaryFiles(path);
    for (const auto& [key, stored] : trustFile().load()) {
        // A project entry stays whether or not the project is opened in
        // this run, also while its file is away (a drive not mounted); one
        // of the editor's own project files goes once the file is gone,
        // whatever deleted it.
        const bool kept =
            isProjectKey(key) && (!Edit::isOwnProjectFile(key) || System::FileName::isFile(key));
        trust_[key] = Entry{stored.trust, kept, false, stored.crashed, stored.scripts};
    }
    // The markers of ended runs tell which of them a plug-in ended; the
    // records of the others are the unexplained ends.
    std::set<std::string> explained;
    takeLoadMarkers(loadMarkerPath, L"while it was being loaded", explained);
    takeLoadMarkers(faultRecordPath, L"by a fault, an abort or an exit in its code", explained);
    System::File::deleteFile(System::FileName::makeExpandedPath(startingRecordPath));
    Platform::Dll::setModuleFaultRecord(
        System::toUtf8(PluginRunRecord::runFilePath(System::FileName::makeExpandedPath(faultRecordPath))));
    if (!runRecord_) {
        runRecord_ = std::make_unique<PluginRunRecord>(System::FileName::makeExpandedPath(runRecordPath));
        beginRun(runRecord_->takeEnded(&isSafeModuleKey, explained));
    }
}

void ModuleService::beginRun(const PluginRunRecord::Previous& previous)
{
    const int row = std::min(previous.unexplained, PluginRunRecord::maximumCount);
    if (row > 0)
        System::Log::warn("Plugin::ModuleService::loadTrustList",
                          "the last run ended without the program's exit and without a cause to name (%d in a row).",
                          row);
    // This run counts from here on, also while the question is up.
    runRecord_->begin(row, previous.loaded);
    if (row < unexplainedEndsToAsk)
        return;
    // The plug-ins of the last runs, each once.
    std::vector<std::wstring> plugins = previous.loaded;
    for (const std::wstring& key : previous.earlier)
        if (std::find(plugins.begin(), plugins.end(), key) == plugins.end())
            plugins.push_back(key);
    askAfterUnexplainedEnds(plugins);
}

void ModuleService::askAfterUnexplainedEnds(const std::vector<std::wstring>& plugins)
{
    using Answer = ModuleDialogLink::UnexplainedEndAnswer;
    std::wstring text =
        Edit::translateMessageText(unexplainedEndsText) + L"\n" + Edit::translateMessageText(unexplainedCauseText);
    // Without plug-ins nothing points at one: the start only says so.
    if (!plugins.empty()) {
        text += L"\n\n" + Edit::translateMessageText(unexplainedPluginsText) + L"\n";
        // A box of every name a full folder holds would not fit the screen.
        for (size_t i = 0; i < plugins.size() && i < listedPlugins; ++i)
            text += L"    " + plugins[i] + L"\n";
        if (plugins.size() > listedPlugins)
            text += L"    " + Edit::translateMessageText(unexplainedMoreText, std::to_wstring(plugins.size() - listedPlugins)) +
                    L"\n";
        text += L"\n" + Edit::translateMessageText(unexplainedOfferText) + L"\n";
        for (const wchar_t* line : {unexplainedYesText, unexplainedNoText, unexplainedCancelText})
            text += L"\n" + Edit::translateMessageText(line);
    }
    const Answer answer = dialog_ ? dialog_->askAfterUnexplainedEnds(text, !plugins.empty()) : Answer::OffThisStart;
    if (plugins.empty() || answer == Answer::Load) {
        if (!plugins.empty())
            System::Log::info("Plugin::ModuleService::loadTrustList", "%s",
                              "the plug-ins of the runs that ended unexplained are loaded as chosen.");
        return;
    }
    const bool turnOff = answer == Answer::TurnOff;
    for (const std::wstring& key : plugins) {
        System::Log::warn("Plugin::ModuleService::loadTrustList", L"the plug-in [%ls] is not loaded %ls", key.c_str(),
                          turnOff ? L"until it is trusted again" : L"in this start");
        heldOff_.insert(key);
        if (!turnOff)
            continue;
        // Off as a plug-in the user declined: the trust question at the
        // next start turns it on again. Not marked as one that ended a
        // start: nothing says it did.
        Entry& entry = trust_[key];
        entry.trust = 0;
        entry.changed = true;
    }
    // Kept at once: should this start end too, they stay off.
    if (turnOff)
        writeTrustList(true);
}

void ModuleService::takeLoadMarkers(const wchar_t* markerPath, const wchar_t* how, std::set<std::string>& explained)
{
    int named = 0;
    PluginRunRecord::removeEndedTemporaryFiles(System::FileName::makeExpandedPath(markerPath));
    for (const PluginRunRecord::RunFile& marker :
         PluginRunRecord::endedRunFiles(System::FileName::makeExpandedPath(markerPath))) {
        std::string text;
        const bool read = System::File::loadBytes(marker.path, text);
        int ignored = 0;
        Platform::File::remove(System::toUtf8(marker.path), ignored);
        if (!read)
            continue;
        bool any = false;
        size_t begin = 0;
        while (begin < text.size()) {
            size_t end = text.find('\n', begin);
            if (end == std::string::npos)
                end = text.size();
            const std::wstring key = System::fromUtf8(text.substr(begin, end - begin));
            begin = end + 1;
            if (!isSafeModuleKey(key))
                continue;
            System::Log::error("Plugin::ModuleService::loadTrustList",
                               L"the last start ended %ls the plug-in [%ls]: it is not loaded until it is trusted again",
                               how, key.c_str());
            crashed_.insert(key);
            trust_[key] = Entry{0, false, true, true, {}};
            any = true;
            ++named;
        }
        if (any)
            explained.insert(marker.process);
    }
    // Kept at once: should this start end too, the plug-ins stay
    // untrusted.
    if (named > 0)
        writeTrustList(true);
}

void ModuleService::writeTrustList(bool keepUnused)
{
    // Entries of files this run did not find leave the list; should the
    // write not happen, they leave it at the next.
    std::set<std::wstring> dropped;
    if (!keepUnused)
        for (auto at = trust_.begin(); at != trust_.end();) {
            if (at->second.used) {
                ++at;
                continue;
            }
            dropped.insert(at->first);
            at = trust_.erase(at);
        }
    TrustListFile::Entries current;
    for (const auto& [key, entry] : trust_)
        current.emplace(key, TrustListFile::Stored{entry.trust, entry.crashed, entry.scripts});
    // A list that cannot be written now keeps this editor's answers for the
    // next write, or the editor's end.
    if (const std::optional<TrustListFile::Entries> written = trustFile().write(current, dropped))
        adoptTrustList(*written);
}

bool ModuleService::reloadTrustList()
{
    const std::optional<TrustListFile::Entries> entries = trustFile().reload();
    if (entries)
        adoptTrustList(*entries);
    return entries.has_value();
}

void ModuleService::adoptTrustList(const TrustListFile::Entries& entries)
{
    // The other editors' answers count here from now on too; what they
    // removed is gone.
    std::map<std::wstring, Entry> adopted;
    for (const auto& [key, stored] : entries) {
        const auto own = trust_.find(key);
        // Another editor's entry was found by that editor: not one this
        // run drops as not found.
        Entry entry = own != trust_.end() ? own->second : Entry{0, true, false, false, {}};
        entry.trust = stored.trust;
        entry.crashed = stored.crashed;
        entry.scripts = stored.scripts;
        adopted.emplace(key, std::move(entry));
    }
    trust_ = std::move(adopted);
}

ModuleService::Entry* ModuleService::useEntry(const std::wstring& key)
{
    const auto found = trust_.find(key);
    if (found == trust_.end())
        return nullptr;
    found->second.used = true;
    return &found->second;
}

void ModuleService::saveTrustList()
{
    bool needed = false;
    for (const auto& [key, entry] : trust_)
        if (!entry.used || entry.changed)
            needed = true;
    if (!needed)
        return;
    writeTrustList(false);
    for (auto& [key, entry] : trust_)
        entry.changed = false;
}

std::wstring ModuleService::makeKey(const std::wstring& fileName, const std::wstring* folder)
{
    if (folder && !folder->empty())
        return *folder + L"\\" + fileName;
    return fileName;
}

TrustQuestion ModuleService::makeQuestion(const std::wstring& key, bool install, bool crashed)
{
    TrustQuestion question;
    if (crashed)
        question.crashed = crashedTrustNote;
    question.install = install;
    question.key = key;
    question.title = install ? L"プラグイン・スクリプトのインストール" : L"スクリプト・プラグインの追加";
    question.heading = install ? L"下記のプラグインまたはスクリプトのファイルをインストールします"
                               : L"下記のプラグインまたはスクリプトのファイルが追加されています";
    question.risk = L"プラグインやスクリプトは有用ですがマルウェア等のプログラムが含まれるリスクがあります";
    question.advice = L"信頼できる開発元から提供されていることを確認して使用してください";
    question.note = install ? L"※インストール後にアプリケーションを再起動します"
                            : L"※使用しない場合はファイルを削除してください";
    question.accept = L"このプラグイン・スクリプトを信頼して使用する";
    question.decline = install ? L"インストールしない" : L"使用しない";
    return question;
}

bool ModuleService::confirmTrustModule(const std::wstring& fileName, const std::wstring* folder, bool install)
{
    const std::wstring key = makeKey(fileName, folder);
    // Such a name would write forged sections into the trust list, or
    // stand for bytes that are not the file's own name; it is never
    // trusted.
    if (!isSafeFileName(fileName) || (folder && !folder->empty() && !isSafeFileName(*folder))) {
        System::Log::warn("Plugin::ModuleService::confirmTrustModule", L"file name refused: %ls", key.c_str());
        return false;
    }
    // The user chose to start without it; the choice was the question.
    if (!install && heldOff_.contains(key)) {
        if (auto found = trust_.find(key); found != trust_.end())
            found->second.used = true;
        return false;
    }
    if (!install && crashed_.contains(key)) {
        useEntry(key);
        Edit::postError(Edit::translateMessageText(crashedSkipText, key) + L"\n\n" +
                        Edit::translateMessageText(crashedSkipAdvice));
        return false;
    }
    if (!install) {
        Entry* entry = useEntry(key);
        // What another editor on the data folder answered since this one
        // last read the list counts before the user is asked.
        if ((!entry || entry->trust == 0) && dialog_ && reloadTrustList())
            entry = useEntry(key);
        if (entry && entry->trust != 0)
            return true;
    }
    const auto found = trust_.find(key);
    const bool crashed = found != trust_.end() && found->second.crashed;
    if (!dialog_ || !dialog_->confirmTrust(makeQuestion(key, install, crashed)))
        return false;
    trust_[key] = Entry{1, true, true, false, {}};
    // Kept at once: an answer given while the editor runs (a script file
    // found when the caches are cleared) is not asked again at the next
    // start, however this run ends.
    writeTrustList(true);
    return true;
}

TrustQuestion ModuleService::makeProjectQuestion(const std::wstring& path, TrustSubject subject)
{
    TrustQuestion question;
    question.key = path;
    question.title = L"プロジェクトのスクリプトの実行";
    question.accept = L"このファイルのスクリプトを信頼して実行する";
    switch (subject) {
    case TrustSubject::ProjectFile:
        question.heading = L"下記のプロジェクトファイルにはスクリプトが含まれています";
        question.accept = L"このプロジェクトのスクリプトを信頼して実行する";
        break;
    case TrustSubject::SceneFile:
        question.heading = L"下記のシーンファイルにはスクリプトが含まれています";
        question.accept = L"このシーンファイルのスクリプトを信頼して実行する";
        break;
    case TrustSubject::ObjectFile:
        question.heading = L"下記のオブジェクトファイルにはスクリプトが含まれています";
        break;
    case TrustSubject::File:
        question.heading = L"下記のファイルにはスクリプトが含まれています";
        break;
    case TrustSubject::Clipboard:
        question.heading = L"他のアプリケーションから貼り付けるテキストにはスクリプトが含まれています";
        question.key = L"クリップボード";
        question.accept = L"このテキストのスクリプトを信頼して実行する";
        break;
    case TrustSubject::Plugin:
        question.heading = L"下記のプラグインが追加したテキストにはスクリプトが含まれています";
        question.accept = L"このテキストのスクリプトを信頼して実行する";
        break;
    case TrustSubject::ProjectCopy:
        question.heading = L"下記のプロジェクトからコピーしたテキストにはスクリプトが含まれています";
        if (path.empty())
            question.key = unsavedProjectName;
        question.accept = L"このテキストのスクリプトを信頼して実行する";
        break;
    }
    question.risk = L"スクリプトは有用ですがマルウェア等のプログラムが含まれるリスクがあります";
    question.advice = L"信頼できる作成元から提供されていることを確認して使用してください";
    question.note = L"※信頼しない場合、スクリプトは機能を制限して実行します";
    question.decline = L"機能を制限して実行する";
    return question;
}

bool ModuleService::isProjectKey(const std::wstring& key)
{
    if (key.empty() || key.front() != L'/')
        return false;
    // The key is a section name of the trust list: nothing in it may end
    // the section or the line, nor stand for bytes that were no UTF-8.
    for (const wchar_t c : key) {
        const bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
        if (control || c == L'[' || c == L']' || c == L'=' || c == replacementChar)
            return false;
    }
    return true;
}

bool ModuleService::isProjectTrusted(const std::wstring& path, const std::string* scripts) const
{
    if (!isProjectKey(path))
        return false;
    const auto found = trust_.find(path);
    if (found == trust_.end() || found->second.trust == 0 || found->second.scripts.empty())
        return false;
    return !scripts || found->second.scripts == *scripts;
}

bool ModuleService::confirmTrustText(const std::wstring& name, TrustSubject subject)
{
    return dialog_ && dialog_->confirmTrust(makeProjectQuestion(name, subject));
}

bool ModuleService::confirmTrustProject(const std::wstring& path, const std::string& scripts, TrustSubject subject)
{
    if (isProjectTrusted(path, &scripts))
        return true;
    // What another editor on the data folder answered since this one last
    // read the list counts before the user is asked.
    if (dialog_ && isProjectKey(path) && reloadTrustList() && isProjectTrusted(path, &scripts))
        return true;
    const bool allowed = dialog_ && dialog_->confirmTrust(makeProjectQuestion(path, subject));
    // What the path holds now is what was answered about: an allowance of
    // what it held before no longer stands. A path the list cannot hold
    // is answered for this opening only.
    setProjectTrust(path, allowed, scripts);
    return allowed;
}

void ModuleService::setProjectTrust(const std::wstring& path, bool trusted, const std::string& scripts)
{
    if (!isProjectKey(path))
        return;
    const auto found = trust_.find(path);
    const bool listed = found != trust_.end() && found->second.trust != 0;
    if (trusted && listed && found->second.scripts == scripts)
        return;
    if (!trusted && found == trust_.end())
        return;
    if (trusted)
        trust_[path] = Entry{1, true, true, false, scripts};
    else
        trust_.erase(found);
    // Kept at once: a project is opened and saved long after start-up,
    // when the list was last written.
    writeTrustList(true);
}

void ModuleService::forgetProjectFile(const std::wstring& path)
{
    if (!isProjectKey(path))
        return;
    // What another editor on the data folder answered about it since this
    // one last read the list goes too.
    reloadTrustList();
    const auto found = trust_.find(path);
    if (found == trust_.end())
        return;
    trust_.erase(found);
    writeTrustList(true);
}

bool ModuleService::isSafeFileName(const std::wstring& name)
{
    if (name.empty())
        return false;
    for (const wchar_t c : name) {
        const bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
        if (control || c == L'[' || c == L']' || c == L'=' || c == L'/' || c == L'\\' || c == replacementChar)
            return false;
    }
    return true;
}

bool ModuleService::isSafeModuleKey(const std::wstring& key)
{
    const size_t cut = key.rfind(L'\\');
    return isSafeFileName(cut == std::wstring::npos ? key : key.substr(cut + 1)) &&
           (cut == std::wstring::npos || isSafeFileName(key.substr(0, cut)));
}

bool ModuleService::confirmTrustPluginFile(const std::wstring& path)
{
    return confirmTrustModule(System::FileName::getFileName(path), nullptr, false);
}

bool ModuleService::confirmTrustScriptFile(const std::wstring& path, const std::wstring* folder)
{
    return confirmTrustModule(System::FileName::getFileName(path), folder, false);
}

bool ModuleService::loadPluginFile(const std::wstring& path, const std::wstring* folder,
                                   const std::function<void()>& load)
{
    // A pipe or a device under a plug-in's name would keep the loader
    // waiting for good: it is neither asked about nor opened.
    if (!Platform::File::isFile(System::toUtf8(path))) {
        System::Log::warn(loadPlace, L"not a regular file, not loaded: %ls", path.c_str());
        Edit::postError(Edit::translateMessageText(NotRegularPluginFileText, path));
        return false;
    }
    const std::wstring fileName = System::FileName::getFileName(path);
    const std::wstring key = makeKey(fileName, folder);
    // A file cut short would end the start inside the loader; one of
    // another machine cannot load. Neither is worth a trust question.
    std::string reason;
    if (!Platform::Dll::checkSharedObjectFile(System::toUtf8(path), reason)) {
        System::Log::warn(loadPlace, "not loaded: %s", reason.c_str());
        Edit::postError(pluginFailure(damagedFileText, path, reason));
        return false;
    }
    if (!confirmTrustModule(fileName, folder, false))
        return false;
    LoadMarker marker(key);
    load();
    if (runRecord_)
        runRecord_->addLoaded(key);
    // From here on a fault, an abort or an exit in its code names it at
    // the next start.
    Platform::Dll::watchModuleFaults(System::toUtf8(path), System::toUtf8(key));
    return true;
}

namespace {

// The install type of a file name's extension, none when it installs
// nothing.
std::optional<ModuleService::InstallFileType> findInstallFileType(const std::wstring& fileName)
{
    const std::wstring extension = System::FileName::getExtension(fileName);
    for (const wchar_t* plugin : {L"pli2", L"plo2", L"plf2", L"plx2"})
        if (extension == plugin)
            return ModuleService::InstallFileType::Plugin;
    for (const wchar_t* script : {L"mod2", L"anm2", L"obj2", L"cam2", L"scn2", L"tra2"})
        if (extension == script)
            return ModuleService::InstallFileType::Script;
    return std::nullopt;
}

} // namespace

bool ModuleService::isInstallFileList(const std::vector<std::wstring>& paths)
{
    // Asked for every drop and every drag over the preview: a file that
    // installs nothing is an answer here, not an error (the raising
    // getInstallFileType would log one each time).
    return std::all_of(paths.begin(), paths.end(), [](const std::wstring& path) {
        return findInstallFileType(System::FileName::getFileName(path)).has_value();
    });
}

ModuleService::InstallFileType ModuleService::getInstallFileType(const std::wstring& fileName)
{
    if (const std::optional<InstallFileType> type = findInstallFileType(fileName))
        return *type;
    throw System::Exception::message("Plugin::ModuleService::getInstallFileType", "invalid install file type");
}

std::wstring ModuleService::getInstallPluginScriptPath(InstallFileType type, const std::wstring& folder)
{
    if (type == InstallFileType::Plugin)
        return L"%Plugin%/";
    if (type == InstallFileType::Script)
        return folder.empty() ? std::wstring(L"%Script%/") : L"%Script%/" + folder + L"/";
    throw System::Exception::message("Plugin::ModuleService::getInstallPluginScriptPath", "invalid install file type");
}

void ModuleService::installDroppedFiles(const std::vector<std::wstring>& paths)
{
    for (const auto& path : paths) {
        const std::wstring name = System::FileName::getFileName(path);
        const InstallFileType type = getInstallFileType(name);
        std::wstring folder;
        if (type == InstallFileType::Script) {
            const std::wstring script = System::FileName::makeExpandedPath(L"%Script%");
            for (const auto& sub : System::File::findDirectories(script + L"/*")) {
                if (System::FileName::isFile(script + L"/" + sub + L"/" + name)) {
                    folder = sub;
                    break;
                }
            }
        }
        if (!confirmTrustModule(name, &folder, true))
            continue;
        const std::wstring destination =
            System::FileName::makeExpandedPath(getInstallPluginScriptPath(type, folder) + name);
        pending_.emplace_back(path, destination);
        installPending_ = true;
    }
    if (!installPending_)
        return;
    saveTrustList();
    const std::wstring restart = System::FileName::makeExpandedPath(Edit::restartFilePath);
    if (dialog_)
        dialog_->saveRestartProject(restart);
    Edit::applicationFlags().restart = true;
    if (dialog_)
        dialog_->postQuit();
}

void ModuleService::executeInstallPluginScriptFile()
{
    if (!installPending_)
        return;
    for (const auto& [source, destination] : pending_) {
        System::Log::info("Plugin::ModuleService::executeInstallPluginScriptFile", L"install : %ls",
                          destination.c_str());
        try {
            copyFile(source, destination);
        } catch (const std::exception& e) {
            showException(e);
        }
    }
    pending_.clear();
    installPending_ = false;
}

void ModuleService::showException(const std::exception& e)
{
    if (dialog_)
        dialog_->showExceptionBox(e);
    else
        Edit::postError(System::fromUtf8(e.what()));
}

} // namespace Plugin
