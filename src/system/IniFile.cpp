/*
 * Reads ini text into sections of keys and values, converts the values on request and writes them
 * back. The load calls hand their text to parse, which fills maps whose entries stay in place, so
 * that a value can point back at its file, section and key for error texts. Look-ups of sections,
 * and of keys in small sections, first try the place after the last hit, which makes reading in
 * stored order cheap. Saving goes through Save, which gathers lines in a buffer, passes them on in
 * blocks and in the end closes or discards the file.
 */
#include "system/IniFile.h"

#include "system/Exception.h"
#include "system/FileName.h"
#include "system/IniWriteObserver.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <tuple>

namespace System {

namespace {

// The SectionRef of an absent section points at this name and the empty key map, so both are
// static and outlive it.
const std::string& emptyName()
{
    static const std::string name;
    return name;
}

const IniFile::KeyMap& emptyKeys()
{
    static const IniFile::KeyMap keys;
    return keys;
}

// Stands for an absent key: its empty text makes the conversions with a default return that
// default and the others throw.
const IniFile::VALUE& emptyValue()
{
    static const IniFile::VALUE value;
    return value;
}

// The lines from `p` up to the next line that begins a section: at most
// the number of keys that follow a section line.
size_t linesBeforeNextSection(const char* p, const char* end)
{
    size_t count = 0;
    // Blank lines and comments count too. A line such as "[a=1" ends the count although parse
    // takes it as a key, so the result serves only as a hint for reserving room.
    while (p < end && *p != '[') {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        ++count;
        p = lf ? lf + 1 : end;
    }
    return count;
}

std::string_view upToNul(std::string_view text)
{
    size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// A written key or value: its text up to the first NUL, and whether a line
// break comes before that. One pass over each of the millions of keys and
// values a large project's save writes.
struct WrittenField {
    std::string_view text;
    bool lineBreak = false;
};

WrittenField scanWrittenField(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // What follows a NUL is not written, so a break there does not matter: "a", NUL, line feed
        // gives "a" without a break, while a line feed ahead of the NUL is reported.
        if (c == '\0')
            return {text.substr(0, i), false};
        if (c == '\r' || c == '\n')
            return {upToNul(text), true};
    }
    return {text, false};
}

[[noreturn]] void conversionError(const IniFile::VALUE& value, const char* place, const char* message)
{
    std::string note = toUtf8(value.getPlaceText());
    throw Exception::message(place, message, note.empty() ? nullptr : note.c_str());
}

// The standard decimal conversions: leading white space and a sign, digits,
// trailing text ignored; no digits or a result out of range fail.
bool parseInt(const std::string& text, int& out)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(start, &end, 10);
    // strtol shows missing digits by an unmoved end and overflow by errno, hence the reset above.
    // The int limits matter where long is wider: " 12abc" gives 12, "abc" and "3000000000" fail.
    if (end == start || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    out = static_cast<int>(value);
    return true;
}

bool parseFloat(const std::string& text, float& out)
{
    const char* start = text.c_str();
    char* end = nullptr;
    // An ERANGE left by an earlier call would make a good number fail the test below.
    errno = 0;
    float value = System::String::parseFloat(start, &end);
    if (end == start || errno == ERANGE)
        return false;
    out = value;
    return true;
}

bool parseDouble(const std::string& text, double& out)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    double value = System::String::parseDouble(start, &end);
    if (end == start || errno == ERANGE)
        return false;
    out = value;
    return true;
}

} // namespace

// ---------------------------------------------------------------- VALUE

int IniFile::VALUE::toInt() const
{
    int result = 0;
    // An empty text counts as undefined, so "key=" fails just as an absent key does.
    if (text.empty() || !parseInt(text, result))
        conversionError(*this, "System::IniFile::VALUE::toInt", "ini file parameter invalid format(int) or undefined.");
    return result;
}

int IniFile::VALUE::toInt(int defaultValue) const
{
    // Only an empty text takes the default. With a default of 5, "" gives 5, but "x" throws
    // instead of hiding a damaged setting.
    if (text.empty())
        return defaultValue;
    int result = 0;
    if (!parseInt(text, result))
        conversionError(*this, "System::IniFile::VALUE::toInt", "ini file parameter invalid format(int).");
    return result;
}

