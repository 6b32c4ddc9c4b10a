// The parameter items of the standard outputs: order, labels, defaults,
// ranges, steps and what their ini sections hold.
#include "BuiltinFixture.h"

#include "effect/EffectItemButton.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectItemSelect.h"
#include "effect/builtin/AudioOutput.h"
#include "effect/builtin/BasicOutput.h"
#include "effect/builtin/SimpleOutput.h"
#include "support/TempDir.h"
#include "system/IniFile.h"

using namespace Effect;
using BuiltinTest::NumberRow;

namespace {

// Adds to the registry fixture a temporary folder and a way to see an effect's ini text, so the
// tests can check both the items in memory and what is saved of them.
class OutputItems : public BuiltinTest::BuiltinRegistry {
protected:
    ::Test::TempDir folder;

    std::string save(const EffectBase& effect)
    {
        const auto path = folder / "section.ini";
        {
            // The writer lives in its own block and is closed before the file is read back, so the
            // text returned holds the whole section.
            System::IniFile::Save writer(System::fromUtf8(path.string()));
            writer.writeSection("Effect.0");
            effect.saveIniSectionParameter(writer);
            writer.close();
        }
        return ::Test::readFile(path);
    }
};

using BuiltinTest::ItemRow;
using BuiltinTest::number;
using BuiltinTest::other;
using BuiltinTest::expectItems;

const uint8_t Label = EffectItem::KindGroupLabel, Group = 201, Select = EffectItem::KindSelect;

// The numbers after each label are the default, the lowest and highest value and the step: "拡大率"
// starts at 100, runs from 0 to 10000 and moves by 0.001.
std::vector<ItemRow> standardRows()
{
    return {other(Label, L"描画"),
            number(L"X", 0, -100000, 100000, 0.01),
            number(L"Y", 0, -100000, 100000, 0.01),
            number(L"Z", 0, -100000, 100000, 0.01),
            other(Group, L"Group"),
            number(L"中心X", 0, -5000, 5000, 0.01),
            number(L"中心Y", 0, -5000, 5000, 0.01),
            number(L"中心Z", 0, -5000, 5000, 0.01),
            number(L"X軸回転", 0, -3600, 3600, 0.01),
            number(L"Y軸回転", 0, -3600, 3600, 0.01),
            number(L"Z軸回転", 0, -3600, 3600, 0.01),
            number(L"拡大率", 100, 0, 10000, 0.001),
            number(L"縦横比", 0, -100, 100, 0.001),
            number(L"透明度", 0, 0, 100, 0.01),
            other(Select, L"合成モード")};
}

std::vector<ItemRow> soundRows()
{
    return {other(Label, L"音声"), number(L"音量", 100, 0, 1000, 0.01), number(L"左右", 0, -100, 100, 0.01)};
}

TEST_F(OutputItems, EachOutputHasItsItemsInOrder)
{
    expectItems(*registry->createEffect(L"標準描画"), standardRows());

    // The movie output is expected to be the standard rows followed by the sound rows, so a change
    // to either list changes this expectation too.
    auto movie = standardRows();
    for (const ItemRow& row : soundRows())
        movie.push_back(row);
    expectItems(*registry->createEffect(L"映像再生"), movie);

    expectItems(*registry->createEffect(L"音声再生"), soundRows());

    expectItems(*registry->createEffect(L"基本出力"),
                {other(Label, L"描画"), number(L"X", 0, -10000, 10000, 1), number(L"Y", 0, -10000, 10000, 1),
                 other(Group, L"Group"), number(L"拡大率", 100, 0, 10000, 0.001),
                 number(L"透明度", 0, 0, 100, 0.01), other(Select, L"合成モード")});
}

TEST_F(OutputItems, PositionGroupIsLinkedAndTheLabelIsNotSaved)
{
    auto effect = registry->createEffect(L"標準描画");
    auto& output = dynamic_cast<VideoOutput&>(*effect);
    // The links are compared by address: they must point at the members of this very object, not
    // at equal items elsewhere.
    EXPECT_EQ(output.positionGroup, &output.position);
    EXPECT_EQ(output.sizeItem, &output.zoom);
    ASSERT_EQ(output.position.members.size(), 3u);
    EXPECT_EQ(output.x.group, &output.position);
    EXPECT_EQ(output.z.group, &output.position);
    EXPECT_EQ(output.blend.toString(), "通常");

    std::string text = save(output);
    // Carriage returns are dropped so that the searches below, which use a bare newline on both
    // sides, match whole lines. The section header comes first, so even the first key has a
    // newline before it.
    std::erase(text, '\r');
    EXPECT_NE(text.find("\nGroup=1\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n描画="), std::string::npos) << text;
    // The blend mode is stored as its displayed text, not as its number.
    EXPECT_NE(text.find("\n合成モード=通常\n"), std::string::npos) << text;

    // The plain output's group joins X and Y only.
    auto simple = registry->createEffect(L"基本出力");
    EXPECT_EQ(dynamic_cast<SimpleOutput&>(*simple).position.members.size(), 2u);
}

} // namespace
