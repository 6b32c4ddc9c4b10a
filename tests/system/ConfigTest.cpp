/*
 * Checks how typed settings travel between an ini file held in memory and the variables they are
 * tied to. Loading a section fills the variables, with a default for each missing or unreadable
 * key, and the end of the owner writes them back into the same IniFile. The file must therefore
 * outlive the owner, which is why the saving tests put owners in an inner block and look at the
 * file after it. The last test covers the counted holders that keep the global settings alive.
 */
#include "system/Config.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace System;

namespace {

// An owner as services declare one: section, variables, parameters, binding.
struct Owner {
    explicit Owner(IniFile& file, const char* name = "Cache")
        : section(name), binding(section, file)
    {
        // The members are complete before the body runs, so the three parameters are already in
        // the section when it loads.
        section.load(file);
    }

    Config::Section section;
    // The start values differ from the defaults, so a variable that was never loaded can be told
    // from one that fell back.
    int count = -1;
    float rate = -1;
    std::wstring label = L"unset";
    Config::Int countParameter{section, "Count", &count, 7};
    Config::Float rateParameter{section, "Rate", &rate, 120.0f};
    Config::String labelParameter{section, "Label", &label, L"\u65E5\u672C"};
    // Declared last and so destroyed first, while the section, parameters and variables it needs
    // for saving still exist.
    Config::SectionBinding binding;
};

std::string textOf(IniFile& file, const char* section, const char* key)
{
    const IniFile::VALUE* v = file.getSection(section).keys().find(key);
    return v ? v->text : "<absent>";
}

} // namespace

TEST(Config, ParsingAndFormatting)
{
    Config::Section section("S");
    int i = 0;
    float f = 0;
    std::wstring s;
    Config::Int intParameter(section, "I", &i, 24);
    Config::Float floatParameter(section, "F", &f, 120.0f);
    Config::String stringParameter(section, "T", &s, L"def");

    // Reading skips leading blanks, takes a sign and stops at the first character that does not
    // fit: "1.5" gives 1, "-3px" gives -3. Text without a number, or a number too large for int,
    // gives the default 24.
    struct IntCase {
        const char* text;
        int value;
    } intCases[] = {{"1.5", 1}, {"", 24}, {" 12", 12}, {"-3px", -3}, {"abc", 24}, {"99999999999", 24}, {"+8", 8}};
    for (const auto& c : intCases) {
        // Neither the default nor an expected value, so a parse that stored nothing would be
        // noticed.
        i = -999;
        intParameter.parse(c.text);
        EXPECT_EQ(i, c.value) << c.text;
    }
    // "1e999" is beyond float's range and gives the default, not infinity.
    struct FloatCase {
        const char* text;
        float value;
    } floatCases[] = {{"2.5", 2.5f}, {"", 120.0f}, {"x", 120.0f}, {"1e2", 100.0f}, {"1e999", 120.0f}};
    for (const auto& c : floatCases) {
        f = -999;
        floatParameter.parse(c.text);
        EXPECT_EQ(f, c.value) << c.text;
    }
    stringParameter.parse("\xE6\x97\xA5");
    EXPECT_EQ(s, L"\u65E5");

    i = -42;
    f = 120.0f;
    s = L"\u672C";
    EXPECT_EQ(intParameter.format(), "-42");
    EXPECT_EQ(floatParameter.format(), "120.000000");
    EXPECT_EQ(stringParameter.format(), "\xE6\x9C\xAC");
    intParameter.reset();
    stringParameter.reset();
    EXPECT_EQ(i, 24);
    EXPECT_EQ(s, L"def");
    EXPECT_EQ(section.parameters().size(), 3u);
}

TEST(Config, LoadFallsBackToDefaultsPerKey)
{
    IniFile file;
    file.loadMemory("[Other]\nCount=3\n");
    {
        Owner absent(file);
        EXPECT_EQ(absent.count, 7);
        EXPECT_EQ(absent.rate, 120.0f);
        EXPECT_EQ(absent.label, L"\u65E5\u672C");
    }
    IniFile partial;
    partial.loadMemory("[Cache]\nCount=3\nRate=oops\n");
    Owner owner(partial);
    EXPECT_EQ(owner.count, 3);
    EXPECT_EQ(owner.rate, 120.0f);                  // bad text
    EXPECT_EQ(owner.label, L"\u65E5\u672C");        // missing key
}

TEST(Config, BindingSavesWhenTheOwnerGoes)
{
    IniFile file;
    file.loadMemory("[Cache]\nCount=3\nRate=oops\nForeign=keep\n");
    {
        Owner owner(file);
        owner.count = 11;
        EXPECT_EQ(textOf(file, "Cache", "Count"), "3"); // nothing written before
    }
    EXPECT_EQ(textOf(file, "Cache", "Count"), "11");
    EXPECT_EQ(textOf(file, "Cache", "Rate"), "120.000000"); // bad value replaced by the default
    EXPECT_EQ(textOf(file, "Cache", "Label"), "\xE6\x97\xA5\xE6\x9C\xAC");
    // Foreign has no parameter in the section; saving must leave such keys as they are.
    EXPECT_EQ(textOf(file, "Cache", "Foreign"), "keep");
}

TEST(Config, OwnersSharingASectionNameKeepTheirOwnKeys)
{
    IniFile file;
    file.loadMemory("[Cache]\nImageSize=100\nAudioSize=200\n");
    struct Image {
        explicit Image(IniFile& f) : binding(section, f) { section.load(f); }
        Config::Section section{"Cache"};
        int size = 0;
        Config::Int parameter{section, "ImageSize", &size, 1};
        Config::SectionBinding binding;
    };
    struct Audio {
        explicit Audio(IniFile& f) : binding(section, f) { section.load(f); }
        Config::Section section{"Cache"};
        int size = 0;
        Config::Int parameter{section, "AudioSize", &size, 2};
        Config::SectionBinding binding;
    };
    {
        // Audio is destroyed first and Image after it. If a save replaced the whole [Cache]
        // section, the second one would drop AudioSize.
        Image image(file);
        Audio audio(file);
        EXPECT_EQ(image.size, 100);
        EXPECT_EQ(audio.size, 200);
        image.size = 101;
    }
    EXPECT_EQ(textOf(file, "Cache", "ImageSize"), "101");
    EXPECT_EQ(textOf(file, "Cache", "AudioSize"), "200");
}

TEST(Config, UnnamedSectionNeitherLoadsNorSaves)
{
    IniFile file;
    file.loadMemory("[x]\nCount=1\n");
    {
        Owner owner(file, nullptr);
        EXPECT_EQ(owner.count, -1); // untouched
    }
    // The one section is [x]; saving without a name must not add another.
    EXPECT_EQ(file.sectionCount(), 1u);
}

TEST(GlobalSetting, CountedInstance)
{
    EXPECT_THROW(GlobalSetting::get(), std::runtime_error);
    {
        Singleton<GlobalSetting> first;
        IniFile& file = GlobalSetting::get();
        {
            // A second holder shares the instance, and its end must not destroy it; get() throws
            // again once the first holder is gone too.
            Singleton<GlobalSetting> second;
            EXPECT_EQ(&GlobalSetting::get(), &file);
        }
        EXPECT_EQ(&GlobalSetting::get(), &file);
    }
    EXPECT_THROW(GlobalSetting::get(), std::runtime_error);
}
