#pragma once

#include "plomer2/output.h"
#include "plugin/OutputFile.h"
#include "plugin/OutputPlugin.h"

#include <memory>
#include <string>

namespace Plugin {

class PluginModule;

// An output plug-in: a ".plo2" DLL or a table a general plug-in
// registered, shown beside the built-in writers.
class ExternalOutputPlugin : public OutputPlugin {
public:
    explicit ExternalOutputPlugin(const std::wstring& path);
    explicit ExternalOutputPlugin(const OUTPUT_PLUGIN_TABLE* table);
    ~ExternalOutputPlugin() override;

    std::shared_ptr<OutputFile> createOutputFile(OutputService& service) override;
    void showSetting(OutputService& service) override;
    std::wstring getSettingText() const override;

    const OUTPUT_PLUGIN_TABLE& table() const { return table_; }

private:
    ExternalOutputPlugin() = default;
    void initializeExternalOutputPlugin(const OUTPUT_PLUGIN_TABLE* table, const std::wstring& label);

    std::unique_ptr<PluginModule> module_;
    OUTPUT_PLUGIN_TABLE table_{};
};

// One export through an output plug-in: func_output runs on
// "OutputFileWorker" and pulls frames and samples through the callbacks,
// which reach the job through the running-job pointer.
class ExternalOutputFile : public OutputFile {
public:
    ExternalOutputFile(std::wstring path, OutputService& service, const ExternalOutputPlugin& plugin);
    ~ExternalOutputFile() override;

    bool save() override;

    // The callbacks' work, also reachable for tests of a running job.
    void* getVideo(int32_t frame, uint32_t format);
    void* getAudio(int32_t start, int32_t length, int32_t* read, int32_t format);

private:
    const ExternalOutputPlugin& plugin_;
};

} // namespace Plugin