float IniFile::VALUE::toFloat() const
{
    float result = 0;
    if (text.empty() || !parseFloat(text, result))
        conversionError(*this, "System::IniFile::VALUE::toFloat",
                        "ini file parameter invalid format(float) or undefined.");
    return result;
}

float IniFile::VALUE::toFloat(float defaultValue) const
{
    if (text.empty())
        return defaultValue;
    float result = 0;
    if (!parseFloat(text, result))
        conversionError(*this, "System::IniFile::VALUE::toFloat", "ini file parameter invalid format(float).");
    return result;
}

double IniFile::VALUE::toDouble() const
{
    double result = 0;
    if (text.empty() || !parseDouble(text, result))
        conversionError(*this, "System::IniFile::VALUE::toDouble",
                        "ini file parameter invalid format(double) or undefined.");
    return result;
}

std::wstring IniFile::VALUE::toString() const
{
    if (text.empty())
        conversionError(*this, "System::IniFile::VALUE::toString",
                        "ini file parameter invalid format(UTF8) or undefined.");
    return fromUtf8(text);
}

std::wstring IniFile::VALUE::toString(const std::wstring& defaultValue) const
{
    // An empty string that was stored on purpose also reads as the default, since it looks the
    // same as an absent key.
    if (text.empty())
        return defaultValue;
    return fromUtf8(text);
}

ColorRGBA IniFile::VALUE::toRGBA() const
{
    try {
        if (!text.empty())
            return ColorRGBA::parseHex(text.c_str());
    } catch (const std::exception&) {
    }
    // Reached for an empty text and for one parseHex refused; its exception is dropped in favour
    // of this one, which can name the file, section and key.
    conversionError(*this, "System::IniFile::VALUE::toRGBA", "ini file parameter invalid format(RGB) or undefined.");
}

ColorRGBA IniFile::VALUE::toRGBA(const ColorRGBA& defaultValue) const
{
    if (text.empty())
        return defaultValue;
    try {
        return ColorRGBA::parseHex(text.c_str());
    } catch (const std::exception&) {
    }
    conversionError(*this, "System::IniFile::VALUE::toRGBA", "ini file parameter invalid format(RGB).");
}

// Every character of `separators` cuts by itself, and empty pieces are kept: "1,,2" cut at ","
// gives "1", "" and "2", and an empty text gives one empty piece.
std::vector<IniFile::VALUE> IniFile::VALUE::split(std::string_view separators) const
{
    std::vector<VALUE> pieces;
    size_t start = 0;
    while (true) {
        size_t cut = text.find_first_of(separators, start);
        VALUE piece;
        piece.text = text.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
        piece.file = file;
        // The piece gets no section or key of its own; getPlaceText takes them from this value,
        // which must therefore outlive the piece.
        piece.parent = this;
        piece.line = line;
        pieces.push_back(std::move(piece));
        if (cut == std::string::npos)
            break;
        start = cut + 1;
    }
    return pieces;
}

std::wstring IniFile::VALUE::getPlaceText(int lineNumber) const
{
    try {
        if (!file)
            return {};
        std::wstring place;
        if (!file->getPath().empty()) {
            place = L"file=" + file->getPath();
            // A given line number goes before the value's own: the duplicate-key warning asks the
            // kept value for its place but means the line of the repeat. Zero stands for no line
            // and is not shown.
            int shown = lineNumber ? lineNumber : line;
            if (shown)
                place += String::format(L"(line %d)", shown);
        }
        const VALUE* target = parent ? parent : this;
        if (target->section && target->key)
            place += L" section=" + fromUtf8(*target->section) + L" key=" + fromUtf8(*target->key);
        return place;
    } catch (...) {
        // The text only adds detail to an error or a warning, so a failure while building it must
        // not take that message's place.
        return {};
    }
}

// ---------------------------------------------------------------- KeyMap

IniFile::KeyMap::~KeyMap() = default;

