// An effect's ini section: what is written, what is read back, and how bad
// values and legacy sections are handled.
#include "EffectTestSupport.h"

#include "support/TempDir.h"

using namespace Effect;

namespace {

// Runs effects through real ini text: save() returns the exact bytes of a written section, load()
// reads a body given as a string. The registry comes from RegistryTest, since the sample effects
// hold number items.
class IniSection : public EffectTest::RegistryTest {
protected:
    ::Test::TempDir folder;

    std::string save(const EffectBase& effect)
    {
        const auto path = folder / "section.ini";
        {
            // The inner scope ends the writer before the file is read back, so the whole text is
            // on disk by then.
            System::IniFile::Save writer(System::fromUtf8(path.string()));
            // The effect writes keys only; the section header has to come from the caller.
            writer.writeSection("Effect.0");
            effect.saveIniSectionParameter(writer);
            writer.close();
        }
        return ::Test::readFile(path);
    }

    // Loads a section body written by hand.
    void load(EffectBase& effect, const std::string& body, bool legacy = false)
    {
        // A new file for each load keeps keys of an earlier body out of this one. It is a member,
        // so it outlives the call.
        ini = std::make_unique<System::IniFile>();
        ini->loadMemory("[Effect.0]\n" + body);
        if (legacy)
            effect.loadGvoSectionParameter(ini->getSection("Effect", 0));
        else
            effect.loadIniSectionParameter(ini->getSection("Effect", 0));
    }

    std::unique_ptr<System::IniFile> ini;
};

} // namespace

TEST_F(IniSection, WritesNameFlagsItemsAndHideKeys)
{
    EffectTest::SampleEffect effect;
    // With defaults the three effect flags leave no line, and neither do the label and the unnamed
    // item. The group writes its link state under the key Group, after its members.
    EXPECT_EQ(save(effect), "[Effect.0]\r\n"
                            "effect.name=テスト入力\r\n"
                            "X=0.0\r\nY=0.0\r\nZ=0.0\r\nGroup=1\r\n"
                            "反転=0\r\n色=ffffff\r\nテキスト=\r\n整数=3\r\n");
    effect.disabled = effect.hidden = effect.locked = 1;
    effect.label.hidden = 1; // not persisted: only its hide key
    effect.check.hidden = 1;
    effect.unnamed.hidden = 1; // no name: nothing at all
    // The line break is written as a backslash and an n, which keeps the value on one line of the
    // file.
    effect.text.text = L"a\nb";
    EXPECT_EQ(save(effect), "[Effect.0]\r\n"
                            "effect.name=テスト入力\r\n"
                            "effect.disable=1\r\ndisplay.hide=1\r\ndisplay.lock=1\r\n"
                            "X=0.0\r\nY=0.0\r\nZ=0.0\r\nGroup=1\r\n"
                            "見出し.hide=1\r\n"
                            "反転=0\r\n反転.hide=1\r\n色=ffffff\r\nテキスト=a\\nb\r\n整数=3\r\n");
}

TEST_F(IniSection, RoundTripGivesTheSameEffect)
{
    EffectTest::SampleEffect effect;
    // The three items differ in value count, movement and parameters, so that a part lost in
    // saving or loading shows up.
    effect.x.fromString("1,2.5,-3,直線移動,3");
    effect.y.fromString("0,50,ランダム移動,4|20");
    effect.z.fromString("0,1,直線移動(時間制御),0|0.25,0,0.75,1");
    effect.check.value = 1;
    effect.color.fromString("");
    // CR LF and a lone backslash are the hard cases. The copy holds LF only, yet saves to the same
    // text, so both kinds of break are written alike.
    effect.text.text = L"行1\r\n行2 \\ end";
    effect.integer.value = -42;
    effect.locked = 1;
    effect.label.hidden = 1;
    const std::string text = save(effect);

    EffectTest::SampleEffect copy;
    ini = std::make_unique<System::IniFile>();
    ini->loadMemory(text);
    copy.loadIniSectionParameter(ini->getSection("Effect", 0));
    // Comparing the saved text covers the effect flags and the text item too, which the loop below
    // does not compare.
    EXPECT_EQ(save(copy), text);
    for (size_t i = 0; i < effect.items.size(); ++i) {
        if (effect.items[i] == &effect.text)
            continue; // line breaks come back as LF
        EXPECT_TRUE(copy.items[i]->isEqual(*effect.items[i])) << i;
    }
    EXPECT_EQ(copy.text.text, L"行1\n行2 \\ end");
    EXPECT_EQ(copy.locked, 1);
    EXPECT_EQ(copy.disabled, 0);
    EXPECT_EQ(copy.label.hidden, 1);
}

