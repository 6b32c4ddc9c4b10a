// The definitions of the camera, light, scene and control effects: kind
// word, type, category, filter-object flag, and their items in order with
// labels, defaults, ranges and steps.
#include "BuiltinFixture.h"

#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemSelect.h"

using namespace Effect;
using BuiltinTest::NumberRow;

namespace {

// Checks registered effects against a table written out by hand. Each row names an effect, which
// the registry creates by that name; its header fields are compared first and then its items,
// position by position. Items of the number kind are also compared by default, range and step,
// while for the other kinds the table holds just kind and label. A second test reads some of those
// remaining defaults by looking items up by label and casting them to their concrete types.
class ControlItems : public BuiltinTest::BuiltinRegistry {};

// One expected item. The label sits inside the number row for every kind, so rows of different
// kinds share one layout.
struct ItemRow {
    uint8_t kind;
    NumberRow number;
};

// The arguments follow the order of the row: label, default, lowest value, highest value, step.
ItemRow number(const wchar_t* label, double d, double lo, double hi, double step)
{
    return {EffectItem::KindNumber, {label, d, lo, hi, step}};
}
// The zeros are fillers: the test compares the numeric fields just for KindNumber, so they say
// nothing about the item's real default or range.
ItemRow other(uint8_t kind, const wchar_t* label) { return {kind, {label, 0, 0, 0, 0}}; }

// Short names for the kinds used in the table; mask, media file and group label are spelled out in
// their rows.
constexpr uint8_t Group = EffectItem::KindNumberGroup, Check = EffectItem::KindCheck, Color = EffectItem::KindColor,
                  Integer = EffectItem::KindInteger, Range = EffectItem::KindLayerRange, Select = EffectItem::KindSelect;

struct Definition {
    const wchar_t* name;
    // The effect's media in the high byte and its role in the low byte: 0x104 is media 1 with role
    // 4, and 0x403 is media 4 with role 3.
    uint16_t kindWord;
    uint8_t type;
    const wchar_t* category;
    bool filterObject;
    // The order counts: entry i is compared with the effect's item i, so inserting or moving an
    // item in an effect means changing the same place here.
    std::vector<ItemRow> items;
};

} // namespace

