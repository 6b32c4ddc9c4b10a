#include "platform/process/ProcessIdentity.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <unistd.h>

namespace Platform::Process {

namespace {

// The fields of /proc/<id>/stat that matter here, counted from the state,
// the first field after the command name.
constexpr int startTimeField = 19;
// States of a process that has ended: a zombie, or one being removed.
constexpr std::string_view endedStates = "ZXx";
// A boot id is a UUID of 36 characters; room for any longer form.
constexpr size_t maximumBootLength = 64;
// A stat line is far shorter: some fifty numbers and a command name of
// at most 16 bytes.
constexpr size_t statBytes = 4096;

// The first line of a small file of /proc; empty when it cannot be read.
std::string readFirstLine(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (!file)
        return {};
    char buffer[statBytes] = {};
    const bool read = std::fgets(buffer, sizeof buffer, file) != nullptr;
    std::fclose(file);
    if (!read)
        return {};
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

bool isBootText(std::string_view text)
{
    return !text.empty() && text.size() <= maximumBootLength &&
           std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-'; });
}

std::string bootId()
{
    const std::string boot = readFirstLine("/proc/sys/kernel/random/boot_id");
    return isBootText(boot) ? boot : std::string();
}

template <typename T>
bool parseNumber(std::string_view text, T& value)
{
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return false;
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && at == text.data() + text.size();
}

struct ProcessState {
    char state = 0;
    uint64_t startTicks = 0;
};

// What /proc/<id>/stat says of a process; none when there is no such one.
std::optional<ProcessState> readState(int64_t id)
{
    const std::string line = readFirstLine("/proc/" + std::to_string(id) + "/stat");
    // The command name in parentheses may hold spaces and parentheses of
    // its own: the fields begin after the last ")".
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::string_view rest = std::string_view(line).substr(close + 1);
    ProcessState state;
    for (int field = 0; field <= startTimeField; ++field) {
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        const size_t end = std::min(rest.find(' '), rest.size());
        const std::string_view value = rest.substr(0, end);
        rest.remove_prefix(end);
        if (value.empty())
            return std::nullopt;
        if (field == 0)
            state.state = value.front();
        if (field == startTimeField && !parseNumber(value, state.startTicks))
            return std::nullopt;
    }
    return state;
}

} // namespace

std::string ProcessIdentity::text() const
{
    return std::to_string(id) + "." + std::to_string(startTicks) + "." + boot;
}

std::optional<ProcessIdentity> ProcessIdentity::parse(std::string_view text)
{
    const size_t first = text.find('.');
    const size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    ProcessIdentity identity;
    const std::string_view boot = text.substr(second + 1);
    if (!parseNumber(text.substr(0, first), identity.id) || identity.id <= 0 ||
        !parseNumber(text.substr(first + 1, second - first - 1), identity.startTicks) ||
        (!boot.empty() && !isBootText(boot)))
        return std::nullopt;
    identity.boot = std::string(boot);
    return identity;
}

ProcessIdentity currentProcess()
{
    ProcessIdentity identity;
    identity.id = ::getpid();
    if (const std::optional<ProcessState> state = readState(identity.id))
        identity.startTicks = state->startTicks;
    identity.boot = bootId();
    return identity;
}

std::optional<ProcessIdentity> runningProcess(int64_t id)
{
    if (id <= 0)
        return std::nullopt;
    const std::optional<ProcessState> state = readState(id);
    if (!state || endedStates.find(state->state) != std::string_view::npos)
        return std::nullopt;
    return ProcessIdentity{id, state->startTicks, bootId()};
}

bool isProcessRunning(const ProcessIdentity& identity)
{
    return runningProcess(identity.id) == identity;
}

} // namespace Platform::Process
