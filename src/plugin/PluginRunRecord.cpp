#include "plugin/PluginRunRecord.h"

#include "platform/file/FileSystem.h"
#include "platform/process/Recovery.h"
#include "system/File.h"
#include "system/Strings.h"

#include <algorithm>
#include <charconv>

namespace Plugin {

namespace {

constexpr std::string_view unexplainedItem = "unexplained=";
constexpr std::string_view earlierItem = "earlier=";
constexpr std::string_view loadedItem = "loaded=";

bool startsWith(std::string_view line, std::string_view item)
{
    return line.substr(0, item.size()) == item;
}

} // namespace

PluginRunRecord::PluginRunRecord(std::wstring path) : path_(std::move(path)) {}

PluginRunRecord::~PluginRunRecord() = default;

PluginRunRecord::Previous PluginRunRecord::readPrevious(bool (*isSafeKey)(const std::wstring& key)) const
{
    Previous previous;
    // Something else under the record's name (a pipe a reader would wait
    // at, a file of any size) still says that the run did not end by the
    // program's exit, with nothing read of it.
    const Platform::File::Status status = Platform::File::status(System::toUtf8(path_));
    if (!status.exists)
        return previous;
    previous.found = true;
    std::string text;
    if (!status.regular || status.size > maximumBytes || !System::File::loadBytes(path_, text))
        return previous;
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (startsWith(line, unexplainedItem)) {
            const std::string_view number = line.substr(unexplainedItem.size());
            int count = 0;
            const auto [at, error] = std::from_chars(number.data(), number.data() + number.size(), count);
            if (error == std::errc() && at == number.data() + number.size() && count >= 0 && count <= maximumCount)
                previous.unexplainedBefore = count;
            continue;
        }
        const bool earlier = startsWith(line, earlierItem);
        if (!earlier && !startsWith(line, loadedItem))
            continue;
        const std::wstring key = System::fromUtf8(std::string(line.substr(earlier ? earlierItem.size() : loadedItem.size())));
        if (!isSafeKey(key))
            continue;
        std::vector<std::wstring>& keys = earlier ? previous.earlier : previous.loaded;
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    }
    return previous;
}

void PluginRunRecord::begin(int unexplained, const std::vector<std::wstring>& earlier)
{
    begun_ = true;
    std::string text = std::string(unexplainedItem) + std::to_string(std::clamp(unexplained, 0, maximumCount)) + "\n";
    for (const std::wstring& key : earlier)
        text += std::string(earlierItem) + System::toUtf8(key) + "\n";
    try {
        // Replaced whole: an end of the process while it is written leaves
        // the earlier run's record, never a part of this one.
        {
            System::File whole;
            whole.open(path_, System::File::ModeWrite);
            whole.write(text.data(), text.size());
            whole.close();
        }
        auto file = std::make_unique<System::File>();
        file->open(path_, System::File::ModeWriteKeep);
        file->seek(file->getSize());
        file_ = std::move(file);
        // An end the crash handlers see has its cause reported (and a
        // plug-in's named): it leaves no record behind.
        Platform::Process::setSeenEndRecord(System::toUtf8(path_));
    } catch (const std::exception&) {
        // Logged when raised; this run goes unrecorded, as a run that ends
        // normally.
    }
}

void PluginRunRecord::addLoaded(const std::wstring& key)
{
    appendLine(std::string(loadedItem) + System::toUtf8(key) + "\n");
}

void PluginRunRecord::appendLine(const std::string& line)
{
    if (!file_)
        return;
    try {
        file_->write(line.data(), line.size());
    } catch (const std::exception&) {
        // Logged when raised; the plug-in still runs, only unrecorded.
    }
}

void PluginRunRecord::end()
{
    if (!begun_)
        return;
    begun_ = false;
    Platform::Process::setSeenEndRecord({});
    if (file_) {
        try {
            file_->close();
        } catch (const std::exception&) {
            // Logged when raised; the record goes below in any case.
        }
        file_.reset();
    }
    System::File::deleteFile(path_);
}

} // namespace Plugin
