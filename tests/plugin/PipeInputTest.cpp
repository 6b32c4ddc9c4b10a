// A media file that is a named pipe (or any file whose open waits: a
// device, a socket) is refused by every reader at once: opening a pipe for
// reading waits for a writer that never comes, and the render worker asking
// would wait with it for good.
#include "media/ImageService.h"
#include "media/ModelBuffer.h"
#include "media/SvgDocument.h"
#include "plugin/AviFileReader.h"
#include "plugin/ImageFileReader.h"
#include "plugin/InputService.h"
#include "plugin/WaveFileReader.h"
#include "plugin/WindowsImageReader.h"
#include "support/ErrorText.h"
#include "support/Pipe.h"
#include "support/TempDir.h"
#include "system/Singleton.h"
#include "system/Strings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The reader of "*.pp1" files a plug-in would be: it would open the path
// itself and wait.
class PluginLikeReader : public Plugin::InputPlugin {
public:
    PluginLikeReader() : InputPlugin(L"Pipe Reader", L"Pipe (*.pp1)\0*.pp1\0"s, FlagVideo | FlagAudio) {}
    std::shared_ptr<Plugin::InputFile> open(const std::wstring&, uint32_t) override
    {
        ++opens;
        return {};
    }
    int opens = 0;
};

class PipeInput : public ::testing::Test {
protected:
    std::wstring makePipe(const char* name)
    {
        ::Test::makePipe(dir / name);
        return System::fromUtf8((dir / name).string());
    }

    ::Test::TempDir dir;
    System::Singleton<Media::ImageService> images;
};

} // namespace

TEST_F(PipeInput, EveryReaderRefusesAPipeWithoutWaiting)
{
    struct Case {
        const char* name;
        std::function<bool(const std::wstring&)> opens; // true: something was read
    } cases[] = {
        {"movie.avi", [](const std::wstring& path) { return Plugin::AviFileReader().open(path, 0) != nullptr; }},
        {"sound.wav", [](const std::wstring& path) { return Plugin::WaveFileReader().open(path, 0) != nullptr; }},
        {"still.bmp", [](const std::wstring& path) { return Plugin::ImageFileReader().open(path, 0) != nullptr; }},
        {"still.tga", [](const std::wstring& path) { return Plugin::ImageFileReader().open(path, 0) != nullptr; }},
        {"photo.png",
         [](const std::wstring& path) { return Plugin::WindowsImageReader().open(path, 0) != nullptr; }},
        {"photo.jpg", [](const std::wstring& path) { return Media::ImageService::Get().loadFromFile(path) != nullptr; }},
        {"figure.svg",
         [](const std::wstring& path) {
             Media::SvgDocument document(path);
             return true;
         }},
        {"model.obj", [](const std::wstring& path) { return Media::ModelBuffer::loadFromFile(path, false) != nullptr; }},
    };
    for (const Case& c : cases) {
        const std::wstring path = makePipe(c.name);
        bool read = false;
        ::Test::expectNoWaitAt(
            dir / c.name,
            [&] {
                try {
                    read = c.opens(path);
                } catch (const std::exception&) {
                    // Refused with an error: what a pipe should get.
                }
            },
            c.name);
        EXPECT_FALSE(read) << c.name;
    }
}

TEST_F(PipeInput, TheInputServiceRefusesAPipeBeforeAnyReaderSeesIt)
{
    Plugin::InputService service;
    auto plugin = std::make_shared<PluginLikeReader>();
    service.registerPlugin(plugin);
    service.updateExtTypeList();
    for (const char* name : {"movie.avi", "clip.pp1"}) {
        const std::wstring path = makePipe(name);
        ::Test::expectNoWaitAt(
            dir / name,
            [&] {
                EXPECT_EQ(service.getInputFile(path, Plugin::InputService::TypeVideo), nullptr) << name;
                EXPECT_EQ(service.getMediaFile(path), nullptr) << name;
                const std::string text = ::Test::errorText([&] { service.openFile(path, Plugin::InputService::TypeAudio); });
                EXPECT_EQ(text.rfind("not a regular file.\n\n[Note]\n" + System::toUtf8(path), 0), 0u) << text;
            },
            name);
    }
    // The plug-in never had the path to open.
    EXPECT_EQ(plugin->opens, 0);
}
