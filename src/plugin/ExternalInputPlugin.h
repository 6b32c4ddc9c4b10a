#pragma once

#include "plomer2/input.h"
#include "plugin/InputFile.h"
#include "plugin/InputPlugin.h"

#include <memory>
#include <mutex>
#include <string>

namespace Plugin {

class PluginModule;

// An input plug-in: a ".pli2" DLL or a table a general plug-in registered.
// Every call into the table goes through the crash guard and, unless the
// table says it copes with overlapping calls, under the plug-in's mutex.
class ExternalInputPlugin : public InputPlugin {
public:
    class ExternalInputFile;

    // Loads the DLL and takes over its table.
    explicit ExternalInputPlugin(const std::wstring& path);
    // Takes over a table registered by a general plug-in.
    explicit ExternalInputPlugin(const INPUT_PLUGIN_TABLE* table);
    ~ExternalInputPlugin() override;

    std::shared_ptr<InputFile> open(const std::wstring& path, uint32_t track) override;
    void showSetting(uintptr_t ownerWindow) override;

    const INPUT_PLUGIN_TABLE& table() const { return table_; }

private:
    friend class ExternalInputFile;
    ExternalInputPlugin();
    void initializeExternalInputPlugin(const INPUT_PLUGIN_TABLE* table, const std::wstring& label);
    // The lock of one call: the plug-in's mutex, or none for plug-ins that
    // take overlapping calls.
    std::unique_lock<std::mutex> lockCall();

    std::unique_ptr<PluginModule> module_;
    INPUT_PLUGIN_TABLE table_{};
    std::mutex mutex_;
};

// One file opened by an input plug-in.
class ExternalInputPlugin::ExternalInputFile : public InputFile {
public:
    explicit ExternalInputFile(ExternalInputPlugin& plugin);
    // Closes the handle; errors are logged, never thrown.
    ~ExternalInputFile() override;

    bool open(const std::wstring& path, uint32_t track);
    std::shared_ptr<Media::ImageBuffer> readVideo(int32_t frame) override;
    std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t block) override;
    int32_t timeToFrame(double seconds) override;

private:
    bool takeVideoFormat(const INPUT_INFO& info);
    bool takeAudioFormat(const INPUT_INFO& info);

    ExternalInputPlugin& plugin_;
    const INPUT_PLUGIN_TABLE& table_;
    INPUT_FILE_HANDLE handle_ = nullptr;
};

} // namespace Plugin
