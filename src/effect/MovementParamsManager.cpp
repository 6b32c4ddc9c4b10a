/*
 * Loads the time-control presets into a map by key and hands them out sorted. For each file the
 * path is expanded, the lines are split into entries, and every entry gets a key and its parsed
 * numbers before it is inserted. The installed file is registered first, so when a user file
 * repeats a key the installed entry stays and the later one is reported. The map has no order of
 * its own; lists are sorted by each entry's menu order.
 */
#include "effect/MovementParamsManager.h"

#include "edit/DialogText.h"
#include "effect/EffectPresetLink.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace Effect {

namespace {

constexpr const wchar_t* InstalledFile = L"%AppInstall%/preset.params";
constexpr const wchar_t* UserFiles = L"%Default%/*.params";
constexpr wchar_t KeySeparator = L'@';

// The part after the last folder separator and before the last ".".
std::wstring baseName(const std::wstring& path)
{
    // Either separator may come last, as the constants above use "/" and other paths may use "\".
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of(L'.');
    // Only the last extension goes: "soft.in.params" gives "soft.in".
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

// Numbers separated by ","; an empty text is no numbers. An empty or
// unreadable piece throws.
std::vector<double> parseValues(const std::string& text)
{
    std::vector<double> values;
    if (text.empty())
        return values;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        values.push_back(System::String::toDouble(piece));
        // The piece is stored before this test, so the text after the last comma counts too:
        // "0,0.5,1" gives three values, and "0,1," ends in an empty piece, which throws.
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return values;
}

struct Entry {
    std::string name;
    std::string values;
};

// The entries of a file: lines that split at "=" into exactly two parts.
std::vector<Entry> readEntries(const std::wstring& path)
{
    std::vector<Entry> entries;
    // File names are UTF-8 on disk whatever the process locale: a wide
    // path converted by the locale fails for names outside ASCII.
    std::ifstream in(System::toUtf8(path), std::ios::binary);
    std::string line;
    // A file that cannot be opened ends this loop at once and gives no entries, so it registers
    // nothing and shows no error.
    while (std::getline(in, line)) {
        // The stream is binary, so the "\r" of a Windows line end is still on the line and would
        // otherwise reach the number parser.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.empty() || line.front() == ';')
            continue;
        // Drops lines without "=", such as section headers, and lines with more than one. "a=" is
        // kept, with an empty list of values.
        const size_t equals = line.find('=');
        if (equals == std::string::npos || line.find('=', equals + 1) != std::string::npos)
            continue;
        entries.push_back({line.substr(0, equals), line.substr(equals + 1)});
    }
    return entries;
}

} // namespace

void MovementParamsManager::reloadMovementParams()
{
    // Destroys the entries, so pointers obtained from find or getSortedList before a reload must
    // not be used after it.
    params_.clear();
    registerMovementParams(InstalledFile, true);
    for (const System::File::FileEntry& entry : System::File::findFilesByPattern(UserFiles))
        registerMovementParams(entry.path, false);
}

void MovementParamsManager::registerMovementParams(const std::wstring& path, bool installed)
{
    const std::wstring expanded = System::FileName::makeExpandedPath(path);
    const std::vector<Entry> entries = readEntries(expanded);
    const std::wstring base = baseName(expanded);
    for (const Entry& entry : entries) {
        std::wstring key = System::fromUtf8(entry.name);
        // The single-entry rule comes first and holds for installed files too. A user file
        // "my.params" with entries a and b gives "a@my" and "b@my"; with the one entry "params",
        // as saveMovementParamsFile writes it, it gives "my".
        if (entries.size() == 1)
            key = base;
        else if (!installed)
            key = key + KeySeparator + base;
        std::vector<double> values;
        try {
            values = parseValues(entry.values);
        } catch (const std::exception& e) {
            // The file stops at its first unreadable number.
            showEffectError(Edit::registerFailureText(Edit::RegisterText::MovementParams, key,
                                                      System::fromUtf8(e.what())));
            // Entries of this file registered before the bad one stay in the map.
            return;
        }
        // Taken before the insertion, so a duplicate uses up a number as well; the sort needs only
        // ascending orders, not consecutive ones.
        const int32_t order = counter_++;
        auto [position, inserted] =
            params_.try_emplace(key, std::make_unique<MovementParamsDefine>(key, std::move(values), order));
        // The entry already under this key is left untouched and the new one is dropped. Unlike an
        // unreadable number, this skips one entry and goes on with the file.
        if (!inserted) {
            showEffectError(Edit::registerFailureText(Edit::RegisterText::MovementParams, key,
                                                      Edit::RegisterText::DuplicateKey));
            continue;
        }
        System::Log::info("Effect::MovementParamsManager::registerMovementParams", L"register movement params [%ls]",
                          key.c_str());
    }
}

std::vector<MovementParamsDefine*> MovementParamsManager::getSortedList() const
{
    // The map keeps ownership; the list holds plain pointers into it.
    std::vector<MovementParamsDefine*> list;
    for (const auto& [key, define] : params_)
        list.push_back(define.get());
    std::sort(list.begin(), list.end(),
              [](const MovementParamsDefine* a, const MovementParamsDefine* b) { return a->order < b->order; });
    return list;
}

std::vector<std::wstring> MovementParamsManager::getLabelList() const
{
    std::vector<std::wstring> labels;
    for (const MovementParamsDefine* define : getSortedList()) {
        const std::wstring label = define->getLabel();
        // Searching the result itself keeps each label at its first place in the menu order.
        if (!label.empty() && std::find(labels.begin(), labels.end(), label) == labels.end())
            labels.push_back(label);
    }
    return labels;
}

const MovementParamsDefine* MovementParamsManager::find(const std::wstring& key) const
{
    auto found = params_.find(key);
    return found == params_.end() ? nullptr : found->second.get();
}

MovementParamsDefine* MovementParamsManager::find(const std::wstring& key)
{
    auto found = params_.find(key);
    return found == params_.end() ? nullptr : found->second.get();
}

} // namespace Effect