IniFile::KeyMap::Entry* IniFile::KeyMap::findEntry(std::string_view key) const
{
    if (index_)
        return index_->find(key, Index::hashOf(key));
    const size_t count = entries_.size();
    if (count == 0)
        return nullptr;
    // The position is only a hint: it is checked against the count and the loop passes over every
    // entry, so a value stored by another thread changes the speed but not the result. Relaxed
    // order is therefore enough.
    size_t at = next_.load(std::memory_order_relaxed);
    if (at >= count)
        at = 0;
    // The search wraps round from the hint. With keys a, b, c and a found last, b is found at the
    // first comparison and a again only at the third.
    for (size_t seen = 0; seen < count; ++seen) {
        Entry* entry = entries_[at];
        if (++at == count)
            at = 0;
        if (entry->first == key) {
            next_.store(static_cast<uint32_t>(at), std::memory_order_relaxed);
            return entry;
        }
    }
    return nullptr;
}

void IniFile::KeyMap::reserve(size_t more)
{
    const size_t needed = entries_.size() + more;
    // At least doubles the room, since a section whose header keeps coming back would otherwise
    // have its pointer list copied at each small reservation: 8 of 8 used and 1 more gives 16.
    if (needed > entries_.capacity())
        entries_.reserve(std::max(needed, entries_.capacity() * 2));
}

IniFile::VALUE* IniFile::KeyMap::find(std::string_view key)
{
    Entry* entry = findEntry(key);
    return entry ? &entry->second : nullptr;
}

const IniFile::VALUE* IniFile::KeyMap::find(std::string_view key) const
{
    const Entry* entry = findEntry(key);
    return entry ? &entry->second : nullptr;
}

std::pair<IniFile::VALUE*, bool> IniFile::KeyMap::insert(std::string_view key, VALUE value)
{
    // The first value of a key stays; the new one is dropped and false tells the caller so.
    if (Entry* existing = findEntry(key))
        return {&existing->second, false};
    // Maps created by an IniFile put their entries into its shared store; a map without one makes
    // its own at the first insert. A deque does not move its elements when it grows at the end,
    // which keeps the pointers in entries_ and index_ valid.
    if (!store_) {
        own_ = std::make_unique<std::deque<Entry>>();
        store_ = own_.get();
    }
    Entry& entry = store_->emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                                        std::forward_as_tuple(std::move(value)));
    entry.second.section = name_;
    entry.second.key = &entry.first;
    entries_.push_back(&entry);
    if (index_) {
        index_->insert(&entry, Index::hashOf(entry.first));
    } else if (entries_.size() > searchedInOrder) {
        // Past the limit the search in order gives way to a hash index, built from all entries so
        // far including the new one. From then on findEntry uses the index alone, so each later
        // insert has to enter its key there.
        index_ = std::make_unique<Index>();
        for (Entry* each : entries_)
            index_->insert(each, Index::hashOf(each->first));
    }
    return {&entry.second, true};
}

// ---------------------------------------------------------------- SectionRef

const IniFile::VALUE& IniFile::SectionRef::getValue(std::string_view key) const
{
    if (const VALUE* value = keys_->find(key))
        return *value;
    std::string note = toUtf8(getPlaceText(key));
    throw Exception::message("System::IniFile::SectionRef::getValue", "ini file parameter undefined.", note.c_str());
}

const IniFile::VALUE& IniFile::SectionRef::findValue(std::string_view key) const
{
    const VALUE* value = keys_->find(key);
    return value ? *value : emptyValue();
}

std::wstring IniFile::SectionRef::getPlaceText(std::string_view key) const
{
    return L" section=" + fromUtf8(*name_) + L" key=" + fromUtf8(std::string(key));
}

// ---------------------------------------------------------------- IniFile

IniFile::~IniFile()
{
    saveFlagged();
}

void IniFile::saveFlagged()
{
    if (!save_)
        return;
    // After a failed read the sections lack what the file on the disk holds, and writing them
    // would wipe it.
    if (unreadable_) {
        Log::warn("System::IniFile::~IniFile", "not saved over a file that could not be read : %s",
                  toUtf8(path_).c_str());
        return;
    }
    try {
        saveFile(path_);
    } catch (const std::exception&) {
        // The error builder has logged it; the caller goes on.
    }
}

void IniFile::clear()
{
    // The index points into sections_, and the sections point into entries_, so whatever points is
    // emptied before what it points at.
    index_.clear();
    sections_.clear();
    entries_.clear();
}

IniFile::KeyMap* IniFile::findSection(std::string_view name)
{
    SectionEntry* entry = index_.find(name, index_.hashOf(name));
    return entry ? &entry->second : nullptr;
}

