#include "plugin/PluginRunRecord.h"

#include "platform/file/FileSystem.h"
#include "platform/process/Recovery.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/Strings.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace Plugin {

namespace {

constexpr std::string_view unexplainedItem = "unexplained=";
constexpr std::string_view earlierItem = "earlier=";
constexpr std::string_view loadedItem = "loaded=";
constexpr std::string_view temporarySuffix = ".tmp";

bool startsWith(std::string_view line, std::string_view item)
{
    return line.substr(0, item.size()) == item;
}

} // namespace

PluginRunRecord::PluginRunRecord(const std::wstring& basePath, const Platform::Process::ProcessIdentity& process)
    : basePath_(basePath), path_(runFilePath(basePath, process))
{
}

PluginRunRecord::~PluginRunRecord() = default;

std::wstring PluginRunRecord::runFilePath(const std::wstring& basePath,
                                          const Platform::Process::ProcessIdentity& process)
{
    return basePath + L"." + System::fromUtf8(process.text());
}

std::vector<PluginRunRecord::RunFile> PluginRunRecord::endedRunFiles(const std::wstring& basePath)
{
    const std::string base = System::toUtf8(basePath);
    const std::string folder = System::toUtf8(System::FileName::getDirectory(basePath));
    const std::string prefix = System::toUtf8(System::FileName::getFileName(basePath)) + ".";
    std::vector<RunFile> files;
    if (Platform::File::exists(base))
        files.push_back({basePath, {}});
    for (const Platform::File::DirectoryEntry& entry : Platform::File::listDirectory(folder)) {
        if (entry.name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // Only names this program gives; a running process keeps its own.
        const std::string text = entry.name.substr(prefix.size());
        const std::optional<Platform::Process::ProcessIdentity> process =
            Platform::Process::ProcessIdentity::parse(text);
        if (!process || Platform::Process::isProcessRunning(*process))
            continue;
        files.push_back({System::fromUtf8(folder + "/" + entry.name), text});
    }
    return files;
}

int PluginRunRecord::removeEndedTemporaryFiles(const std::wstring& basePath)
{
    const std::string folder = System::toUtf8(System::FileName::getDirectory(basePath));
    // A whole write names its temporary file after the file it replaces:
    // "." + "<name>.<process identity>" + "." + "<pid>-<counter>-<random>"
    // + ".tmp" (Platform::File::temporarySibling).
    const std::string prefix = "." + System::toUtf8(System::FileName::getFileName(basePath)) + ".";
    int removed = 0;
    for (const Platform::File::DirectoryEntry& entry : Platform::File::listDirectory(folder)) {
        const std::string& name = entry.name;
        if (entry.directory || name.size() <= prefix.size() + temporarySuffix.size() ||
            name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - temporarySuffix.size(), temporarySuffix.size(), temporarySuffix) != 0)
            continue;
        const std::string_view body =
            std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - temporarySuffix.size());
        const size_t cut = body.rfind('.');
        if (cut == std::string_view::npos)
            continue;
        const std::optional<Platform::Process::ProcessIdentity> process =
            Platform::Process::ProcessIdentity::parse(body.substr(0, cut));
        // Only names this program gives: the writer is the process the
        // file belongs to.
        const std::string_view writer = body.substr(cut + 1);
        if (!process || writer.substr(0, writer.find('-')) != std::to_string(process->id) ||
            Platform::Process::isProcessRunning(*process))
            continue;
        if (Platform::File::removeUnheldTemporaryFile(folder + "/" + name))
            ++removed;
    }
    return removed;
}

PluginRunRecord::Previous PluginRunRecord::takeEnded(bool (*isSafeKey)(const std::wstring& key),
                                                      const std::set<std::string>& explained)
{
    Previous previous;
    removeEndedTemporaryFiles(basePath_);
    for (const RunFile& ended : endedRunFiles(basePath_)) {
        if (ended.path == path_)
            continue;
        // Something else under a record's name (a pipe a reader would wait
        // at, a file of any size) still says that the run did not end by
        // the program's exit, with nothing read of it.
        const std::string path = System::toUtf8(ended.path);
        const Platform::File::Status status = Platform::File::status(path);
        std::string text;
        const bool readable = status.regular && status.size <= maximumBytes && System::File::loadBytes(ended.path, text);
        // Counted by the start that removes it: two starting at once do not
        // both count it, and one that cannot remove it does not count it at
        // every start.
        int failure = 0;
        if (!Platform::File::remove(path, failure) || explained.contains(ended.process))
            continue;
        int before = 0;
        std::string_view rest = readable ? std::string_view(text) : std::string_view();
        while (!rest.empty()) {
            const size_t end = std::min(rest.find('\n'), rest.size());
            const std::string_view line = rest.substr(0, end);
            rest.remove_prefix(std::min(end + 1, rest.size()));
            if (startsWith(line, unexplainedItem)) {
                const std::string_view number = line.substr(unexplainedItem.size());
                int count = 0;
                const auto [at, error] = std::from_chars(number.data(), number.data() + number.size(), count);
                if (error == std::errc() && at == number.data() + number.size() && count >= 0 &&
                    count <= maximumCount)
                    before = count;
                continue;
            }
            const bool earlier = startsWith(line, earlierItem);
            if (!earlier && !startsWith(line, loadedItem))
                continue;
            const std::wstring key =
                System::fromUtf8(std::string(line.substr(earlier ? earlierItem.size() : loadedItem.size())));
            if (!isSafeKey(key))
                continue;
            std::vector<std::wstring>& keys = earlier ? previous.earlier : previous.loaded;
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(key);
        }
        previous.unexplained = std::min(previous.unexplained + before + 1, maximumCount);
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
        // Written whole: an end of the process while it is written leaves
        // no part of this run's record.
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
