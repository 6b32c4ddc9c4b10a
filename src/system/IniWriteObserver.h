#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace System {

// Sees the value lines that the ini writers (IniFile::Save) of this thread
// write while it lives: the section, key and value of each, as a reader of
// the file gets them back. For a caller that must know what a writer deep
// in its calls wrote (the script text of a saved project) without reading
// the file again. Scoped on the stack; an inner observer hides an outer one
// until it ends. Thread-local: writers on other threads are not seen.
class IniWriteObserver {
public:
    using Callback = std::function<void(std::string_view section, std::string_view key, std::string_view value)>;

    explicit IniWriteObserver(Callback callback);
    ~IniWriteObserver();
    IniWriteObserver(const IniWriteObserver&) = delete;
    IniWriteObserver& operator=(const IniWriteObserver&) = delete;

    // The observer of this thread, or null.
    static IniWriteObserver* current();

    // Called by the writers.
    void sectionWritten(std::string_view name) { section_.assign(name); }
    void valueWritten(std::string_view key, std::string_view value) { callback_(section_, key, value); }

private:
    Callback callback_;
    std::string section_;
    IniWriteObserver* previous_;
};

} // namespace System
