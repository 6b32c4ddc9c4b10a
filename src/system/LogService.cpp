/*
 * Sends log lines to standard error, an in-memory list and a file, as the thresholds allow. The
 * constructor loads the settings into a shared State and installs a sink that holds it;
 * State::write then formats each accepted line once, under the state's mutex, and passes it on.
 * The destructor replaces the sink first and then marks the state closed, so a late call writes
 * nothing. Readers of the list and the path need the same mutex, while the revision can be polled
 * without it.
 */
#include "system/LogService.h"

#include "system/File.h"
#include "system/FileName.h"
#include "system/GlobalSetting.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

namespace System {

struct LogService::State {
    mutable std::mutex mutex;
    // The thread now inside write, or the empty id when there is none. It is atomic because write
    // reads it before taking the mutex.
    std::atomic<std::thread::id> owner{};
    std::atomic<uint32_t> revision{1};
    std::deque<Entry> view;
    File file;
    std::wstring filePath;
    bool closed = false;

    int maxViewLine = 200;
    int maxFileNum = 5;
    // With these defaults the view takes level 2 and up, which leaves out VERBOSE, the file takes
    // ERROR alone, and standard error gets nothing.
    int viewLogLevel = 2;
    int fileLogLevel = 4;
    int debuggerLogLevel = 0;

    static bool admits(int threshold, const Log::Type& type) { return threshold > 0 && type.level >= threshold; }

    void write(const Log::Type& type, const char* place, const char* text);
    void addToView(const Log::Type& type, const std::string& line);
    void writeFile(const std::string& line);
    void deleteOldFiles();
};

void LogService::State::write(const Log::Type& type, const char* place, const char* text)
{
    // A line logged from inside the sink (an error built while writing the
    // file) would wait for this thread's own lock: it is dropped.
    if (owner.load(std::memory_order_acquire) == std::this_thread::get_id())
        return;
    std::lock_guard lock(mutex);
    if (closed)
        return;
    // Stored only with the mutex held, so a thread can find its own id here only if it is already
    // inside write. Other threads see a different id and wait for the mutex.
    owner.store(std::this_thread::get_id(), std::memory_order_release);
    try {
        std::string line = Log::formatLine(type, place ? place : "", text ? text : "");
        if (admits(debuggerLogLevel, type)) {
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fflush(stderr);
        }
        if (admits(viewLogLevel, type))
            addToView(type, line);
        // The file comes last, so an exception from it still leaves the line in the other two
        // destinations.
        if (admits(fileLogLevel, type))
            writeFile(line);
    } catch (const std::exception&) {
        // Nothing in the sink reaches the caller; an unopened file is tried
        // again with the next line that goes there.
    }
    // Also reached after a caught exception; if the id stayed, every later line from this thread
    // would be dropped.
    owner.store(std::thread::id(), std::memory_order_release);
}

void LogService::State::addToView(const Log::Type& type, const std::string& line)
{
    size_t start = 0;
    while (start < line.size()) {
        // The explicit length 3 keeps the NUL in the set, as a view built from the bare literal
        // would end before it. For "a\r\nb\n" the loop adds "a", skips the empty piece between \r
        // and \n, and adds "b", raising the revision by 2.
        size_t end = line.find_first_of(std::string_view("\r\n\0", 3), start);
        if (end == std::string::npos)
            end = line.size();
        if (end > start) {
            view.push_front({&type, line.substr(start, end - start)});
            revision.fetch_add(1, std::memory_order_acq_rel);
        }
        start = end + 1;
    }
    // The clamp turns a negative limit into 0; cast directly, it would become a huge size and
    // nothing would be removed.
    while (view.size() > static_cast<size_t>(std::max(maxViewLine, 0)))
        view.pop_back();
}

void LogService::State::writeFile(const std::string& line)
{
    if (!file.isOpen()) {
        std::wstring path = FileName::makeDateTimeName(L"%Log%/", L"plomer2", L"log");
        file.open(path, File::ModeWriteShared);
        // Set only once open has returned, and before the clean-up, which uses it to recognise the
        // current file.
        filePath = path;
        deleteOldFiles();
    }
    file.write(line.data(), line.size());
}

void LogService::State::deleteOldFiles()
{
    // The names carry the time they were made, so the order of names is
    // the order of age, whatever order the folder lists them in.
    std::vector<File::FileEntry> files = File::findFilesByPattern(L"%Log%/*.log");
    // These pointers refer into files, which must therefore outlive the loop.
    std::vector<const File::FileEntry*> sorted = File::sortFileList(files);
    // The file of this run always stays, counted among the kept ones.
    size_t keep = static_cast<size_t>(std::max(maxFileNum, 1));
    // With maxFileNum 5 and eight files including this run's, the count starts at 1, the first
    // four others met going backwards stay, and three are deleted.
    size_t kept = 1;
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        if ((*it)->path == filePath)
            continue;
        if (kept < keep) {
            ++kept;
            continue;
        }
        File::deleteFile((*it)->path);
    }
}

// The parameters take pointers into the state, so state_ has to be declared before them in the
// class.
LogService::LogService()
    : state_(std::make_shared<State>()),
      maxViewLineParameter_(section_, "MaxViewLine", &state_->maxViewLine, 200),
      maxFileNumParameter_(section_, "MaxFileNum", &state_->maxFileNum, 5),
      viewLogLevelParameter_(section_, "ViewLogLevel", &state_->viewLogLevel, 2),
      fileLogLevelParameter_(section_, "FileLogLevel", &state_->fileLogLevel, 4),
      debuggerLogLevelParameter_(section_, "DebuggerLogLevel", &state_->debuggerLogLevel, 0),
      binding_(section_, GlobalSetting::get())
{
    section_.load(binding_.file());
    // The sink captures this pointer and not the service, whose lifetime it may exceed.
    std::shared_ptr<State> state = state_;
    Log::setSink([state](const Log::Type& type, const char* place, const char* text) {
        state->write(type, place, text);
    });
}

LogService::~LogService()
{
    Log::resetSink();
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    try {
        // An exception leaving a destructor would end the process, so a failed close is swallowed.
        state_->file.close();
    } catch (const std::exception&) {
    }
    state_->view.clear();
}

uint32_t LogService::getRevision() const
{
    return state_->revision.load(std::memory_order_acquire);
}

void LogService::clearView()
{
    std::lock_guard lock(state_->mutex);
    state_->view.clear();
}

// The mutex is not recursive: a caller holding it must not log or call clearView, copyView or
// getFilePath, as each would wait for it forever.
std::mutex& LogService::getMutex() const
{
    return state_->mutex;
}

const std::deque<LogService::Entry>& LogService::getView() const
{
    return state_->view;
}

int& LogService::maxViewLine()
{
    return state_->maxViewLine;
}

// Read only just after a log file is opened, so a later change removes no files until the next
// opening.
int& LogService::maxFileNum()
{
    return state_->maxFileNum;
}

int& LogService::viewLogLevel()
{
    return state_->viewLogLevel;
}

int& LogService::fileLogLevel()
{
    return state_->fileLogLevel;
}

int& LogService::debuggerLogLevel()
{
    return state_->debuggerLogLevel;
}

std::vector<LogService::Entry> LogService::copyView(size_t count) const
{
    std::lock_guard lock(state_->mutex);
    size_t n = std::min(count, state_->view.size());
    return std::vector<Entry>(state_->view.begin(), state_->view.begin() + static_cast<std::ptrdiff_t>(n));
}

std::wstring LogService::getFilePath() const
{
    std::lock_guard lock(state_->mutex);
    return state_->filePath;
}

} // namespace System
