#pragma once

#include "plugin/OutputFile.h"
#include "plugin/OutputPlugin.h"
#include "system/Config.h"

#include <memory>
#include <string>

namespace Plugin {

class OutputService;

// DXGI formats the still image writers read frames back in.
constexpr uint32_t ImageFormatBGRA = 87;
constexpr uint32_t ImageFormatBGRX = 88;

// Writes one read-back frame: PNG with alpha (87) or without (88), or JPEG
// at the quality in percent. Goes through the image service, which never
// leaves a partial file and keeps an earlier one on failure.
void writePngImage(const std::wstring& path, const Media::ImageBuffer& image);
void writeJpgImage(const std::wstring& path, const Media::ImageBuffer& image, int quality);

// The scene's current frame as one PNG file.
class PngFileSave : public OutputPlugin {
public:
    PngFileSave();
    ~PngFileSave() override;
    std::shared_ptr<OutputFile> createOutputFile(OutputService& service) override;
    void showSetting(OutputService& service) override;
    std::wstring getSettingText() const override;
    void bindSettings(const std::string& name) override;

    int transparent = 1;

private:
    std::unique_ptr<System::Config::Section> section_;
    std::unique_ptr<System::Config::Int> transparentParameter_;
    std::unique_ptr<System::Config::SectionBinding> binding_;
};

// The scene's current frame as one JPEG file.
class JpgFileSave : public OutputPlugin {
public:
    JpgFileSave();
    ~JpgFileSave() override;
    std::shared_ptr<OutputFile> createOutputFile(OutputService& service) override;
    void showSetting(OutputService& service) override;
    std::wstring getSettingText() const override;
    void bindSettings(const std::string& name) override;

    int quality = 90;

private:
    std::unique_ptr<System::Config::Section> section_;
    std::unique_ptr<System::Config::Int> qualityParameter_;
    std::unique_ptr<System::Config::SectionBinding> binding_;
};

// Every frame of the export range as numbered PNG or JPEG files.
class SequentialFileSave : public OutputPlugin {
public:
    SequentialFileSave();
    ~SequentialFileSave() override;
    std::shared_ptr<OutputFile> createOutputFile(OutputService& service) override;
    void showSetting(OutputService& service) override;
    std::wstring getSettingText() const override;
    void bindSettings(const std::string& name) override;

    int transparent = 1;
    int quality = 90;

private:
    std::unique_ptr<System::Config::Section> section_;
    std::unique_ptr<System::Config::Int> transparentParameter_;
    std::unique_ptr<System::Config::Int> qualityParameter_;
    std::unique_ptr<System::Config::SectionBinding> binding_;
};

class PngFileSaveFile : public OutputFile {
public:
    PngFileSaveFile(std::wstring path, OutputService& service, const PngFileSave& plugin);
    bool save() override;

private:
    const PngFileSave& plugin_;
};

class JpgFileSaveFile : public OutputFile {
public:
    JpgFileSaveFile(std::wstring path, OutputService& service, const JpgFileSave& plugin);
    bool save() override;

private:
    const JpgFileSave& plugin_;
};

class SequentialFileSaveFile : public OutputFile {
public:
    static constexpr int KindPng = 1;
    static constexpr int KindJpg = 2;

    SequentialFileSaveFile(std::wstring path, OutputService& service, const SequentialFileSave& plugin);

    // Fixes the kind, the number width and the names; false (after telling
    // the user) for an unsupported extension, a name that cannot be a file
    // name, or a refused overwrite.
    bool prepare(OutputService& service);
    std::wstring makeFileName(int index) const;
    bool save() override;

    int kind = 0;
    std::wstring numberFormat;
    std::wstring prefix;
    std::wstring extension;
    std::wstring currentName;

private:
    const SequentialFileSave& plugin_;
};

} // namespace Plugin
