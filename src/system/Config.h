#pragma once

#include "system/IniFile.h"

#include <functional>
#include <string>
#include <vector>

// Configuration parameters: each ties one member variable of a service or
// panel to one key of a section of the global settings file. The owner
// declares, in this order, the section, its variables with their
// parameters, and the binding; it loads the section at the end of its
// constructor, and the binding saves it when the owner goes:
//
//     System::Config::Section section{"Logger"};
//     int maxViewLine = 0;
//     System::Config::Int maxViewLineParameter{section, "MaxViewLine", &maxViewLine, 200};
//     System::Config::SectionBinding binding{section, System::GlobalSetting::get()};
//     ... constructor body: section.load(System::GlobalSetting::get());
//
// A bad or missing value gives the default, silently.
namespace System::Config {

class Section;

class Parameter {
public:
    Parameter(Section& section, const char* key);
    virtual ~Parameter() = default;
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

    // From the UTF-8 text of an ini value; a text that does not convert
    // stores the default.
    virtual void parse(const std::string& text) = 0;
    virtual std::string format() const = 0;
    // Sets the bound variable to the default.
    virtual void reset() = 0;

    const std::string& key() const { return key_; }

private:
    std::string key_;
};

template <typename T>
class Value {
public:
    Value(T* variable, T defaultValue) : variable_(variable), default_(std::move(defaultValue)) {}

    T* variable() const { return variable_; }
    const T& defaultValue() const { return default_; }

protected:
    T* variable_;
    T default_;
};

// Decimal 32-bit integer; "1.5" reads 1, anything without digits or out of
// range the default.
class Int : public Parameter, public Value<int> {
public:
    Int(Section& section, const char* key, int* variable, int defaultValue);
    void parse(const std::string& text) override;
    std::string format() const override;
    void reset() override;
};

// Written with "%f".
class Float : public Parameter, public Value<float> {
public:
    Float(Section& section, const char* key, float* variable, float defaultValue);
    void parse(const std::string& text) override;
    std::string format() const override;
    void reset() override;
};

// Wide text kept as UTF-8 in the file.
class String : public Parameter, public Value<std::wstring> {
public:
    String(Section& section, const char* key, std::wstring* variable, std::wstring defaultValue);
    void parse(const std::string& text) override;
    std::string format() const override;
    void reset() override;
};

// A named group of parameters. Several owners may use sections of the same
// name; each reads and writes only its own keys. A section made without a
// name (null) neither loads nor saves.
class Section {
public:
    explicit Section(const char* name);
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    // Absent section: every parameter takes its default; absent key or bad
    // text: that parameter does.
    void load(IniFile& file);
    // Writes every parameter's current value, creating section and keys.
    void save(IniFile& file) const;

    bool hasName() const { return named_; }
    const std::string& name() const { return name_; }
    const std::vector<Parameter*>& parameters() const { return parameters_; }

private:
    friend class Parameter;
    void add(Parameter* parameter) { parameters_.push_back(parameter); }

    std::string name_;
    bool named_;
    std::vector<Parameter*> parameters_;
};

// Saves the section into the file when destroyed, that is when its owner
// goes (or when the owner's constructor fails after the binding was made),
// and whenever the program saves the file's bound sections ahead of time
// (saveAll): the close writes every setting before anything it does can
// wait on another thread, so that a close that must end the process early
// loses none. Owners save through a binding, never by hand in their
// destructor.
class SectionBinding {
public:
    // `refresh`, when given, brings the section's values up to date from
    // what the owner shows (column widths of a list, say) before saveAll
    // saves it; the owner does that itself before its binding goes. It must
    // not make or end bindings.
    SectionBinding(Section& section, IniFile& file, std::function<void()> refresh = {});
    ~SectionBinding();
    SectionBinding(const SectionBinding&) = delete;
    SectionBinding& operator=(const SectionBinding&) = delete;

    IniFile& file() const { return *file_; }

    // Saves every section bound to the file, oldest binding first. Any
    // thread; bindings made or ended meanwhile wait.
    static void saveAll(IniFile& file);
    // Saves every section bound to the file and unbinds them: the file
    // ends. A binding that outlives its file saves nothing more.
    static void releaseAll(IniFile& file);

private:
    void save() const;

    Section* section_;
    // Null once the file ended (releaseAll); guarded by the bindings' mutex.
    IniFile* file_;
    std::function<void()> refresh_;
};

} // namespace System::Config