const IniFile::KeyMap* IniFile::findSection(std::string_view name) const
{
    SectionEntry* entry = index_.find(name, index_.hashOf(name));
    return entry ? &entry->second : nullptr;
}

IniFile::KeyMap& IniFile::getOrCreateSection(std::string_view name)
{
    size_t hash = index_.hashOf(name);
    if (SectionEntry* existing = index_.find(name, hash))
        return existing->second;
    SectionEntry& entry = sections_.emplace_back(std::piecewise_construct, std::forward_as_tuple(name),
                                                 std::forward_as_tuple(&entries_));
    entry.second.setName(&entry.first);
    // Lets getSection continue with the section after this one when it was found through the
    // index.
    entry.second.position_ = sections_.size() - 1;
    index_.insert(&entry, hash);
    return entry.second;
}

IniFile::VALUE& IniFile::getOrCreateValue(std::string_view section, std::string_view key)
{
    KeyMap& keys = getOrCreateSection(section);
    VALUE created;
    created.file = this;
    // A value already there comes back unchanged and `created` is dropped.
    return *keys.insert(key, std::move(created)).first;
}

bool IniFile::hasSection(std::string_view name) const
{
    return findSection(name) != nullptr;
}

IniFile::SectionRef IniFile::getSection(std::string_view name) const
{
    // Sections asked for in stored order are found here without hashing. The number may be out of
    // date, after clear for example, so both the range and the name are checked before it is used.
    const size_t next = nextSection_.load(std::memory_order_relaxed);
    if (next < sections_.size()) {
        const SectionEntry& candidate = sections_[next];
        if (candidate.first == name) {
            nextSection_.store(next + 1, std::memory_order_relaxed);
            return SectionRef(&candidate.first, &candidate.second);
        }
    }
    SectionEntry* entry = index_.find(name, index_.hashOf(name));
    // An absent section gives an empty one, not an error; its findValue returns the empty value
    // and its getValue throws.
    if (!entry)
        return SectionRef(&emptyName(), &emptyKeys());
    nextSection_.store(entry->second.position_ + 1, std::memory_order_relaxed);
    return SectionRef(&entry->first, &entry->second);
}

IniFile::SectionRef IniFile::getSection(std::string_view name, int n) const
{
    char buffer[64];
    std::string base(name);
    // The number follows a point: "item" and 3 ask for "item.3".
    String::formatBounded(buffer, sizeof buffer, "%s.%d", base.c_str(), n);
    return getSection(buffer);
}

void IniFile::loadFile(const std::wstring& path, bool merge, bool ansi)
{
    std::wstring expanded = FileName::makeExpandedPath(path);
    // A merge adds to the sections held and leaves path_ and the unreadable mark alone, so a later
    // flagged save still goes to the file loaded first.
    if (!merge) {
        path_ = expanded;
        unreadable_ = false;
        malformedLines_ = 0;
        endsWithinLine_ = false;
        clear();
    }
    std::string bytes;
    int error = 0;
    if (!File::loadBytes(expanded, bytes, &error)) {
        // An absent file counts as an empty one, which a later save may create. After any other
        // error a file may well be there, so it is marked against being overwritten.
        if (error != ENOENT && error != ENOTDIR) {
            Log::warn("System::IniFile::loadFile", "ini file could not be read : %s (%s)", toUtf8(expanded).c_str(),
                      Exception::systemText(Exception::hresultFromErrno(error)));
            if (!merge)
                unreadable_ = true;
        }
        return;
    }
    parse(bytes, Source::File, merge, ansi, path);
    Log::verbose("System::IniFile::loadFile", "load ini file : %s (section=%d)", toUtf8(expanded).c_str(),
                 static_cast<int>(sections_.size()));
}

void IniFile::loadWholeFile(const std::wstring& path)
{
    std::wstring expanded = FileName::makeExpandedPath(path);
    path_ = expanded;
    unreadable_ = false;
    clear();
    malformedLines_ = 0;
    endsWithinLine_ = false;
    std::string bytes;
    try {
        bytes = File::readAllBytes(expanded);
    } catch (...) {
        // Unlike loadFile, the failure goes on to the caller; the mark stays behind so that
        // saveFlagged leaves the file alone.
        unreadable_ = true;
        throw;
    }
    parse(bytes, Source::File, false, false, path);
    Log::verbose("System::IniFile::loadFile", "load ini file : %s (section=%d)", toUtf8(expanded).c_str(),
                 static_cast<int>(sections_.size()));
}

