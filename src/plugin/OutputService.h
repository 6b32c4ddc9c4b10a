#pragma once

#include "plugin/OutputFile.h"
#include "plugin/OutputLinks.h"
#include "plugin/OutputPlugin.h"
#include "sync/Timer.h"
#include "worker/WorkerThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct OUTPUT_PLUGIN_TABLE;

namespace Plugin {

class ModuleService;

// The registry of the output plug-ins and the driver of one export at a
// time: the job runs on "OutputFileWorker", pulls its frames and frame
// sounds through the two prefetch caches, and is finished on the main
// thread when its task posts event command 10. A counted singleton
// (System::Singleton<Plugin::OutputService>) made right after the input
// service. An export runs exactly while currentJob() is not empty.
class OutputService {
public:
    OutputService();
    ~OutputService();
    OutputService(const OutputService&) = delete;
    OutputService& operator=(const OutputService&) = delete;

    static OutputService* instance();

    // Appends a plug-in made by `create`, logs it and gives it its
    // registration index; a failure to make it shows an error box naming
    // `className` and registers nothing.
    void registerPlugin(const char* className, const std::function<std::shared_ptr<OutputPlugin>()>& create);
    // The built-in writers, registered in this order: AVI, PNG, JPEG,
    // numbered sequence.
    void registerAviPlugin();
    void registerPngPlugin();
    void registerJpgPlugin();
    void registerSequentialPlugin();
    // The trusted "%Plugin%/*.plo2" DLLs, and a table a general plug-in
    // registered.
    void registerDllPlugins();
    void registerPlugin(const OUTPUT_PLUGIN_TABLE* table);

    // Main thread: starts an export with the plug-in at that list index.
    void outputFile(int index);
    // Main thread, event command 10: finishes the current export.
    void outputFileEnd();
    // Main thread: asks whether to abort and, on OK, sets the abort flag.
    void requestAbort();
    // Main thread, the program's close: the running export stops at its
    // next frame, unasked (the file is left as an aborted export leaves it).
    void abortForClose();
    // Main thread: shows the current job's progress in the status line.
    void showProgress();
    // The status detail for a progress record after `elapsed` ms.
    static std::wstring formatProgress(uint32_t done, uint32_t total, uint64_t elapsed, float& fraction);

    const std::vector<std::shared_ptr<OutputPlugin>>& plugins() const { return plugins_; }
    // Main thread only.
    const std::shared_ptr<OutputFile>& currentJob() const { return currentJob_; }
    // Any thread: whether an export runs (from its start on the main
    // thread until its end there).
    bool isExporting() const { return running_.load(std::memory_order_acquire); }

    VideoPrefetchCache& videoCache() { return *videoCache_; }
    AudioPrefetchCache& audioCache() { return *audioCache_; }
    Worker::WorkerThread& worker() { return *worker_; }

    // Told on the main thread when an export starts (true, before its job
    // runs) and when it has ended (false, once its frames are released),
    // so that the caches above can shrink for its duration. Empty: nobody.
    using ExportStateHook = std::function<void(bool exporting)>;
    void setExportStateHook(ExportStateHook hook) { exportStateHook_ = std::move(hook); }

    void setWindowLink(OutputWindowLink* link) { window_ = link; }
    OutputWindowLink* windowLink() const { return window_; }

    // Milliseconds of a steady clock, for the progress start time.
    static uint64_t tickCount();

private:
    ModuleService* modules_;
    OutputWindowLink* window_ = nullptr;
    int registrationCount_ = 0;
    std::vector<std::shared_ptr<OutputPlugin>> plugins_;
    std::unique_ptr<Worker::WorkerThread> worker_;
    std::shared_ptr<OutputFile> currentJob_;
    std::atomic<bool> running_{false};
    std::unique_ptr<Sync::Timer> timer_;
    bool timerRegistered_ = false;
    std::unique_ptr<VideoPrefetchCache> videoCache_;
    std::unique_ptr<AudioPrefetchCache> audioCache_;
    ExportStateHook exportStateHook_;
};

} // namespace Plugin
