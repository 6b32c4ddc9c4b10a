/*
 * Ties variables to keys of a settings file, in both directions. Parameters add themselves to a
 * Section as they are constructed; load then parses or resets each one, and save formats each one
 * back. A SectionBinding joins a Section to an IniFile and sits in a list shared by the whole
 * process, through which saveAll and releaseAll reach every binding of a file. The Section keeps
 * plain pointers and parameters never remove themselves, so they must be alive whenever load or
 * save runs; declaring the binding last makes it go, and save, first.
 */
#include "system/Config.h"

#include "system/Strings.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <utility>

namespace System::Config {

Parameter::Parameter(Section& section, const char* key) : key_(key ? key : "")
{
    // Only the pointer is stored. The derived part is not built yet, so the section must not call
    // parse, format or reset from here.
    section.add(this);
}

Int::Int(Section& section, const char* key, int* variable, int defaultValue)
    : Parameter(section, key), Value<int>(variable, defaultValue)
{
}

void Int::parse(const std::string& text)
{
    const char* start = text.c_str();
    char* end = nullptr;
    // Cleared first because strtol sets errno on overflow but leaves an older value alone on
    // success.
    errno = 0;
    long value = std::strtol(start, &end, 10);
    // The INT limits matter where long has 64 bits: 3000000000 converts without ERANGE and still
    // gives the default. Text after the digits is ignored, so "12abc" reads 12.
    if (end == start || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        reset();
    else
        *variable_ = static_cast<int>(value);
}

std::string Int::format() const
{
    return std::to_string(*variable_);
}

void Int::reset()
{
    *variable_ = default_;
}

Float::Float(Section& section, const char* key, float* variable, float defaultValue)
    : Parameter(section, key), Value<float>(variable, defaultValue)
{
}

void Float::parse(const std::string& text)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    float value = System::String::parseFloat(start, &end);
    if (end == start || errno == ERANGE)
        reset();
    else
        *variable_ = value;
}

std::string Float::format() const
{
    // Large enough for every float: the largest has 39 digits before the point, plus sign, point
    // and six decimals.
    char buffer[64];
    System::String::formatBounded(buffer, sizeof buffer, "%f", static_cast<double>(*variable_));
    return buffer;
}

void Float::reset()
{
    *variable_ = default_;
}

String::String(Section& section, const char* key, std::wstring* variable, std::wstring defaultValue)
    : Parameter(section, key), Value<std::wstring>(variable, std::move(defaultValue))
{
}

void String::parse(const std::string& text)
{
    *variable_ = fromUtf8(text);
}

std::string String::format() const
{
    return toUtf8(*variable_);
}

void String::reset()
{
    *variable_ = default_;
}

// A null name and an empty one differ: only null turns load and save off.
Section::Section(const char* name) : name_(name ? name : ""), named_(name != nullptr)
{
}

void Section::load(IniFile& file)
{
    if (!named_)
        return;
    if (!file.hasSection(name_)) {
        for (Parameter* parameter : parameters_)
            parameter->reset();
        return;
    }
    IniFile::SectionRef section = file.getSection(name_);
    for (Parameter* parameter : parameters_) {
        // Caught for each parameter, so that one value that fails to convert does not keep the
        // rest from loading.
        try {
            if (const IniFile::VALUE* value = section.keys().find(parameter->key()))
                parameter->parse(value->text);
            else
                parameter->reset();
        } catch (const std::exception&) {
            parameter->reset();
        }
    }
}

void Section::save(IniFile& file) const
{
    if (!named_)
        return;
    // Makes the section even when it has no parameters. Keys that belong to other owners are left
    // alone.
    file.getOrCreateSection(name_);
    for (Parameter* parameter : parameters_)
        file.getOrCreateValue(name_, parameter->key()).text = parameter->format();
}

namespace {

// Every live binding, oldest first; guarded by its mutex.
struct Bindings {
    std::mutex mutex;
    std::vector<SectionBinding*> list;
};

Bindings& bindings()
{
    static Bindings* all = new Bindings; // never freed: bindings of static owners end after static objects
    return *all;
}

} // namespace

SectionBinding::SectionBinding(Section& section, IniFile& file, std::function<void()> refresh)
    : section_(&section), file_(&file), refresh_(std::move(refresh))
{
    Bindings& all = bindings();
    std::lock_guard lock(all.mutex);
    all.list.push_back(this);
}

SectionBinding::~SectionBinding()
{
    IniFile* file = nullptr;
    {
        Bindings& all = bindings();
        std::lock_guard lock(all.mutex);
        // The constructor put this binding in the list, so find always succeeds. Once erased,
        // saveAll can no longer reach it while it is being destroyed.
        all.list.erase(std::find(all.list.begin(), all.list.end(), this));
        // Read under the lock because releaseAll clears it under the same one; null means the file
        // has ended and must not be touched.
        file = file_;
    }
    if (file)
        save();
}

void SectionBinding::save() const
{
    // Nothing may escape, since the destructor calls this. file_ must not be null here, which both
    // callers check first.
    try {
        section_->save(*file_);
    } catch (...) {
        // Only memory exhaustion gets here; the file keeps its old values.
    }
}

void SectionBinding::releaseAll(IniFile& file)
{
    // Has to come before the unbinding, since saveAll finds bindings by their file_, and before
    // the lock, which saveAll takes itself and which is not recursive.
    saveAll(file);
    Bindings& all = bindings();
    std::lock_guard lock(all.mutex);
    for (SectionBinding* binding : all.list) {
        if (binding->file_ == &file)
            binding->file_ = nullptr;
    }
}

void SectionBinding::saveAll(IniFile& file)
{
    Bindings& all = bindings();
    // Held through every refresh and save. A refresh that made or ended a binding would lock this
    // mutex a second time on the same thread. Where two bindings write the same key, the newer one
    // wins.
    std::lock_guard lock(all.mutex);
    for (const SectionBinding* binding : all.list) {
        if (binding->file_ != &file)
            continue;
        if (binding->refresh_) {
            try {
                binding->refresh_();
            } catch (...) {
                // The values saved last stay.
            }
        }
        binding->save();
    }
}

} // namespace System::Config
