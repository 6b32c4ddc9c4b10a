#include "fuzz/PluginTableHarness.h"
#include "fuzz/HarnessSupport.h"

#include "plomer2/filter.h"
#include "plomer2/input.h"
#include "effect/EffectItem.h"
#include "plugin/ExternalInputPlugin.h"
#include "plugin/FilterPlugin.h"
#include "plugin/FilterPluginEffect.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Fuzz {

namespace {

// The memory a plug-in keeps for its tables: texts and records stay where
// they are while the host uses them (a deque never moves its elements).
struct PluginMemory {
    std::deque<std::wstring> texts;
    std::deque<std::vector<uint8_t>> blocks;

    // The text's characters, or null when the input asks for a null pointer.
    const wchar_t* text(ByteSource& in)
    {
        std::wstring value;
        const bool present = in.text(value);
        texts.push_back(std::move(value));
        return present ? texts.back().c_str() : nullptr;
    }

    // A file-dialog filter list: pairs of texts, each NUL-ended, ended by
    // one more NUL; null when the input asks for it.
    const wchar_t* filterList(ByteSource& in)
    {
        const uint8_t count = in.take<uint8_t>();
        if (count & 0x80)
            return nullptr;
        std::wstring list;
        for (uint8_t i = 0; i < (count & 0x07) * 2; ++i) {
            std::wstring part;
            in.text(part);
            list += part;
            list.push_back(L'\0');
        }
        list.push_back(L'\0');
        texts.push_back(std::move(list));
        return texts.back().c_str();
    }

    template <typename T>
    T* record()
    {
        blocks.emplace_back(sizeof(T), 0);
        return reinterpret_cast<T*>(blocks.back().data());
    }

