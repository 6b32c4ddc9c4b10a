/*
 * Registers the output plug-ins and runs one export at a time, from the save dialog to the closing
 * message. outputFile gets a job from a plug-in, queues its save() on the worker thread, locks the
 * window's input and starts the progress timer. The job's task posts OutputFileEnd when it is
 * done, and outputFileEnd then waits for the threads, empties the caches, restores the window and
 * reports the result. currentJob_ marks an export in progress for the functions here; the worker
 * shares the job through its own reference, its atomics and the failure text, which is read only
 * after the worker is idle.
 */
#include "plugin/OutputService.h"

#include "edit/DialogText.h"
#include "edit/EditService.h"
#include "plugin/PluginMessages.h"
#include "event/EventService.h"
#include "plugin/AviFileSave.h"
#include "plugin/ExternalOutputPlugin.h"
#include "plugin/ImageFileSave.h"
#include "system/File.h"
#include "system/FileError.h"
#include "system/FileName.h"
#include "plugin/ModuleService.h"
#include "plugin/ScriptError.h"
#include "render/RenderService.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/Strings.h"

#include <chrono>
#include <cwchar>

namespace Plugin {

namespace {

constexpr int ProgressInterval = 500;

// "[-]hh:mm:ss" of a number of seconds.
std::wstring formatHours(double seconds)
{
    // The fraction of a second is cut off and hours are not limited to a day: 3725.9 gives
    // "01:02:05" and -75.9 gives "-00:01:15".
    const bool negative = seconds < 0;
    const long long whole = static_cast<long long>(negative ? -seconds : seconds);
    wchar_t buffer[64];
    System::String::formatBounded(buffer, 64, L"%ls%02lld:%02lld:%02lld", negative ? L"-" : L"", whole / 3600,
                                   (whole / 60) % 60, whole % 60);
    return buffer;
}

// What exports into the folder left behind when their process was killed:
// temporary files as large as the export itself. Files a writer still
// holds (another editor's export, here or on another machine) stay.
void removeStaleTemporaryFiles(const std::wstring& exportPath)
{
    if (exportPath.empty())
        return;
    const int removed = System::File::removeStaleTemporaryFilesBeside(exportPath);
    if (removed > 0)
        System::Log::info("Plugin::OutputService::outputFile", L"removed %d stale temporary files beside [%ls]",
                          removed, exportPath.c_str());
}

} // namespace

OutputService::OutputService() : modules_(ModuleService::instance())
{
    worker_ = std::make_unique<Worker::WorkerThread>("OutputFileWorker", Worker::WorkerThread::scriptStackBytes);
    timer_ = std::make_unique<Sync::Timer>();
    videoCache_ = std::make_unique<VideoPrefetchCache>(0, 1);
    audioCache_ = std::make_unique<AudioPrefetchCache>(0, 1);
    // The order of these calls decides the registration index of each plug-in, which is also the
    // default of its saved "order" setting, so the built-in ones come before those found in the
    // plug-in folder.
    registerAviPlugin();
    registerPngPlugin();
    registerJpgPlugin();
    registerSequentialPlugin();
    registerDllPlugins();
}

void OutputService::registerDllPlugins()
{
    const std::wstring pattern = System::FileName::makeExpandedPath(L"%Plugin%/*.plo2");
    for (const auto& entry : System::File::findFilesByPattern(pattern)) {
        // Code from others is loaded only once the user has trusted it.
        if (modules_)
            modules_->loadPluginFile(entry.path, nullptr, [&] {
                // The callbacks hold `entry` by reference, so they are valid only during this
                // round of the loop. registerPlugin calls its own callback before it returns.
                registerPlugin("Plugin::ExternalOutputPlugin",
                               [&] { return std::make_shared<ExternalOutputPlugin>(entry.path); });
            });
    }
}

void OutputService::registerPlugin(const OUTPUT_PLUGIN_TABLE* table)
{
    registerPlugin("Plugin::ExternalOutputPlugin", [&] { return std::make_shared<ExternalOutputPlugin>(table); });
}

OutputService::~OutputService()
{
    // The caches go first because their loads work on the job. The task on the worker owns a
    // reference of its own, so resetting currentJob_ does not destroy a job whose task still
    // exists. The plug-ins go last, after the worker that ran their jobs.
    audioCache_.reset();
    videoCache_.reset();
    currentJob_.reset();
    worker_.reset();
    timer_.reset();
    plugins_.clear();
}

OutputService* OutputService::instance()
{
    return System::Singleton<OutputService>::instance();
}

uint64_t OutputService::tickCount()
{
    using namespace std::chrono;
    // Milliseconds of a clock that never runs backwards and ignores changes of the system time.
    // Only differences between two values mean anything.
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void OutputService::registerPlugin(const char* className,
                                   const std::function<std::shared_ptr<OutputPlugin>()>& create)
{
    std::shared_ptr<OutputPlugin> plugin;
    // A plug-in that throws a standard exception while being made is reported and left out, and
    // the registration of the others goes on.
    try {
        plugin = create();
    } catch (const std::exception& e) {
        const std::wstring text = pluginFailure(OutputRegisterFailedText, System::fromUtf8(className), e);
        System::Log::error("Plugin::OutputService::registerPlugin", L"%ls", text.c_str());
        if (window_)
            window_->showError(text);
        return;
    }
    if (!plugin)
        return;
    System::Log::info("Plugin::OutputService::registerPlugin", L"register output plugin [%ls]", plugin->name.c_str());
    plugins_.push_back(plugin);
    // The index is counted up only for a plug-in that was really made, so a failed one leaves no
    // gap. The plug-in is in the list before its settings are loaded.
    plugin->setRegistrationIndex(registrationCount_++);
}

void OutputService::registerAviPlugin()
{
    registerPlugin("Plugin::AviFileSave", [] { return std::make_shared<AviFileSave>(); });
}

void OutputService::registerPngPlugin()
{
    registerPlugin("Plugin::PngFileSave", [] { return std::make_shared<PngFileSave>(); });
}

void OutputService::registerJpgPlugin()
{
    registerPlugin("Plugin::JpgFileSave", [] { return std::make_shared<JpgFileSave>(); });
}

void OutputService::registerSequentialPlugin()
{
    registerPlugin("Plugin::SequentialFileSave", [] { return std::make_shared<SequentialFileSave>(); });
}

void OutputService::outputFile(int index)
{
    // `index` is a position in plugins_, not a plug-in's registrationIndex or saved order.
    if (index < 0 || static_cast<size_t>(index) >= plugins_.size())
        throw System::Exception::message("Plugin::OutputService::outputFile", "not found output plugin.");
    // A second export is ignored without a message while one is running.
    if (currentJob_)
        return;
    std::shared_ptr<OutputFile> job = plugins_[size_t(index)]->createOutputFile(*this);
    if (!job)
        return;
    System::Log::info("Plugin::OutputService::outputFile", L"export file start : %ls", job->filePath.c_str());
    if (exportStateHook_)
        exportStateHook_(true);
    // The tally opens before the task is queued, so that script errors of the first frames are
    // counted too. outputFileEnd closes it.
    ScriptErrorTally::open();

    // A false result outside an abort, or an exception, fails the export:
    // its end shows the reason instead of the completion notice.
    worker_->addTask(0, [job] {
        try {
            // The cleanup runs on the worker, where a slow folder does not hold up the main
            // thread. An exception from it is caught below as well and fails the export before
            // save() starts.
            removeStaleTemporaryFiles(job->filePath);
            // After an abort a false result leaves the failure unset, so outputFileEnd treats it
            // as a cancel. An exception marks the job as failed even then.
            if (!job->save() && !job->abort.load(std::memory_order_relaxed))
                job->setFailure(Edit::translateMessageText(ExportIncompleteText));
        } catch (const std::exception& e) {
            // A file error leads with the system's reason (a full disk, no
            // permission, a read-only disk), which a failed open's text
            // alone does not name.
            std::wstring reason = System::fromUtf8(e.what());
            const std::wstring cause = System::FileError::reasonOf(e);
            // The cause is put in front only when the exception's text does not contain it yet, so
            // it is not shown twice.
            if (!cause.empty() && reason.find(cause) == std::wstring::npos)
                reason = cause + L"\n\n" + reason;
            job->setFailure(reason);
        } catch (...) {
            job->setFailure(L"unknown exception.");
        }
        // Success, abort and failure all come through here; without an end, currentJob_ would stay
        // set and outputFile would turn the next export away. The end is posted, not called,
        // because outputFileEnd waits for the worker's tasks and would here be waiting for the
        // very task it runs in.
        if (auto* events = System::Singleton<Event::EventService>::instance())
            events->postCommand(Event::EventCommandType::OutputFileEnd, 0);
    });

    currentJob_ = job;
    running_.store(true, std::memory_order_release);
    job->progress.startTime = tickCount();
    if (window_)
        window_->setInputEnabled(false);
    // Shown once by hand, so that the status line does not stay empty until the timer first fires.
    showProgress();
    timer_->setInterval(ProgressInterval);
    if (window_) {
        window_->addWaitObject(*timer_, [this] { showProgress(); });
        // Remembers that the timer was really handed to a window, since window_ may be set or
        // cleared while the export runs.
        timerRegistered_ = true;
    }
}

std::wstring OutputService::formatProgress(uint32_t done, uint32_t total, uint64_t elapsed, float& fraction)
{
    // A total of 0 means the job has not set its size yet or has nothing to do; the fraction is
    // then 0 instead of a division by zero.
    fraction = total == 0 ? 0.0f : static_cast<float>(done) / static_cast<float>(total);
    wchar_t buffer[256];
    // Remaining time and speed appear only after 15 seconds and 15 units of work, as an earlier
    // estimate would jump about; the second limit also rules out dividing by zero. With 300 of 900
    // done in 20000 ms, 600 * 20000 / (300 * 1000) leaves 40 seconds at 15 fps: "33.33% (300/900)
    // | 残り時間 00:00:40 (15.00fps)".
    if (elapsed >= 15000 && done >= 15) {
        const double remaining = (double(total) - double(done)) * double(elapsed) / (double(done) * 1000.0);
        const double rate = double(done) * 1000.0 / double(elapsed);
        System::String::formatBounded(buffer, 256, L"%3.2f%% (%d/%d) | 残り時間 %ls (%1.2ffps)",
                                       double(fraction) * 100.0, int(done), int(total),
                                       formatHours(remaining).c_str(), rate);
    } else {
        System::String::formatBounded(buffer, 256, L"%3.2f%% (%d/%d)", double(fraction) * 100.0, int(done),
                                       int(total));
    }
    return buffer;
}

void OutputService::showProgress()
{
    if (!currentJob_)
        return;
    const uint64_t now = tickCount();
    const uint64_t start = currentJob_->progress.startTime;
    float fraction = 0;
    // The elapsed time is unsigned, so a start that is not before `now` has to give 0; the plain
    // difference would wrap to a huge value.
    const std::wstring detail =
        formatProgress(currentJob_->progress.done.load(std::memory_order_relaxed),
                       currentJob_->progress.total.load(std::memory_order_relaxed), now > start ? now - start : 0,
                       fraction);
    if (window_)
        window_->setStatus(L"ファイル出力中", detail, fraction);
}

void OutputService::requestAbort()
{
    // Once the abort is set, further close or Escape input does not bring the question up again.
    if (!currentJob_ || currentJob_->abort)
        return;
    const bool confirmed = window_ ? window_->showWarning(L"ファイル出力を中断しますか？", true, false) : true;
    // The job is tested again because the export may have ended while the box was open. Setting
    // the flag only asks: the job's thread has to notice it and return from save() before
    // outputFileEnd cleans up.
    if (confirmed && currentJob_)
        currentJob_->abort.store(true, std::memory_order_relaxed);
}

void OutputService::abortForClose()
{
    // Unlike requestAbort this puts no question to the user. It does not wait for the job either;
    // that remains with outputFileEnd.
    if (currentJob_)
        currentJob_->abort.store(true, std::memory_order_relaxed);
}

void OutputService::outputFileEnd()
{
    // An end that arrives when no export is running, such as a second one, does nothing.
    if (!currentJob_)
        return;
    // The order matters: first the worker, so that save() asks for no more frames, then the render
    // threads, so that nothing they still do reaches the job or the tally. Only then are the
    // caches emptied and the script errors summed up. The idle worker also makes the plain failure
    // fields of the job readable here.
    worker_->waitAllTasks();
    if (auto* render = System::Singleton<Render::RenderService>::instance()) {
        render->video.sectionThread().waitAllTasks();
        render->video.objectThread().waitAllTasks();
        render->audio.sectionThread().waitAllTasks();
    }
    videoCache_->clear();
    audioCache_->clear();
    const ScriptErrorTally::Summary scriptErrors = ScriptErrorTally::close();
    if (exportStateHook_)
        exportStateHook_(false);

    timer_->clear();
    if (timerRegistered_ && window_)
        window_->removeWaitObject(*timer_);
    // Cleared even if the window went away during the export, so that the next export starts with
    // a fresh registration.
    timerRegistered_ = false;
    if (window_) {
        window_->setStatus(L"", L"", 0.0f);
        window_->setInputEnabled(true);
    }

    // The export is over before the user hears of it: the job goes first,
    // and with it whatever its writer still held open, so that the file
    // has its final name when the end is shown, and nothing counts as
    // exporting any more once a box of the end is up (a click on the
    // window then starts no question whether to stop the export).
    std::shared_ptr<OutputFile> job = std::move(currentJob_);
    currentJob_.reset();
    // What the messages below need is copied out, because job.reset() gives up the job together
    // with its strings.
    const std::wstring filePath = job->filePath;
    const bool failed = job->failed();
    const std::wstring failureReason = job->failureReason();
    const bool aborted = job->abort.load(std::memory_order_relaxed);
    const bool notify = job->notify;
    job.reset();
    // Stored with release after the job was let go, so a thread that reads false with acquire also
    // sees the effects of that teardown.
    running_.store(false, std::memory_order_release);

    // Failure is tested before abort: an export that threw while being stopped is reported with
    // its reason, not logged as a cancel.
    if (failed) {
        const std::wstring text =
            L"ファイル出力に失敗しました\n" + filePath + L"\n\n" + failureReason;
        System::Log::error("Plugin::OutputService::outputFileEnd", L"export file failed : %ls : %ls",
                           filePath.c_str(), failureReason.c_str());
        if (window_)
            window_->showOutputFailed(text);
    } else if (aborted) {
        System::Log::info("Plugin::OutputService::outputFileEnd", "export file cancel");
    } else {
        // This warning does not depend on `notify`, which governs only the balloon and the sound.
        if (scriptErrors.frames > 0) {
            // The file is whole, but those frames lack what their scripts
            // would have drawn: said now, not only in the log.
            const std::wstring text = System::String::format(
                L"ファイル出力は終了しましたが、スクリプトのエラーがあったフレームがあります\n%ls\n\n"
                L"エラーのあったフレーム数: %zu\n最初のエラー: %ls",
                filePath.c_str(), scriptErrors.frames, System::fromUtf8(scriptErrors.first).c_str());
            System::Log::warn("Plugin::OutputService::outputFileEnd", L"%ls", text.c_str());
            if (window_)
                window_->showWarning(text, false, false);
        }
        if (notify) {
            if (window_)
                window_->showOutputCompleted();
            auto* edit = Edit::EditService::instance();
            const std::wstring sound = edit ? edit->settings.outputCompleteSoundFile : std::wstring();
            if (!sound.empty()) {
                // A sound that cannot be played is only logged, since the file itself is complete.
                // The throw brings a false result to the same handler as an exception from the
                // window link.
                try {
                    if (window_ && !window_->playSound(sound))
                        throw System::Exception::message("Plugin::OutputService::outputFileEnd",
                                                         "PlaySound failed.");
                } catch (const std::exception& e) {
                    System::Log::error("Plugin::OutputService::outputFileEnd", "%s", e.what());
                }
            }
        }
        System::Log::info("Plugin::OutputService::outputFileEnd", "export file complete");
    }
}

} // namespace Plugin
