/*
 * Checks how the directive lines of a script text become effect items. Most tests pass a text to
 * services.prototype(), then look up the resulting items by key and compare their kind, value and
 * name, with the captured log showing when a parse was given up. The later tests go on to
 * instances made from a prototype and to script files that are split into named bodies before any
 * of this parsing.
 */
#include "effect/EffectItemButton.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemData.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectItemText.h"
#include "effect/script/ScriptFileParser.h"
#include "plugin/ScriptPlugin.h"
#include "support/LogLines.h"
#include "support/TempDir.h"
#include "ScriptEffectFixture.h"

#include <gtest/gtest.h>


namespace {

using Effect::EffectItem;

class ScriptHeader : public ::testing::Test {
protected:
    ScriptTest::ScriptEffectServices services;
    ::Test::LogLines log;

    // Fetches an item by key as its concrete class. A missing key is recorded as a test failure
    // first; then, as for an item of another class, the cast gives null and the throw ends the
    // test before anything is dereferenced.
    template <typename T>
    T& item(const Effect::ScriptEffect& effect, const std::string& key)
    {
        EffectItem* found = effect.findKey(key);
        EXPECT_NE(found, nullptr) << key;
        T* typed = dynamic_cast<T*>(found);
        if (!typed)
            throw std::runtime_error("no item of that class under " + key);
        return *typed;
    }

