#pragma once

#include "system/ColorRGBA.h"
#include "system/ContentDigest.h"
#include "system/File.h"
#include "system/FlatIndex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace System {

// The ini text of every settings, project, scene, alias, preset, trust-list
// and language file, and its in-memory model.
//
// Format as read: lines end at LF (trailing CR and LF removed); empty lines
// and lines beginning with ";" are skipped; "[name]" opens a section; in a
// section with a non-empty name, "key=value" splits at the first "="; no
// white space is trimmed; the first occurrence of a key wins. Anything else
// is logged as malformed and skipped. Keys and values are UTF-8 in memory.
//
// Sections and keys keep the order in which they were first read or
// created, and are written back in that order.
class IniFile {
public:
    struct VALUE;
    class KeyMap;
    class SectionRef;
    class Save;

    // One value text with where it came from. Copyable; the pointers do not
    // own.
    struct VALUE {
        std::string text;             // UTF-8
        IniFile* file = nullptr;      // the file that read or created it
        const VALUE* parent = nullptr; // for pieces of split(): the value cut
        int32_t line = 0;             // source line, 0 when made in memory
        // Where the value sits in its file, set when a key map takes it in;
        // both point into the file's own stable storage, so the place of a
        // value is known without searching the file.
        const std::string* section = nullptr;
        const std::string* key = nullptr;

        // Conversions read the text only; empty text counts as undefined.
        // Failures throw the error exception with the value's place text as
        // note. Numbers follow the standard decimal conversions: leading
        // white space and a sign are allowed, trailing text is ignored.
        int toInt() const;
        int toInt(int defaultValue) const;
        float toFloat() const;
        float toFloat(float defaultValue) const;
        double toDouble() const;
        std::wstring toString() const;
        std::wstring toString(const std::wstring& defaultValue) const;
        // Six hexadecimal digits (alpha 1) or eight.
        ColorRGBA toRGBA() const;
        ColorRGBA toRGBA(const ColorRGBA& defaultValue) const;

        // Cuts the text at every character of `separators`; always one more
        // piece than cuts.
        std::vector<VALUE> split(std::string_view separators) const;

        // "file=<path>(line N) section=<name> key=<key>", as far as known;
        // `line`, when not 0, stands for the value's own line.
        std::wstring getPlaceText(int line = 0) const;
    };

    // Keys of one section, in the order they were added. The entries of the
    // sections a file makes live in that file's one store, so that a section
    // costs only a list of pointers; a map made on its own keeps a store of
    // its own. Small sections are searched in order, starting after the key
    // found last (effects and settings read their keys in file order); large
    // ones are hashed.
    class KeyMap {
    public:
        using Entry = std::pair<const std::string, VALUE>;

        // Walks the entries in order.
        template <typename Ref, typename Pointer>
        class Iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = Entry;
            using difference_type = std::ptrdiff_t;
            using pointer = Pointer;
            using reference = Ref;

            Iterator() = default;
            explicit Iterator(Entry* const* at) : at_(at) {}
            Ref operator*() const { return **at_; }
            Pointer operator->() const { return *at_; }
            Iterator& operator++()
            {
                ++at_;
                return *this;
            }
            Iterator operator++(int)
            {
                Iterator before = *this;
                ++at_;
                return before;
            }
            bool operator==(const Iterator& other) const { return at_ == other.at_; }
            bool operator!=(const Iterator& other) const { return at_ != other.at_; }

        private:
            Entry* const* at_ = nullptr;
        };
        using iterator = Iterator<Entry&, Entry*>;
        using const_iterator = Iterator<const Entry&, const Entry*>;

        KeyMap() = default;
        // Entries go to `store`, which outlives the map.
        explicit KeyMap(std::deque<Entry>* store) : store_(store) {}
        KeyMap(const KeyMap&) = delete;
        KeyMap& operator=(const KeyMap&) = delete;
        ~KeyMap();

        VALUE* find(std::string_view key);
        const VALUE* find(std::string_view key) const;
        bool contains(std::string_view key) const { return find(key) != nullptr; }
        // Adds the key with `value` when absent; otherwise leaves the old
        // value. Returns the key's value and whether it was added.
        std::pair<VALUE*, bool> insert(std::string_view key, VALUE value);
        // Makes room for `more` keys, so that a section read whole is
        // listed in one allocation (and one opened again and again still
        // grows by doubling).
        void reserve(size_t more);
        // The section name the added values report as their place.
        void setName(const std::string* name) { name_ = name; }

        size_t size() const { return entries_.size(); }
        bool empty() const { return entries_.empty(); }
        iterator begin() { return iterator(entries_.data()); }
        iterator end() { return iterator(entries_.data() + entries_.size()); }
        const_iterator begin() const { return const_iterator(entries_.data()); }
        const_iterator end() const { return const_iterator(entries_.data() + entries_.size()); }

    private:
        struct KeyOfEntry {
            std::string_view operator()(const Entry& e) const { return e.first; }
        };
        using Index = FlatIndex<Entry, KeyOfEntry>;
        // Up to this many keys a search in order is quicker and smaller than
        // a hash index.
        static constexpr size_t searchedInOrder = 24;

        Entry* findEntry(std::string_view key) const;

        std::vector<Entry*> entries_;
        std::unique_ptr<Index> index_;
        std::unique_ptr<std::deque<Entry>> own_;
        std::deque<Entry>* store_ = nullptr;
        const std::string* name_ = nullptr;
        // Where the next search in order starts. A stale start (another
        // thread reading the same map) only costs a longer search.
        mutable std::atomic<uint32_t> next_{0};
        // The section's place in its file's order.
        size_t position_ = 0;