TEST_F(ControlItems, DefinitionsAndItemsInOrder)
{
    // Names and labels have to match the effects' own text exactly, since the name is the key for
    // creating the effect and each label is compared with the item's name. Group rows are items
    // too and take up a position.
    const Definition definitions[] = {
        {L"カメラ制御", 0x104, 4, L"オブジェクト制御", false,
         {number(L"X", 0, -100000, 100000, 0.01), number(L"Y", 0, -100000, 100000, 0.01),
          number(L"Z", -1024, -100000, 100000, 0.01), other(Group, L"Group"),
          number(L"目標X", 0, -100000, 100000, 0.01), number(L"目標Y", 0, -100000, 100000, 0.01),
          number(L"目標Z", 0, -100000, 100000, 0.01), other(Group, L"Group2"),
          number(L"目標レイヤー", 0, 0, 1000, 1), number(L"傾き", 0, -3600, 3600, 0.01),
          number(L"視野角", 0, 0, 120, 0.01), other(Range, L"対象レイヤー数")}},
        {L"並行光源(カメラ制御)", 0x403, 4, L"カメラ制御", false,
         {number(L"緯度", 0, -3600, 3600, 0.01), number(L"経度", 0, -3600, 3600, 0.01),
          number(L"傾き", 0, -3600, 3600, 0.01), number(L"明るさ", 50, 0, 200, 0.01), other(Color, L"色"),
          other(Check, L"影を付ける"), other(Integer, L"影の範囲")}},
        {L"環境光(カメラ制御)", 0x403, 4, L"カメラ制御", false,
         {number(L"明るさ", 50, 0, 200, 0.01), other(Color, L"色")}},
        {L"ライトブルーム(カメラ制御)", 0x403, 4, L"カメラ制御", false,
         {number(L"強さ", 100, 0, 500, 0.1), number(L"拡散", 400, 0, 2000, 1)}},
        {L"材質設定(カメラ制御)", 0x103, 1, L"カメラ制御", false, {number(L"光沢度", 70, 0, 100, 1)}},
        {L"ライト", 0x103, 1, L"光効果", false,
         {number(L"強さ", 100, 0, 300, 0.1), number(L"拡散", 25, 0, 500, 1), number(L"比率", 0, -100, 100, 0.1),
          other(Check, L"逆光"), other(Color, L"色")}},
        {L"モーションブラー", 0x103, 1, L"ぼかし", true,
         {number(L"間隔", 1, 0, 100, 0.01), number(L"分解能", 10, 1, 100, 1), other(Check, L"残像")}},
        {L"部分フィルタ", 0x104, 1, L"画面効果", false,
         {number(L"X", 0, -5000, 5000, 1), number(L"Y", 0, -5000, 5000, 1), other(Group, L"Group"),
          number(L"回転", 0, -3600, 3600, 0.01), number(L"サイズ", 100, 0, 4000, 1),
          number(L"縦横比", 0, -100, 100, 0.01), number(L"ぼかし", 0, 0, 1000, 1),
          other(EffectItem::KindMask, L"マスクの種類"), other(Check, L"シーンの長さを合わせる"),
          other(Check, L"マスクの反転")}},
        {L"シーンチェンジ", 0x104, 5, L"シーンチェンジ", true,
         {other(Select, L"種類"), number(L"角度", 0, 0, 360, 1), number(L"分割数", 5, 2, 1000, 1),
          number(L"ぼかし", 2, 0, 100, 1), other(Check, L"縦方向"), other(Check, L"反転"),
          other(Check, L"縦横比固定")}},
        {L"画像合成", 0x103, 1, L"加工", true,
         {number(L"X", 0, -5000, 5000, 0.1), number(L"Y", 0, -5000, 5000, 0.1), other(Group, L"Group"),
          number(L"拡大率", 100, 0, 800, 0.01), other(Select, L"合成モード"),
          other(EffectItem::KindMediaFile, L"画像"), other(Check, L"ループ画像"), other(Check, L"ループ再生")}},
        {L"パーティクル出力", 0x102, 1, L"", false,
         {other(EffectItem::KindGroupLabel, L"パーティクル"), number(L"X", 0, -100000, 100000, 0.01),
          number(L"Y", 0, -100000, 100000, 0.01), number(L"Z", 0, -100000, 100000, 0.01), other(Group, L"Group"),
          number(L"出力頻度", 20, 0, 500, 0.1), number(L"出力速度", 400, 0, 20000, 0.1),
          number(L"加速度", 0, -20000, 20000, 0.1), number(L"出力方向", 0, -3600, 3600, 0.01),
          number(L"拡散角度", 30, 0, 360, 0.01), number(L"透過率", 0, 0, 100, 0.01),
          number(L"透過速度", 0, -200, 200, 0.01), number(L"拡大率", 100, 0, 10000, 0.001),
          number(L"拡大速度", 0, -1000, 1000, 0.001), number(L"回転角", 0, -3600, 3600, 0.01),
          number(L"回転速度", 0, -10, 10, 0.01), number(L"重力", 0, -2000, 2000, 0.01),
          number(L"生存時間", 0, 0, 600, 0.1), other(Select, L"合成モード"),
          other(Check, L"移動範囲の座標からランダムに出力"), other(Check, L"出力方向の基準を移動方向にする"),
          other(Check, L"回転角の基準を移動方向にする"), other(Check, L"3Dランダム回転")}},
    };
    for (const Definition& d : definitions) {
        // Converted to UTF-8 so that a failure message can name the effect in narrow text.
        const std::string what = System::toUtf8(d.name);
        auto effect = registry->createEffect(d.name);
        // Fatal, because the lines below dereference the effect. It ends the whole test, so later
        // definitions are not checked after a failure here.
        ASSERT_NE(effect, nullptr) << what;
        // The shift binds tighter than the or, so this packs media * 256 + role, for example 1 and
        // 3 into 0x103.
        EXPECT_EQ(d.kindWord, uint16_t(effect->media << 8 | effect->role)) << what;
        EXPECT_EQ(d.type, effect->type) << what;
        // Wrapping both sides in strings compares the text rather than pointers. The particle
        // output expects an empty category.
        EXPECT_EQ(std::wstring(d.category), std::wstring(effect->category)) << what;
        // The effect's flag is reduced to zero or non-zero before it is compared with the table's
        // bool.
        EXPECT_EQ(d.filterObject, effect->filterObject != 0) << what;
        // Also fatal: the loop indexes both lists with one counter, so their lengths have to agree
        // first.
        ASSERT_EQ(d.items.size(), effect->items.size()) << what;
        for (size_t i = 0; i < d.items.size(); ++i) {
            const EffectItem& item = *effect->items[i];
            EXPECT_EQ(d.items[i].kind, item.kind) << what << " item " << i;
            EXPECT_EQ(d.items[i].number.label, item.name) << what << " item " << i;
            // The label has been checked for every kind by now; the default, range and step mean
            // something just for number rows.
            if (d.items[i].kind == EffectItem::KindNumber)
                BuiltinTest::expectNumber(item, d.items[i].number);
        }
    }
}

// Check and colour defaults of the lights and the integer range of the
// shadow.
TEST_F(ControlItems, LightDefaults)
{
    auto sun = registry->createEffect(L"並行光源(カメラ制御)");
    // A cast to a reference throws std::bad_cast when the item is of another type, so a changed
    // kind fails the test here. The label has to exist, as the lookup's result is dereferenced at
    // once.
    const auto& shadow = dynamic_cast<const EffectItemCheck&>(*sun->findItem(L"影を付ける"));
    EXPECT_EQ(1, shadow.value);
    EXPECT_EQ(1, shadow.notify);
    const auto& range = dynamic_cast<const EffectItemInteger&>(*sun->findItem(L"影の範囲"));
    // The table gives this item's kind and label alone, so its default of 20000 and its limits of
    // 1000 to 100000 are pinned here.
    EXPECT_EQ(20000, range.value);
    EXPECT_EQ(1000, range.minimum);
    EXPECT_EQ(100000, range.maximum);
    // White, with all three colour bytes at 255.
    EXPECT_EQ(0xffffffu, dynamic_cast<const EffectItemColor&>(*sun->findItem(L"色")).getRGB());
    auto scene = registry->createEffect(L"シーンチェンジ");
    EXPECT_EQ(1, dynamic_cast<const EffectItemCheck&>(*scene->findItem(L"縦横比固定")).value);
    // The flag is read straight from the found item, so no cast to the select type is needed.
    EXPECT_EQ(1, scene->findItem(L"種類")->notify);
}