TEST_F(IniSection, NumberGroupsShareTheirKey)
{
    class TwoGroups : public EffectBase {
    public:
        TwoGroups() : EffectBase(L"二組", RoleFilter, MediaVideo, MediaVideo) {}
        std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<TwoGroups>(); }
        EffectItemNumber a{items, L"A", 0, 0, 1, 1};
        EffectItemNumberGroup first{items, {&a}};
        EffectItemNumber b{items, L"B", 0, 0, 1, 1};
        EffectItemNumberGroup second{items, {&b}};
    } effect;
    // Both groups read the one key Group, so a single line unlinks both although each starts
    // linked.
    load(effect, "Group=0\n");
    EXPECT_EQ(effect.first.linked, 0);
    EXPECT_EQ(effect.second.linked, 0);
    // Member 0 of a group is its first item, so `a` finds itself and not an item of the second
    // group.
    EXPECT_EQ(&effect.a.getGroupMember(0), &effect.a);
}

TEST_F(IniSection, EmptyEffectWritesItsNameAlone)
{
    EffectTest::OtherEffect effect;
    // Empties the list of pointers only; the member `amount` itself lives on.
    effect.items.clear();
    EXPECT_EQ(save(effect), "[Effect.0]\r\neffect.name=別の効果\r\n");
}

TEST_F(IniSection, MissingKeysClearFlagsAndKeepValues)
{
    EffectTest::SampleEffect effect;
    // All flags start at 1 and the integer at 9, not its default 3. A missing key must bring the
    // flags to 0 but leave the 9, neither overwritten nor reset.
    effect.disabled = effect.hidden = effect.locked = 1;
    effect.check.hidden = 1;
    effect.integer.value = 9;
    load(effect, "effect.name=テスト入力\n");
    EXPECT_EQ(effect.disabled + effect.hidden + effect.locked, 0);
    EXPECT_EQ(effect.check.hidden, 0);
    EXPECT_EQ(effect.integer.value, 9);
}

TEST_F(IniSection, RefusedValueIsLoggedAndTheRestLoads)
{
    EffectTest::LogCapture log;
    EffectTest::SampleEffect effect;
    // A colour other than the default shows that a refused value keeps the current one and does
    // not fall back to ffffff.
    effect.color.setRGB(0x123456);
    // The colour and X are refused, which makes the two log lines. The hide key of the colour
    // still counts, and later keys still load. The two lines with no name before the "=" or the
    // ".hide" must not reach the unnamed item.
    load(effect, "色=nothex\n色.hide=1\nテキスト=next\n整数=7\nX=1,2\n=value\n.hide=1\n");
    EXPECT_EQ(effect.color.toString(), "123456");
    EXPECT_EQ(effect.color.hidden, 1);
    EXPECT_EQ(effect.text.text, L"next");
    EXPECT_EQ(effect.integer.value, 7);
    EXPECT_EQ(effect.x.toString(), "0.0");
    EXPECT_EQ(effect.unnamed.hidden, 0);
    EXPECT_EQ(effect.unnamed.text, L"never saved");
    EXPECT_EQ(log.count("ini file effect parameter invalid."), 2u);
}

TEST_F(IniSection, NonIntegerFlagEndsTheRead)
{
    EffectTest::SampleEffect effect;
    // The flag is read before the items, so the exception leaves the integer at 3 even though its
    // line is valid.
    EXPECT_ANY_THROW(load(effect, "effect.disable=yes\n整数=7\n"));
    EXPECT_EQ(effect.integer.value, 3);
    // Items before the bad hide key are read, those after it are not.
    EXPECT_ANY_THROW(load(effect, "effect.disable=1\n色=000000\nテキスト=late\nテキスト.hide=x\n整数=7\n"));
    EXPECT_EQ(effect.disabled, 1);
    EXPECT_EQ(effect.color.toString(), "000000");
    // A value is read before the hide key of the same item, so the text has changed by the time
    // its hide key throws.
    EXPECT_EQ(effect.text.text, L"late");
    EXPECT_EQ(effect.integer.value, 3);
}

TEST_F(IniSection, PresetSectionWritesOnlyIncludedItems)
{
    EffectTest::SampleEffect effect;
    // Set to show that a preset leaves hide keys out: the expected text has no line for it.
    effect.check.hidden = 1;
    const auto path = folder / "preset.ini";
    {
        System::IniFile::Save writer(System::fromUtf8(path.string()));
        // The order of this list does not matter: items come out in the effect's own order. 整数 is
        // listed as true and again as false and is still written. No header appears because
        // writeSection is not called.
        effect.saveIniSectionParameter(writer, {{L"整数", true}, {L"反転", true}, {L"色", false}, {L"整数", false}});
        writer.close();
    }
    EXPECT_EQ(::Test::readFile(path), "effect.name=テスト入力\r\n反転=0\r\n整数=3\r\n");
}

