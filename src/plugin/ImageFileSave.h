#pragma once

#include "platform/gpu/Types.h"
#include "plugin/OutputFile.h"
#include "plugin/OutputPlugin.h"
#include "system/Config.h"

#include <functional>
#include <memory>
#include <string>

namespace Plugin {

class OutputService;

// DXGI formats the still image writers read frames back in.
constexpr uint32_t ImageFormatBGRA = Platform::Gpu::Format::B8G8R8A8_UNORM;
constexpr uint32_t ImageFormatBGRX = Platform::Gpu::Format::B8G8R8X8_UNORM;

// Writes one read-back frame: PNG with alpha (BGRA) or without (BGRX), or JPEG
// at the quality in percent. Goes through the image service, which never
// leaves a partial file and keeps an earlier one on failure.
void writePngImage(const std::wstring& path, const Media::ImageBuffer& image);
void writeJpgImage(const std::wstring& path, const Media::ImageBuffer& image, int quality);

// The scene's current frame as one still image file, with one integer
// setting of its own: read back in frameFormat and written by writeFrame.
class CurrentFrameSave : public OutputPlugin {
public:
    std::shared_ptr<OutputFile> createOutputFile(OutputService& service) override;
    void bindSettings(const std::string& name) override;

protected:
    // The setting `key` kept in `*value` (a member of the derived class),
    // `defaultValue` when the settings file has none.
    CurrentFrameSave(const char* key, int* value, int defaultValue);
    ~CurrentFrameSave() override;
    // Saves the setting and lets the settings file go; the derived class
    // calls it first in its destructor, while the value still lives.
    void releaseSettings();

    virtual uint32_t frameFormat() const = 0;
    virtual void writeFrame(const std::wstring& path, const Media::ImageBuffer& image) const = 0;

private:
    const char* key_;
    int* value_;
    int defaultValue_;
    std::unique_ptr<System::Config::Section> section_;
    std::unique_ptr<System::Config::Int> parameter_;
    std::unique_ptr<System::Config::SectionBinding> binding_;
};

// The scene's current frame as one PNG file.
class PngFileSave : public CurrentFrameSave {
public:
    PngFileSave();
    ~PngFileSave() override;
    void showSetting(OutputService& service) override;
    std::wstring getSettingText() const override;

    int transparent = 1;

protected:
    uint32_t frameFormat() const override;
    void writeFrame(const std::wstring& path, const Media::ImageBuffer& image) const override;
};

// The scene's current frame as one JPEG file.
class JpgFileSave : public CurrentFrameSave {
public:
    JpgFileSave();
    ~JpgFileSave() override;
    void showSetting(OutputService& service) override;
    std::wstring getSettingText() const override;

    int quality = 90;

protected:
    uint32_t frameFormat() const override;
    void writeFrame(const std::wstring& path, const Media::ImageBuffer& image) const override;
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

// The scene's current frame as one still image: read back in the format
// `format` gives when it saves, then written by `write`.
class CurrentFrameFile : public OutputFile {
public:
    using Writer = std::function<void(const std::wstring& path, const Media::ImageBuffer& image)>;

    CurrentFrameFile(std::wstring path, OutputService& service, std::function<uint32_t()> format, Writer write);
    bool save() override;

private:
    std::function<uint32_t()> format_;
    Writer write_;
};

class SequentialFileSaveFile : public OutputFile {
public:
    enum class Kind { None, Png, Jpg };

    SequentialFileSaveFile(std::wstring path, OutputService& service, const SequentialFileSave& plugin);

    // Fixes the kind, the number width and the names; false (after telling
    // the user) for an unsupported extension, a name that cannot be a file
    // name, or a refused overwrite.
    bool prepare(OutputService& service);
    std::wstring makeFileName(int index) const;
    bool save() override;

    Kind kind = Kind::None;
    std::wstring numberFormat;
    std::wstring prefix;
    std::wstring extension;
    std::wstring currentName;

private:
    const SequentialFileSave& plugin_;
};

} // namespace Plugin