    // Looks for a part of any collected line, so callers that need a fresh answer must clear
    // log.lines first.
    bool logged(const std::string& part) const
    {
        for (const auto& line : log.lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(ScriptHeader, TrackLinesGiveNumberItemsUnderTheirKeys)
{
    // A numbered directive keeps its own name as key, while the form with @ is stored under
    // "@local " and the given name.
    auto effect = services.prototype("--track0:X,-100,100,0\n--track@speed:Speed,0,10,5,1\nreturn\n");
    auto& x = item<Effect::EffectItemNumber>(*effect, "track0");
    EXPECT_EQ(x.name, L"X");
    // Limits are stored as integers multiplied by the scale: with a scale of 10, -100 is held as
    // -1000. The division brings them back to the units of the header.
    EXPECT_DOUBLE_EQ(x.minimum / double(x.scale), -100);
    EXPECT_DOUBLE_EQ(x.maximum / double(x.scale), 100);
    EXPECT_EQ(x.scale, 10); // the default step of a tenth
    auto& speed = item<Effect::EffectItemNumber>(*effect, "@local speed");
    EXPECT_EQ(speed.name, L"Speed");
    // The default is compared without dividing, since getDefault() already answers in header
    // units.
    EXPECT_DOUBLE_EQ(speed.getDefault(), 5);
    EXPECT_EQ(speed.scale, 1);
    // The definitions keep the order of the header lines, and their keys are the same ones that
    // findKey() takes.
    ASSERT_EQ(effect->resource()->definitions.size(), 2u);
    EXPECT_EQ(effect->resource()->definitions[0].first, "track0");
    EXPECT_EQ(effect->resource()->definitions[1].first, "@local speed");
}

// A line that cannot become an item ends the parse: what came before stays,
// nothing after it is read, and the log names the script.
TEST_F(ScriptHeader, BadTrackLinesEndTheParse)
{
    const char* badLines[] = {
        "--track0:X,a,100,0",         // no number
        "--track0:X,0,100,0,0",       // step 0
        "--track0:X,0,100,0,-1",      // negative step
        "--track0:X,0,100,0,3",       // step above 2
        "--track0:X,0,100,0,nan",     // not finite
        "--track0:X,0,1e999,0",       // not finite
        "--track0:X,100,0,50",        // minimum above maximum
        "--check0:Flag,true",         // plain check needs an integer
    };
    for (const char* line : badLines) {
        // One log serves the whole loop. Without clearing it, the message from an earlier bad line
        // would satisfy the check for this one.
        log.lines.clear();
        // The bad line stands between two good ones, so track1 shows that earlier items survive
        // and track2 that reading stopped.
        auto effect = services.prototype(std::string("--track1:Before,0,10,1\n") + line + "\n--track2:After,0,1,0\n");
        EXPECT_NE(effect->findKey("track1"), nullptr) << line;
        EXPECT_EQ(effect->findKey("track0"), nullptr) << line;
        EXPECT_EQ(effect->findKey("check0"), nullptr) << line;
        EXPECT_EQ(effect->findKey("track2"), nullptr) << line;
        // The name in brackets is the default script name of prototype().
        EXPECT_TRUE(logged("script params load faild [test script]")) << line;
        EXPECT_NE(effect->resource()->engine, nullptr) << "the engine is still chosen after " << line;
    }
}

TEST_F(ScriptHeader, ChecksColoursAndSelections)
{
    auto effect = services.prototype("--check@flag:Flag,true\n"
                                     "--check@count:Count,1\n"
                                     "--check0:On,1\n"
                                     "--color:0xff8000\n"
                                     "--color@none:Colour,nil\n"
                                     "--select@mode:Mode=2,A=1,B=2,C=3\n"
                                     "--select@other:Other=9,A=1,B=2\n"
                                     "--select@cut:Cut,A=1,bad,B=2\n");
    // The written default decides the kind for names with @: true gives a plain check, the integer
    // 1 gives a script check, though both are on.
    auto& flag = item<Effect::EffectItemCheck>(*effect, "@local flag");
    EXPECT_EQ(flag.kind, EffectItem::KindCheck);
    EXPECT_EQ(flag.value, 1);
    EXPECT_EQ(item<Effect::EffectItemCheck>(*effect, "@local count").kind, EffectItem::KindScriptCheck);
    EXPECT_EQ(item<Effect::EffectItemCheck>(*effect, "check0").value, 1);
    auto& color = item<Effect::EffectItemColor>(*effect, "@local color");
    // The directive --color without a name gets the key name "color" and a default label.
    EXPECT_EQ(color.name, L"色");
    EXPECT_EQ(color.getRGB(), 0xff8000u);
    EXPECT_EQ(color.kind, EffectItem::KindColor);
    auto& none = item<Effect::EffectItemColor>(*effect, "@local none");
    // The default nil is kept as a state of its own, with a separate kind and the unset flag, and
    // is not turned into a colour.
    EXPECT_EQ(none.kind, EffectItem::KindColorUnset);
    EXPECT_TRUE(none.unset);
    EXPECT_EQ(item<Effect::EffectItemSelect>(*effect, "@local mode").value, 2);
    // The default 9 matches neither option, and the selection ends up at 1, the value of A. For
    // the mode item above, 2 is among the options and is kept.
    EXPECT_EQ(item<Effect::EffectItemSelect>(*effect, "@local other").value, 1);
    auto& cut = item<Effect::EffectItemSelect>(*effect, "@local cut");
    EXPECT_EQ(cut.name, L"Cut");
    // The entry "bad" has no value and ends the list: A stays, and B is lost although it is well
    // formed.
    EXPECT_EQ(cut.list->options.size(), 1u);
}

TEST_F(ScriptHeader, ValuesTextsDialogsParamsAndData)
{
    auto effect = services.prototype("--value@list:List,{1,2,3}\n"
                                     "--value@name:Name,\"a,b\"\n"
                                     "--value@sum:Sum,1+2\n"
                                     "--text@body:Body,one\\ntwo\n"
                                     "--dialog:Size,size=10;Colour/col,c=ff0000;On/chk,local on=1;\n"
                                     "--param:p=5;q=\"x\"\n"
                                     "--data@buf:16\n"
                                     "--data@none:0\n"
                                     "--group:Heading,false\n"
                                     "--file@path:\n");
    auto& list = item<Effect::EffectItemString>(*effect, "@local list");
    // The form of the default picks the kind. Braces around numbers make a number list stored
    // without the braces, quotes make a string whose comma does not split it, and any other
    // expression, such as 1+2, stays script text.
    EXPECT_EQ(list.kind, EffectItem::KindScriptNumberList);
    EXPECT_EQ(list.text, L"1,2,3");
    auto& name = item<Effect::EffectItemString>(*effect, "@local name");
    EXPECT_EQ(name.kind, EffectItem::KindString);
    EXPECT_EQ(name.text, L"a,b");
    EXPECT_EQ(item<Effect::EffectItemString>(*effect, "@local sum").kind, EffectItem::KindScriptString);
    // The script holds a backslash and an n here, which the item turns into a real line break.
    EXPECT_EQ(item<Effect::EffectItemText>(*effect, "@local body").text, L"one\ntwo");
    // Dialog entries are separated by semicolons. A bare variable keeps its name as key, while the
    // /col and /chk entries are found under @ and the name, with "local " dropped from the latter.
    EXPECT_EQ(item<Effect::EffectItemString>(*effect, "size").text, L"10");
    auto& dialogColor = item<Effect::EffectItemColor>(*effect, "@c");
    EXPECT_EQ(dialogColor.name, L"Colour");
    EXPECT_EQ(dialogColor.getRGB(), 0xff0000u);
    auto& on = item<Effect::EffectItemCheck>(*effect, "@on");
    EXPECT_EQ(on.kind, EffectItem::KindScriptCheck);
    EXPECT_EQ(on.name, L"On");
    EXPECT_EQ(on.value, 1);
    EXPECT_EQ(item<Effect::EffectItemString>(*effect, "p").text, L"5");
    EXPECT_EQ(item<Effect::EffectItemString>(*effect, "q").kind, EffectItem::KindString);
    EXPECT_EQ(item<Effect::EffectItemData>(*effect, "data.buf").bytes.size(), 16u);
    // A size of 0 creates no item at all, rather than an empty one.
    EXPECT_EQ(effect->findKey("data.none"), nullptr);
    // The number in the key matches the ten items made above it: three values, one text, three
    // dialog entries, two parameters and one data block.
    auto* group = effect->findKey("group.10Heading");
    ASSERT_NE(group, nullptr);
    // The false after the heading is what sets hidden to 1.
    EXPECT_EQ(group->hidden, 1);
    // The directive gives no label, so the item shows a default one.
    EXPECT_EQ(item<Effect::EffectItemFile>(*effect, "@local path").name, L"ファイル");
}

TEST_F(ScriptHeader, BlockCommentsHideLinesAndDirectivesCountAnywhere)
{
    // The code lines before and between the directives do not end the search for them; only the
    // text between the comment brackets is passed over.
    auto effect = services.prototype("obj.draw()\n--[[\n--track0:Hidden,0,1,0\n]]\nlocal a = 1\n--track1:Shown,0,1,0\n");
    EXPECT_EQ(effect->findKey("track0"), nullptr);
    EXPECT_NE(effect->findKey("track1"), nullptr);
}

TEST_F(ScriptHeader, EngineLabelInformationAndFilterFlag)
{
    std::wstring label;
    // A null engine leaves the choice to the script line in the text. The label comes back through
    // the pointer.
    auto effect = services.prototype("--script:lua\n--label:Blur group\n--information:made by: someone\n--filter\n",
                                     nullptr, L"test script", Effect::RoleFilter, &label);
    EXPECT_EQ(effect->resource()->engine->key(), "lua");
    EXPECT_EQ(label, L"Blur group");
    // Only the first colon separates the directive from its text, so the second one stays in the
    // information.
    EXPECT_EQ(effect->resource()->information, L"made by: someone");
    EXPECT_EQ(effect->filterObject, 1);
    // With neither a script line nor an engine argument the result is luaJIT. Passing "lua" as the
    // argument also marks the resource as legacy, and an unknown name throws instead of falling
    // back.
    EXPECT_EQ(services.prototype("return 1\n")->resource()->engine->key(), "luaJIT");
    EXPECT_EQ(services.prototype("return 1\n", "lua")->resource()->engine->key(), "lua");
    EXPECT_TRUE(services.prototype("return 1\n", "lua")->resource()->legacy);
    EXPECT_THROW(services.prototype("return 1\n", "nope"), std::runtime_error);
}

// Instances get their own items, built from the prototype's definitions.
TEST_F(ScriptHeader, InstancesShareTheResourceAndOwnTheirItems)
{
    auto prototype = services.prototype("--track0:X,-100,100,25\n--value@list:List,{1,2,x,4}\n--color@c:C,nil\n");
    auto instance = ScriptTest::ScriptEffectServices::instance(*prototype);
    EXPECT_EQ(instance->resource(), prototype->resource());
    EXPECT_EQ(instance->name, prototype->name);
    auto* track = instance->getTrackItem(0);
    ASSERT_NE(track, nullptr);
    // Same definition but another object, so a change to an instance's track cannot reach the
    // prototype.
    EXPECT_NE(track, prototype->getTrackItem(0));
    EXPECT_DOUBLE_EQ(track->getDefault(), 25);
    EXPECT_EQ(instance->getTrackItem(1), nullptr);
    // Reading stops at the first entry that is not a number: "1,2,x,4" gives 1 and 2, and the 4 is
    // not picked up.
    EXPECT_EQ(instance->getParamArray("list"), (std::vector<float>{1, 2}));
    // Writing replaces the whole text with two decimals per number, so 1.234 becomes 1.23. The
    // prototype's text must stay as it was.
    instance->setParamArray("list", {1.234f, -2});
    EXPECT_EQ(dynamic_cast<Effect::EffectItemString*>(instance->findKey("@local list"))->text, L"1.23,-2.00");
    EXPECT_EQ(dynamic_cast<Effect::EffectItemString*>(prototype->findKey("@local list"))->text, L"1,2,x,4");
    EXPECT_TRUE(dynamic_cast<Effect::EffectItemColor*>(instance->findKey("@local c"))->unset);
    EXPECT_EQ(instance->items.size(), prototype->items.size());
}

TEST_F(ScriptHeader, ScriptFilesSplitIntoEntries)
{
    ::Test::TempDir folder;
    ::Test::writeFile(folder / "Wave.anm2", "--track0:A,0,1,0\r\nreturn 1\r\n");
    ::Test::writeFile(folder / "@Multi.anm2", "ignored\n@A\nbody a\n@ \nlost\n@ B \nbody b\r\n");
    const std::wstring single = (folder / "Wave.anm2").wstring();
    const std::wstring multi = (folder / "@Multi.anm2").wstring();
    // A file name without a leading @ gives one entry named after the file, with the body
    // unchanged down to its line endings.
    auto one = Effect::ScriptFileParser::loadScriptFile(single, false, false);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].name, L"Wave");
    EXPECT_EQ(one[0].body, "--track0:A,0,1,0\r\nreturn 1\r\n");
    auto many = Effect::ScriptFileParser::loadScriptFile(multi, false, false);
    // In a file whose name starts with @, each line starting with @ opens an entry. The text
    // before the first one is dropped, and so is "lost", because its heading has no name. Spaces
    // around B are trimmed.
    ASSERT_EQ(many.size(), 2u);
    EXPECT_EQ(many[0].name, L"A@Multi");
    EXPECT_EQ(many[0].body, "body a\n");
    EXPECT_EQ(many[1].name, L"B@Multi");
    EXPECT_EQ(many[1].body, "body b\r\n");
    // With the last argument true, the entries are named without the @ and file name suffix.
    auto named = Effect::ScriptFileParser::loadScriptFile(multi, false, true);
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0].name, L"A");
    // A file that cannot be read yields an empty list and a log line, not an exception.
    EXPECT_TRUE(Effect::ScriptFileParser::loadScriptFile((folder / "missing.anm2").wstring(), false, false).empty());
    EXPECT_TRUE(logged("script file load faild."));
}

} // namespace