void IniFile::loadMemory(std::string_view text)
{
    // Sections already held are not cleared: a key that is present keeps its value, and the repeat
    // is logged as a duplicate.
    parse(text, Source::Memory, false, false, std::wstring());
}

void IniFile::parse(std::string_view text, Source source, bool merge, bool ansi, const std::wstring& shownPath)
{
    const bool fromFile = source == Source::File;
    const char* place = fromFile ? "System::IniFile::loadFile" : "System::IniFile::loadMemory";
    malformedLines_ = 0;
    // Records a text that stops without a final line feed; an empty text does not count.
    endsWithinLine_ = !text.empty() && text.back() != '\n';
    KeyMap* current = nullptr;
    // False before the first section line and also under "[]", so that keys in either place are
    // counted as malformed and not stored.
    bool currentNamed = false;
    std::string converted;
    std::string shownPathUtf8;

    auto malformed = [&](int lineNumber) {
        ++malformedLines_;
        if (fromFile) {
            if (shownPathUtf8.empty())
                shownPathUtf8 = toUtf8(shownPath);
            Log::warn(place, "ini file line illegal format. file=%s(line %d)", shownPathUtf8.c_str(), lineNumber);
        } else {
            Log::warn(place, "illegal format. line=%d", lineNumber);
        }
    };

    const char* p = text.data();
    const char* end = p + text.size();
    int lineNumber = 0;
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* lineEnd = lf ? lf : end;
        std::string_view line(p, static_cast<size_t>(lineEnd - p));
        p = lf ? lf + 1 : end;
        ++lineNumber;

        // Removes the "\r" of "\r\n" line ends, which Save writes. Blanks at the end stay part of
        // the value.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        if (line.empty() || line[0] == ';')
            continue;
        if (ansi) {
            toUtf8(fromAnsi(std::string(line)).c_str(), converted);
            // `line` now views `converted`, which holds only until the next line is converted; the
            // maps therefore take copies of the key and the value.
            line = converted;
            if (line.empty()) {
                malformed(lineNumber);
                continue;
            }
        }
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            std::string_view name = line.substr(1, line.size() - 2);
            // A section line that comes again continues the earlier section, so keys under two
            // "[a]" lines end up in one map.
            current = &getOrCreateSection(name);
            currentNamed = !name.empty();
            current->reserve(linesBeforeNextSection(p, end));
            continue;
        }
        // The first "=" divides, and blanks are kept: "a=b=c" gives key "a" and value "b=c", while
        // "a = 1" gives key "a " and value " 1".
        size_t equal = line.find('=');
        if (equal == std::string_view::npos || !currentNamed) {
            malformed(lineNumber);
            continue;
        }
        VALUE value;
        value.text.assign(line.substr(equal + 1));
        value.file = this;
        value.line = lineNumber;
        auto [kept, added] = current->insert(line.substr(0, equal), std::move(value));
        // The value stored first wins in a merge too, but there a repeated key is expected and not
        // logged.
        if (added || merge)
            continue;
        if (fromFile) {
            std::string kept_place = toUtf8(kept->getPlaceText(lineNumber));
            Log::warn(place, "ini file parameter duplicate key? %s", kept_place.c_str());
        } else {
            Log::warn(place, "parameter duplicate key? line=%d", lineNumber);
        }
    }
}

void IniFile::saveFile(const std::wstring& path)
{
    // If anything below throws, the destructor of `save` discards the output instead of closing
    // it.
    Save save(path);
    for (const auto& [name, keys] : sections_) {
        // Save throws at a line break and gives up the whole file, so such texts are left out
        // beforehand. A section goes together with its keys, which would otherwise land under the
        // section written before it.
        if (String::hasLineBreak(upToNul(name))) {
            Log::warn("System::IniFile::saveFile", "ini file section with a line break left out. section=%s",
                      name.c_str());
            continue;
        }
        save.writeSection(name);
        for (const auto& [key, value] : keys) {
            if (String::hasLineBreak(upToNul(key)) || String::hasLineBreak(upToNul(value.text))) {
                Log::warn("System::IniFile::saveFile",
                          "ini file value with a line break left out. section=%s key=%s", name.c_str(),
                          key.c_str());
                continue;
            }
            save.writeText(key, value.text);
        }
    }
    save.close();
}

