#pragma once

#include "system/Config.h"
#include "system/FileName.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace Plugin {

class InputFile;

// One media reader: a built-in reader, an input plug-in DLL or a reader
// that a general plug-in registered. Each keeps the settings section
// "Input." + name in the global settings file with its priority (smaller
// wins an extension) and its own extension list.
class InputPlugin {
public:
    static constexpr uint32_t FlagVideo = 1;
    static constexpr uint32_t FlagAudio = 2;
    static constexpr uint32_t FlagConfig = 4;
    static constexpr uint32_t FlagImage = 8;

    // `filter`: pairs of description and pattern list, each ended by a NUL,
    // the whole ended by one more NUL.
    InputPlugin(std::wstring name, std::wstring filter, uint32_t flags, std::wstring information = {});
    // Saves the settings section.
    virtual ~InputPlugin();
    InputPlugin(const InputPlugin&) = delete;
    InputPlugin& operator=(const InputPlugin&) = delete;

    // Empty when this reader cannot read the file.
    virtual std::shared_ptr<InputFile> open(const std::wstring& path, uint32_t track) = 0;
    virtual void showSetting(uintptr_t ownerWindow);

    // "ext" split at "," as written, or the filter's extensions.
    std::vector<std::wstring> getExtList() const;
    // The filter's own list (or nothing) stores the empty value, so that
    // the reader follows its filter again.
    void setExtList(const std::wstring& text);
    // Called once right after creation: the default priority, the section
    // name, and the section loaded.
    void setup(int defaultPriority);

    std::wstring name;
    std::wstring filter;
    std::wstring information;
    uint32_t flags = 0;
    std::string sectionName;
    int priority = 0;
    std::wstring ext;

protected:
    // A new `File` opened on `path` with its variables expanded; empty when
    // it is not such a file or reading it threw (already logged where it
    // was thrown), so that the next reader may try it.
    template <class File>
    static std::shared_ptr<InputFile> openAs(const std::wstring& path)
    {
        auto file = std::make_shared<File>();
        try {
            if (file->openFile(System::FileName::makeExpandedPath(path)))
                return file;
        } catch (const std::exception&) {
        }
        return {};
    }

private:
    std::unique_ptr<System::Config::Section> section_;
    std::unique_ptr<System::Config::Int> priorityParameter_;
    std::unique_ptr<System::Config::String> extParameter_;
    // Saves the section when the reader goes; none without a settings file.
    std::unique_ptr<System::Config::SectionBinding> binding_;
};

} // namespace Plugin