    void* bytes(size_t size, uint8_t pattern)
    {
        blocks.emplace_back(size, pattern);
        return blocks.back().data();
    }
};

// --- a filter plug-in's table ---

constexpr uint8_t ItemKinds = 8;
constexpr uint8_t MaxItems = 24;
constexpr uint8_t MaxOptions = 8;
// Data items are offered up to a little past the largest the host keeps.
constexpr int32_t MaxDataBytes = 4096;

void* filterItem(ByteSource& in, PluginMemory& memory)
{
    static const wchar_t* const kinds[ItemKinds - 1] = {L"track", L"check", L"color", L"select",
                                                         L"file",  L"data",  L"group"};
    const uint8_t kind = in.take<uint8_t>() % ItemKinds;
    const wchar_t* type = kind < ItemKinds - 1 ? kinds[kind] : memory.text(in);
    const wchar_t* name = memory.text(in);
    switch (kind) {
    case 0: {
        auto* track = memory.record<FILTER_ITEM_TRACK>();
        *track = {type, name, in.take<double>(), in.take<double>(), in.take<double>(), in.take<double>()};
        return track;
    }
    case 1: {
        auto* check = memory.record<FILTER_ITEM_CHECK>();
        *check = {type, name, (in.take<uint8_t>() & 1) != 0};
        return check;
    }
    case 2: {
        auto* color = memory.record<FILTER_ITEM_COLOR>();
        *color = {type, name, in.take<int32_t>()};
        return color;
    }
    case 3: {
        auto* select = memory.record<FILTER_ITEM_SELECT>();
        const int32_t value = in.take<int32_t>();
        const uint8_t count = in.take<uint8_t>();
        FILTER_ITEM_SELECT_OPTION* list = nullptr;
        if (!(count & 0x80)) {
            const size_t options = count % (MaxOptions + 1);
            list = static_cast<FILTER_ITEM_SELECT_OPTION*>(
                memory.bytes((options + 1) * sizeof(FILTER_ITEM_SELECT_OPTION), 0));
            for (size_t i = 0; i < options; ++i) {
                std::wstring optionName;
                in.text(optionName);
                memory.texts.push_back(std::move(optionName));
                list[i] = {memory.texts.back().c_str(), in.take<int32_t>(), 0};
            }
        }
        *select = {type, name, value, 0, list};
        return select;
    }
    case 4: {
        auto* file = memory.record<FILTER_ITEM_FILE>();
        const wchar_t* path = memory.text(in);
        *file = {type, name, path, memory.filterList(in)};
        return file;
    }
    case 5: {
        auto* data = memory.record<FILTER_ITEM_DATA>();
        const int32_t size = in.take<int32_t>();
        const uint8_t pattern = in.take<uint8_t>();
        // The plug-in holds the bytes it declares; a size past what a
        // harness can hold is declared with no bytes behind it.
        void* bytes = (size > 0 && size <= MaxDataBytes && (pattern & 1)) ? memory.bytes(size_t(size), pattern)
                                                                            : nullptr;
        *data = {type, name, bytes, size, 0};
        return data;
    }
    default: {
        // A group, or a kind the host does not know (laid out as a group).
        auto* group = memory.record<FILTER_ITEM_GROUP>();
        *group = {type, name, (in.take<uint8_t>() & 1) != 0};
        return group;
    }
    }
}

void runFilterTable(ByteSource& in)
{
    PluginMemory memory;
    FILTER_PLUGIN_TABLE table{};
    table.flag = in.take<int32_t>();
    table.name = memory.text(in);
    table.label = memory.text(in);
    table.information = memory.text(in);
    const uint8_t count = in.take<uint8_t>();
    std::vector<void*> items;
    for (uint8_t i = 0; i < count % (MaxItems + 1); ++i)
        items.push_back(filterItem(in, memory));
    items.push_back(nullptr);
    table.items = (count & 0x80) ? nullptr : items.data();

    // The host copies the table, builds an effect from it and an instance
    // of that effect, as it does when the plug-in registers it and when a
    // user adds it to an object.
    guarded([&] {
        auto plugin = std::make_shared<Plugin::FilterPlugin>(&table);
        require(plugin->items.size() <= items.size(), "the host reads no item past the table's end");
        guarded([&] {
            Plugin::FilterPluginEffect effect(plugin);
            require(effect.items.size() == plugin->items.size(), "an effect has one item per record");
            std::shared_ptr<Effect::EffectBase> instance = effect.createInstance();
            effect.canAcceptFile(nullptr, L"clip.avi");
        });
    });
}

// --- an input plug-in's table and what its calls hand back ---

// What the fake plug-in answers, read from the input before the host asks.
struct InputAnswers {
    bool opens = false;
    int32_t trackAnswers[4]{};
    int trackCalls = 0;
    bool infoResult = false;
    INPUT_INFO info{};
    BITMAPINFOHEADER video{};
    WAVEFORMATEX audio{};
    int32_t frameOfTime = 0;
    uint8_t pattern = 0;
};

InputAnswers* answers = nullptr;
// The handle the fake plug-in returns for an open file.
int openedFile = 0;

// A frame or a second of sound a plug-in writes into the host's buffer:
// whole when small, its first and last bytes when large (enough for the
// address checker to see a buffer that is too small).
constexpr size_t WholeWriteLimit = size_t(1) << 20;
constexpr size_t EdgeBytes = 4096;
// Frames are read up to this many pixels (the largest the host takes
// would cost gigabytes and seconds per input); every size still reaches
// the host's checks when the file is opened.
constexpr uint64_t MaxReadPixels = uint64_t(1) << 22;

void writeBytes(void* buffer, uint64_t bytes)
{
    if (!buffer || bytes == 0)
        return;
    auto* out = static_cast<uint8_t*>(buffer);
    if (bytes <= WholeWriteLimit) {
        std::memset(out, answers->pattern, size_t(bytes));
        return;
    }
    std::memset(out, answers->pattern, EdgeBytes);
    std::memset(out + bytes - EdgeBytes, answers->pattern, EdgeBytes);
}

INPUT_FILE_HANDLE inputOpen(const wchar_t*) { return answers->opens ? &openedFile : nullptr; }
bool inputClose(INPUT_FILE_HANDLE) { return true; }

bool inputInfo(INPUT_FILE_HANDLE handle, INPUT_INFO* info)
{
    require(handle == &openedFile, "the host asks about the file it opened");
    *info = answers->info;
    return answers->infoResult;
}

// The bytes a frame of the described image takes: rows of whole 32-bit
// words, as a bitmap's rows are stored.
int32_t inputReadVideo(INPUT_FILE_HANDLE, int32_t, void* buffer)
{
    const BITMAPINFOHEADER& header = answers->video;
    const uint64_t rowBytes = (uint64_t(uint32_t(header.biWidth)) * header.biBitCount + 31) / 32 * 4;
    const uint64_t bytes = rowBytes * uint32_t(header.biHeight);
    writeBytes(buffer, bytes);
    return int32_t(bytes);
}

// `length` samples of every channel, each in whole bytes.
int32_t inputReadAudio(INPUT_FILE_HANDLE, int32_t, int32_t length, void* buffer)
{
    if (length <= 0)
        return 0;
    const WAVEFORMATEX& format = answers->audio;
    const uint64_t bytes = uint64_t(length) * format.nChannels * ((format.wBitsPerSample + 7u) / 8u);
    writeBytes(buffer, bytes);
    return length;
}

int32_t inputSetTrack(INPUT_FILE_HANDLE, int32_t, int32_t)
{
    const int call = answers->trackCalls++;
    return call < 4 ? answers->trackAnswers[call] : -1;
}

int32_t inputTimeToFrame(INPUT_FILE_HANDLE, double) { return answers->frameOfTime; }

uint32_t compressionOf(uint8_t choice, uint32_t other)
{
    switch (choice % 6) {
    case 0: return 0;
    case 1: return PLOMER2_FOURCC('Y', 'U', 'Y', '2');
    case 2: return PLOMER2_FOURCC('P', 'A', '6', '4');
    case 3: return PLOMER2_FOURCC('H', 'F', '6', '4');
    case 4: return PLOMER2_FOURCC('Y', 'C', '4', '8');
    default: return other;
    }
}

void runInputTable(ByteSource& in)
{
    PluginMemory memory;
    INPUT_PLUGIN_TABLE table{};
    table.flag = in.take<int32_t>();
    table.name = memory.text(in);
    table.filter = memory.filterList(in);
    table.information = memory.text(in);
    table.func_open = &inputOpen;
    table.func_close = &inputClose;
    table.func_info_get = &inputInfo;
    table.func_read_video = &inputReadVideo;
    table.func_read_audio = &inputReadAudio;
    table.func_set_track = &inputSetTrack;
    table.func_time_to_frame = &inputTimeToFrame;

    InputAnswers given;
    const uint8_t switches = in.take<uint8_t>();
    given.opens = (switches & 1) != 0;
    given.infoResult = (switches & 2) != 0;
    for (int32_t& answer : given.trackAnswers)
        answer = in.take<int32_t>();
    given.info.flag = in.take<int32_t>();
    given.info.rate = in.take<int32_t>();
    given.info.scale = in.take<int32_t>();
    given.info.frame_count = in.take<int32_t>();
    given.info.audio_sample_count = in.take<int32_t>();
    given.video.biSize = sizeof(BITMAPINFOHEADER);
    given.video.biWidth = in.take<int32_t>();
    given.video.biHeight = in.take<int32_t>();
    given.video.biPlanes = 1;
    given.video.biBitCount = in.take<uint16_t>();
    given.video.biCompression = compressionOf(in.take<uint8_t>(), in.take<uint32_t>());
    given.audio.wFormatTag = in.take<uint16_t>();
    given.audio.nChannels = in.take<uint16_t>();
    given.audio.nSamplesPerSec = in.take<uint32_t>();
    given.audio.wBitsPerSample = in.take<uint16_t>();
    given.audio.nBlockAlign = uint16_t(given.audio.nChannels * ((given.audio.wBitsPerSample + 7u) / 8u));
    given.audio.nAvgBytesPerSec = given.audio.nSamplesPerSec * given.audio.nBlockAlign;
    given.info.video_format = (switches & 4) ? nullptr : &given.video;
    given.info.video_format_size = sizeof(BITMAPINFOHEADER);
    given.info.audio_format = (switches & 8) ? nullptr : &given.audio;
    given.info.audio_format_size = sizeof(WAVEFORMATEX);
    given.frameOfTime = in.take<int32_t>();
    given.pattern = in.take<uint8_t>();
    answers = &given;

    // The host takes the table, opens a file through it and reads what the
    // plug-in describes, as the program does for a dropped file.
    guarded([&] {
        Plugin::ExternalInputPlugin plugin(&table);
        guarded([&] {
            if (auto file = plugin.open(L"clip.bin", in.take<uint8_t>())) {
                if (uint64_t(std::max(file->width, 0)) * uint64_t(std::max(file->height, 0)) <= MaxReadPixels)
                    readEverything(*file);
                else if (file->hasAudio())
                    for (int32_t block : {0, 1, -1})
                        guarded([&] { file->readAudio(block); });
                guarded([&] { file->timeToFrame(1.5); });
            }
        });
    });
    answers = nullptr;
}

} // namespace

void runPluginTable(const uint8_t* data, size_t size)
{
    ByteSource in(data, size);
    if (in.take<uint8_t>() & 1)
        runInputTable(in);
    else
        runFilterTable(in);
}

} // namespace Fuzz