TEST_F(IniSection, LegacySections)
{
    EffectTest::LogCapture log;
    EffectTest::SampleEffect effect;
    // Legacy sections use _name and _disable for the effect's keys. The unknown key matches no
    // item and does not stop the integer after it from loading.
    load(effect, "_name=テスト入力\n_disable=1\nunknown=5\n整数=8\n色=zz\nテキスト=41004200\n", true);
    EXPECT_EQ(effect.disabled, 1);
    EXPECT_EQ(effect.integer.value, 8);
    EXPECT_EQ(effect.color.toString(), "ffffff");
    EXPECT_EQ(effect.text.text, L"41004200"); // only the key "text" is a hex dump
    EXPECT_EQ(log.count("ini file effect parameter invalid. [テスト入力](色)"), 1u);
    EXPECT_ANY_THROW(load(effect, "_disable=no\n", true));
}

TEST_F(IniSection, CopyValuesBetweenInstances)
{
    EffectTest::SampleEffect a;
    EffectTest::SampleEffect b;
    a.integer.value = 99;
    a.x.fromString("1,2,直線移動,0");
    a.check.hidden = 1;
    a.disabled = 1;
    b.locked = 1;
    // Copies item values and the hide flags of items, but not the flags of the effect: a is
    // disabled and b stays enabled, b stays locked though a is not.
    b.setItemData(a);
    EXPECT_EQ(b.integer.value, 99);
    EXPECT_TRUE(b.x.isEqual(a.x));
    EXPECT_EQ(b.check.hidden, 1);
    EXPECT_EQ(b.disabled, 0);
    EXPECT_EQ(b.locked, 1);

    EffectTest::OtherEffect other;
    EXPECT_ANY_THROW(b.setItemData(other));
    EffectTest::SampleEffect shorter;
    // Same class but one item fewer, so the check for the class passes and the one for the count
    // is reached.
    shorter.items.pop_back();
    try {
        b.setItemData(shorter);
        // Reached only if nothing was thrown; FAIL records the failure and leaves the test.
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("different number of items."), std::string::npos);
    }
    // The shorter effect holds 3 here, so 99 proves that the count is checked before anything is
    // copied.
    EXPECT_EQ(b.integer.value, 99);
}

TEST_F(IniSection, BaseDefaults)
{
    EffectTest::SampleEffect effect;
    EffectTest::SampleEffect second;
    // Ids grow in order of construction, so the later instance has the larger one.
    EXPECT_GT(second.instanceId, effect.instanceId);
    EXPECT_EQ(effect.getKind(), 0x0101);
    EXPECT_EQ(effect.queryMedia(0), 0);
    EXPECT_EQ(effect.queryMedia(1), 0);
    EXPECT_EQ(effect.getWaveform(), nullptr);
    EXPECT_EQ(effect.getInputEffect(), nullptr);
    EXPECT_FALSE(effect.notifyEvent(EffectEvent{}));
    EXPECT_EQ(effect.getDisplayName(), L"テスト入力");
    Render::RenderObjectContext context;
    try {
        // The base class throws for an output it does not have, and the message must name the
        // function so that the log tells which override is wanted.
        effect.getOutputView(context);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("not implement."), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("Effect::EffectBase::getOutputView"), std::string::npos);
    }
    EXPECT_ANY_THROW(effect.getLayerRange());
}

TEST(MediaMatch, FitsPerTheMediaRule)
{
    // a fits b.
    const bool expected[6][6] = {
        // b: 0     1     2     3     4      5
        {true, true, true, true, true, true},        // a = 0
        {false, true, false, true, false, false},    // a = 1
        {false, false, true, true, false, false},    // a = 2
        {false, true, true, true, false, false},     // a = 3
        {false, false, false, false, true, false},   // a = 4
        {false, false, false, false, false, false},  // a = 5
    };
    // From 1 to 3 two values fit when they share a bit: 1 fits 3 but not 2. A 0 fits everything as
    // `a`, but as `b` it takes only 0. 4 fits 4 alone, and 5 fits none of the six, not even
    // itself.
    for (uint8_t a = 0; a < 6; ++a)
        for (uint8_t b = 0; b < 6; ++b)
            EXPECT_EQ(matchMediaType(a, b), expected[a][b]) << int(a) << " " << int(b);
    // 7 lies outside the table and does fit itself, unlike 5.
    EXPECT_TRUE(matchMediaType(7, 7));
}