// ---------------------------------------------------------------- Save

namespace {
constexpr size_t saveBufferSize = 64 * 1024;
}

IniFile::Save::Save(const std::wstring& path)
{
    Log::verbose("System::IniFile::Save::Save", "saveFile : %s", toUtf8(path).c_str());
    file_.open(path, File::ModeWrite);
    // The destructor compares with this count, so a save begun while another exception is
    // unwinding can still finish: 1 at the start and 1 at the end closes the file, 1 and then 2
    // discards it.
    uncaught_ = std::uncaught_exceptions();
    // The buffer is flushed after the line that reaches the limit, so the spare 1024 bytes let an
    // ordinary last line fit without a new allocation.
    buffer_.reserve(saveBufferSize + 1024);
}

IniFile::Save::~Save() noexcept(false)
{
    if (closed_)
        return;
    if (abandoned_ || std::uncaught_exceptions() > uncaught_) {
        file_.discard();
        return;
    }
    // Can throw when the last write fails, which is why the destructor is noexcept(false).
    close();
}

// `b` and `d` are written up to their first NUL.
void IniFile::Save::append(const char* place, std::string_view a, std::string_view rawB, std::string_view c,
                           std::string_view rawD)
{
    const WrittenField fieldB = scanWrittenField(rawB);
    const WrittenField fieldD = scanWrittenField(rawD);
    const std::string_view b = fieldB.text;
    const std::string_view d = fieldD.text;
    // A break would split the text into two lines on the next load: the value "1", line feed,
    // "b=2" would come back as a key b. The whole save is given up, not just this line.
    if (fieldB.lineBreak || fieldD.lineBreak) {
        abandoned_ = true;
        buffer_.clear();
        file_.discard();
        std::string note(b);
        for (char& ch : note) {
            if (ch == '\r' || ch == '\n')
                ch = ' ';
        }
        throw Exception::message(place, "ini file text contains a line break.", note.c_str());
    }
    // Comes after the check, so a line break throws even here; other lines for a finished or
    // abandoned save are dropped silently.
    if (abandoned_ || closed_)
        return;
    buffer_.append(a).append(b).append(c).append(d).append("\r\n");
    if (IniWriteObserver* observer = IniWriteObserver::current()) {
        // Only writeSection passes "[" here; the value writers pass an empty text, so a key that
        // itself begins with "[" is still reported as a value.
        if (a == "[")
            observer->sectionWritten(b);
        else
            observer->valueWritten(b, d);
    }
    if (buffer_.size() >= saveBufferSize)
        flushBuffer();
}

void IniFile::Save::flushBuffer()
{
    if (buffer_.empty())
        return;
    try {
        file_.write(buffer_.data(), buffer_.size());
        // Added only once the write has returned, so that it covers just the bytes handed to the
        // file.
        written_.add(buffer_);
    } catch (...) {
        // Makes later appends do nothing and close discard, so that a file with a block missing is
        // not finished as if whole.
        abandoned_ = true;
        buffer_.clear();
        file_.discard();
        throw;
    }
    buffer_.clear();
}

void IniFile::Save::writeSection(std::string_view name)
{
    append("System::IniFile::Save::writeSection", "[", name, "]", {});
}

void IniFile::Save::writeValue(std::string_view key, const std::wstring& value)
{
    std::string text = toUtf8(value);
    append("System::IniFile::Save::writeValue", {}, key, "=", text);
}

void IniFile::Save::writeText(std::string_view key, std::string_view utf8Value)
{
    append("System::IniFile::Save::writeValue", {}, key, "=", utf8Value);
}

void IniFile::Save::close()
{
    if (closed_)
        return;
    // Set before the work, so that the destructor does not try again after a close that threw.
    closed_ = true;
    if (abandoned_) {
        file_.discard();
        return;
    }
    try {
        flushBuffer();
    } catch (...) {
        file_.discard();
        throw;
    }
    file_.close();
}

} // namespace System
