#pragma once

#include "plugin/InputFile.h"
#include "plugin/InputFileSourceBridge.h"
#include "plugin/InputPlugin.h"
#include "system/Config.h"
#include "system/LruCache.h"

#include <map>
#include <memory>
#include <optional>
#include <condition_variable>
#include <mutex>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

struct INPUT_PLUGIN_TABLE;

namespace Plugin {

class ModuleService;

// The one door through which media files are opened: the readers, the
// extension maps that choose among them by priority, and a small cache of
// open movie and sound files. A counted singleton
// (System::Singleton<Plugin::InputService>).
class InputService {
public:
    static constexpr int TypeVideo = 1;
    static constexpr int TypeAudio = 2;
    static constexpr uint32_t MaxTrack = 50;

    using ReaderList = std::vector<std::shared_ptr<InputPlugin>>;
    using ExtensionMap = std::map<std::wstring, ReaderList>;
    // Makes a reader from an input plug-in DLL's path; empty means there is
    // no such reader kind in this build.
    using DllReaderFactory = std::shared_ptr<InputPlugin> (*)(const std::wstring& path);

    // Registers the built-in readers, then the trusted "%Plugin%/*.pli2"
    // DLLs, and builds the extension maps.
    InputService();
    // Closes every cached file before its reader goes.
    ~InputService();
    InputService(const InputService&) = delete;
    InputService& operator=(const InputService&) = delete;

    static InputService* instance();

    // The readers made from input plug-in DLLs: external input plug-ins
    // unless another factory is installed before the service is made; null
    // restores the default.
    static void setDllReaderFactory(DllReaderFactory factory);

    // Appends a reader with the next default priority; a reader that failed
    // to come up is reported and not added.
    void registerPlugin(std::shared_ptr<InputPlugin> reader);
    void registerPlugin(const std::wstring& dllPath);
    // A table a general plug-in registered; the extension maps follow.
    void registerPlugin(const INPUT_PLUGIN_TABLE* table);

    void updateExtTypeList();

    // Empty on any failure (already logged), and when the file is not of
    // the kind asked for (not logged: no failure). Any thread; a file is
    // opened once even when several threads ask for it together.
    std::shared_ptr<InputFile> getInputFile(const std::wstring& path, int type);
    // As a movie or image, else as a sound.
    std::shared_ptr<InputFile> getMediaFile(const std::wstring& path);
    // Without the cache; throws on failure, and when the file is not of
    // the kind asked for.
    std::shared_ptr<InputFile> openFile(const std::wstring& path, int type);
    void closeAllFiles();
    // The cache limit ("FileHandleMax"), applied at once.
    void setFileHandleMax(int count);

    static std::wstring MakeMultiTrackFileName(const std::wstring& path, uint32_t track);

    const ReaderList& readers() const { return readers_; }
    const ExtensionMap& videoMap() const { return videoMap_; }
    const ExtensionMap& audioMap() const { return audioMap_; }
    const ExtensionMap& imageMap() const { return imageMap_; }
    const std::wstring& videoFilter() const { return videoFilter_; }
    const std::wstring& audioFilter() const { return audioFilter_; }
    const std::wstring& imageFilter() const { return imageFilter_; }
    int fileHandleMax() const { return fileHandleMax_; }
    size_t cachedFileCount();
    bool isCached(const std::wstring& path);
    // The service as the media inputs see it.
    InputFileSourceBridge& fileSource() { return *fileSource_; }

    // Forgets the files that failed to open and the problems the user was
    // told of: the next request opens, logs and tells again (a project
    // loaded, the caches discarded).
    void forgetFailedOpens();

private:
    void addReader(std::shared_ptr<InputPlugin> reader);

    // Whether a reader of the kind `type` serves the extension of the file
    // name `name`, or only readers of another kind, or none.
    enum class Served { AsAsked, AsAnotherKind, Not };
    Served servedAs(const std::wstring& name, int type) const;
    // openFile without its check of the kind: the file as the first reader
    // of its extension that takes it opened it.
    std::shared_ptr<InputFile> openAnyKind(const std::wstring& name, int type);

    // A file whose open failed, as its file system entry was then: while
    // the entry stays so, requests (every frame of a preview) fail at once,
    // without opening or logging again.
    struct FailedOpen {
        int64_t size = -1;      // -1: no such file
        int64_t writeTime = 0;
    };
    static FailedOpen stampOf(const std::wstring& name);
    bool isKnownFailure(const std::wstring& name, int type);
    void rememberFailure(const std::wstring& name, int type, const std::string& error);
    // Tells the user once per file and problem until forgotten; false when
    // already told.
    bool tellOnce(const std::wstring& path, const std::wstring& text);
    void reportPartlyRead(const std::wstring& name, const InputFile& file);

    System::Config::Section section_{"Input"};
    int fileHandleMax_ = 20;
    System::Config::Int fileHandleMaxParameter_{section_, "FileHandleMax", &fileHandleMax_, 20};
    std::optional<System::Config::SectionBinding> binding_;
    int registrationCounter_ = 0;
    ReaderList readers_;
    ExtensionMap videoMap_;
    ExtensionMap audioMap_;
    ExtensionMap imageMap_;
    std::wstring videoFilter_;
    std::wstring audioFilter_;
    std::wstring imageFilter_;
    // A file being opened: later askers for the same path wait for it
    // instead of opening it a second time.
    struct PendingOpen {
        bool done = false;
        std::shared_ptr<InputFile> file; // empty when the open failed
    };

    // Guards cache_ and opening_ only: files are opened with it released,
    // so that a slow open does not stall the readers of other files.
    std::mutex cacheMutex_;
    std::condition_variable openFinished_;
    System::LruCache<std::wstring, std::shared_ptr<InputFile>> cache_{20};
    std::unordered_map<std::wstring, std::shared_ptr<PendingOpen>> opening_;
    // Guarded by cacheMutex_ too: failed opens by name and type, and the
    // problems already told to the user (path and text).
    std::map<std::pair<std::wstring, int>, FailedOpen> failedOpens_;
    std::set<std::pair<std::wstring, std::wstring>> told_;
    // Made once the readers exist, gone before they go.
    std::unique_ptr<InputFileSourceBridge> fileSource_;
};

} // namespace Plugin