        friend class IniFile;
    };

    // A light handle of one section; an absent section gives an empty name
    // and an empty key map.
    class SectionRef {
    public:
        SectionRef(const std::string* name, const KeyMap* keys) : name_(name), keys_(keys) {}

        // Throws "ini file parameter undefined." for an absent key.
        const VALUE& getValue(std::string_view key) const;
        // The shared empty value for an absent key; never throws.
        const VALUE& findValue(std::string_view key) const;
        // " section=<name> key=<key>".
        std::wstring getPlaceText(std::string_view key) const;

        const std::string& name() const { return *name_; }
        const KeyMap& keys() const { return *keys_; }

    private:
        const std::string* name_;
        const KeyMap* keys_;
    };

    // Writes section and key lines ("[name]\r\n", "key=value\r\n") to a
    // file. The old file is replaced only when close() (or the destructor
    // outside of an exception) finishes a complete write; a failed write, a
    // refused text or an exception keeps the old file.
    //
    // Lines are gathered in memory and the file is finished at the end, so
    // a failure may only show there: the destructor throws it (unless an
    // exception is already unwinding), so that a writer that simply lets
    // its Save go out of scope still learns that the save failed.
    class Save {
    public:
        // `path` is already expanded. Throws when the file cannot be made.
        explicit Save(const std::wstring& path);
        ~Save() noexcept(false);
        Save(const Save&) = delete;
        Save& operator=(const Save&) = delete;

        void writeSection(std::string_view name);
        // The value is converted to UTF-8. A key or value holding CR or LF
        // would split the line and forge keys on reload: it is refused with
        // an error and the save is abandoned.
        void writeValue(std::string_view key, const std::wstring& value);
        void writeText(std::string_view key, std::string_view utf8Value);
        // Finishes the file; throws when that fails.
        void close();
        // The bytes written so far, as a digest: after close(), the file's
        // contents, known without reading them back.
        ContentDigest::Value written() const { return written_.value(); }

    private:
        void append(const char* place, std::string_view a, std::string_view b, std::string_view c,
                    std::string_view d);
        void flushBuffer();

        File file_;
        std::string buffer_;
        ContentDigest written_;
        int uncaught_ = 0;
        bool abandoned_ = false;
        bool closed_ = false;
    };

    IniFile() = default;
    // Writes the model back to the stored path when the save flag is set
    // (saveFlagged); a failure is logged, never thrown.
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // A plain load stores the expanded path and replaces the model; a
    // merging load only adds keys that are absent (for defaults from the
    // program folder). The ANSI flag reads lines in the ANSI code page. A
    // missing file leaves the model as described, silently. A file that is
    // there but cannot be read is logged, and the save flag's write at
    // destruction then leaves it alone: it was never read whole.
    void loadFile(const std::wstring& path, bool merge = false, bool ansi = false);
    // A plain load of a file that must be read whole: a file that cannot be
    // opened or read throws the file error (System::FileError) with the
    // system's reason, the model left empty.
    void loadWholeFile(const std::wstring& path);
    // Parses UTF-8 text into the model; the path is not touched.
    void loadMemory(std::string_view text);

    bool hasSection(std::string_view name) const;
    SectionRef getSection(std::string_view name) const;
    // The section "<name>.<n>".
    SectionRef getSection(std::string_view name, int n) const;
    KeyMap& getOrCreateSection(std::string_view name);
    // Creates the section and the key (empty, owned by this file) when absent.
    VALUE& getOrCreateValue(std::string_view section, std::string_view key);

    // Writes every section and key. Throws when the file cannot be written
    // (the old file is then kept).
    void saveFile(const std::wstring& path);

    // Writes the model to the stored path when the save flag is set, unless
    // the file there could not be read; a failure is logged, never thrown.
    void saveFlagged();

    const std::wstring& getPath() const { return path_; }
    void setSaveFlag(bool save) { save_ = save; }
    bool getSaveFlag() const { return save_; }
    size_t sectionCount() const { return sections_.size(); }
    // What the last load found wrong in its text: lines that are neither a
    // section, a key, a comment nor blank; and a last line without its line
    // end. Every writer ends each line, so either means that the text was
    // damaged or cut short.
    int malformedLineCount() const { return malformedLines_; }
    bool endsWithinLine() const { return endsWithinLine_; }
    // The last plain load found its file there but could not read it (the
    // model is then empty, though the file may hold anything).
    bool unreadable() const { return unreadable_; }

    // Sections in order, for readers that walk a whole file.
    using SectionEntry = std::pair<const std::string, KeyMap>;
    const std::deque<SectionEntry>& sections() const { return sections_; }

private:
    enum class Source { File, Memory };
    void parse(std::string_view text, Source source, bool merge, bool ansi, const std::wstring& shownPath);
    KeyMap* findSection(std::string_view name);
    const KeyMap* findSection(std::string_view name) const;
    void clear();

    struct KeyOfSection {
        std::string_view operator()(const SectionEntry& e) const { return e.first; }
    };
    // The keys of every section, in one store (declared before the
    // sections, which point into it).
    std::deque<KeyMap::Entry> entries_;
    std::deque<SectionEntry> sections_;
    // The section after the one found last: readers mostly walk a file in
    // order, and that one is tried before the index. A stale place (another
    // thread reading the same file) only costs the index search.
    mutable std::atomic<size_t> nextSection_{0};
    FlatIndex<SectionEntry, KeyOfSection> index_;
    std::wstring path_;
    bool save_ = false;
    bool unreadable_ = false; // the stored path's file is there but could not be read
    int malformedLines_ = 0;
    bool endsWithinLine_ = false;
};

} // namespace System
