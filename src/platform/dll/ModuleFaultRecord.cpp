#include "platform/dll/ModuleFaultRecord.h"

#include "platform/dll/FaultGuard.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <execinfo.h>

#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Dll {

namespace {

// Plug-in folders hold a few dozen files; the table never grows while the
// handler may read it, so it has a fixed size.
constexpr int watchedMax = 256;
// Code segments per library: linkers write one or two.
constexpr int rangeMax = 8;
constexpr size_t keyMax = 1024;
constexpr size_t recordPathMax = 4096;
constexpr mode_t recordPermissions = 0644;
// Frames of the ending thread looked at: the plug-in's call to abort() or
// exit() lies within the first few, under the handler's own frames.
constexpr int stackDepth = 64;

struct CodeRange {
    uintptr_t begin = 0;
    uintptr_t end = 0;
};

// Filled in completely before `watchedCount` counts it; afterwards only
// `active` changes. The handler reads nothing else.
struct WatchedModule {
    std::atomic<bool> active{false};
    char key[keyMax] = {};
    size_t keyLength = 0;
    int rangeCount = 0;
    CodeRange ranges[rangeMax];
};

WatchedModule watched[watchedMax];
std::atomic<int> watchedCount{0};
char recordPath[recordPathMax] = {};
std::atomic<bool> recordPathSet{false};
std::atomic<bool> recorded{false};
bool exitWatched = false;
// Watching and forgetting run on ordinary threads.
std::mutex watchMutex;

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

struct ModuleSearch {
    dev_t device = 0;
    ino_t inode = 0;
    WatchedModule* target = nullptr;
    bool found = false;
};

// Takes the executable segments of the module that is the searched file.
int takeCodeRanges(dl_phdr_info* module, size_t, void* data)
{
    auto* search = static_cast<ModuleSearch*>(data);
    struct stat status {};
    if (!module->dlpi_name || !module->dlpi_name[0] || ::stat(module->dlpi_name, &status) != 0 ||
        status.st_dev != search->device || status.st_ino != search->inode)
        return 0;
    WatchedModule& target = *search->target;
    target.rangeCount = 0;
    for (int i = 0; i < module->dlpi_phnum && target.rangeCount < rangeMax; ++i) {
        const ElfW(Phdr)& header = module->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || !(header.p_flags & PF_X))
            continue;
        const uintptr_t begin = module->dlpi_addr + header.p_vaddr;
        target.ranges[target.rangeCount++] = CodeRange{begin, begin + header.p_memsz};
    }
    search->found = target.rangeCount > 0;
    return 1;
}

struct MappedSearch {
    uintptr_t address = 0;
    bool mapped = false;
};

int findMapping(dl_phdr_info* module, size_t, void* data)
{
    auto* search = static_cast<MappedSearch*>(data);
    for (int i = 0; i < module->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = module->dlpi_phdr[i];
        const uintptr_t begin = module->dlpi_addr + header.p_vaddr;
        if (header.p_type == PT_LOAD && search->address >= begin && search->address - begin < header.p_memsz) {
            search->mapped = true;
            return 1;
        }
    }
    return 0;
}

// Run by exit() and quick_exit() on the thread that called them.
void recordExitCaller() { recordModuleOnStack(); }

// The stack walker loads its unwinder the first time it runs, which a
// signal handler must not do: it runs once here, on an ordinary thread.
// Exits are watched from now on.
void prepareStackWalk()
{
    if (exitWatched)
        return;
    exitWatched = true;
    void* frames[1];
    ::backtrace(frames, 1);
    std::atexit(&recordExitCaller);
    std::at_quick_exit(&recordExitCaller);
}

bool writeAll(int handle, const char* bytes, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(handle, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

void setModuleFaultRecord(const std::string& path)
{
    std::lock_guard lock(watchMutex);
    recordPathSet.store(false);
    if (path.empty() || path.size() >= recordPathMax)
        return;
    std::memcpy(recordPath, path.c_str(), path.size() + 1);
    recordPathSet.store(true);
}

bool watchModuleFaults(const std::string& path, const std::string& key)
{
    struct stat status {};
    if (key.empty() || key.size() >= keyMax || ::stat(path.c_str(), &status) != 0)
        return false;
    std::lock_guard lock(watchMutex);
    const int index = watchedCount.load();
    if (index >= watchedMax)
        return false;
    WatchedModule& slot = watched[index];
    ModuleSearch search{status.st_dev, status.st_ino, &slot, false};
    ::dl_iterate_phdr(&takeCodeRanges, &search);
    if (!search.found)
        return false;
    prepareStackWalk();
    std::memcpy(slot.key, key.data(), key.size());
    slot.keyLength = key.size();
    slot.active.store(true);
    watchedCount.store(index + 1);
    // The handlers that see faults outside guards are in place from now on.
    installFaultGuard();
    return true;
}

void forgetUnloadedModules()
{
    std::lock_guard lock(watchMutex);
    const int count = watchedCount.load();
    for (int i = 0; i < count; ++i) {
        WatchedModule& module = watched[i];
        if (!module.active.load())
            continue;
        MappedSearch search{module.ranges[0].begin, false};
        ::dl_iterate_phdr(&findMapping, &search);
        if (!search.mapped)
            module.active.store(false);
    }
}

bool recordModuleFault(const void* address)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    const int count = watchedCount.load();
    for (int i = 0; i < count; ++i) {
        const WatchedModule& module = watched[i];
        if (!module.active.load())
            continue;
        for (int r = 0; r < module.rangeCount; ++r) {
            if (at < module.ranges[r].begin || at >= module.ranges[r].end)
                continue;
            if (!recordPathSet.load() || recorded.exchange(true))
                return true;
            const int handle = ::open(recordPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, recordPermissions);
            if (handle < 0)
                return true;
            if (writeAll(handle, module.key, module.keyLength))
                ::fsync(handle);
            ::close(handle);
            return true;
        }
    }
    return false;
}

bool recordModuleOnStack()
{
    if (watchedCount.load() == 0)
        return false;
    void* frames[stackDepth];
    const int count = ::backtrace(frames, stackDepth);
    for (int i = 0; i < count; ++i) {
        // A return address points after its call, which may be the last
        // byte of the caller's code.
        const auto returnAddress = reinterpret_cast<uintptr_t>(frames[i]);
        if (recordModuleFault(reinterpret_cast<const void*>(returnAddress - 1)))
            return true;
    }
    return false;
}

} // namespace Platform::Dll
