// The parameter items of the mask, wipe, blur, deformation, noise,
// placement, gradation, border and off-screen filters: order, kinds,
// labels, defaults, ranges and steps.
#include "BuiltinFixture.h"

#include "effect/EffectItemColor.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemSelect.h"
#include "effect/builtin/BokehFilter.h"
#include "effect/builtin/BorderFilter.h"
#include "effect/builtin/DeformFilters.h"
#include "effect/builtin/DisplacementFilter.h"
#include "effect/builtin/GradationFilter.h"
#include "effect/builtin/MaskFilters.h"
#include "effect/builtin/NoiseFilter.h"
#include "effect/builtin/PlacementFilters.h"
#include "effect/builtin/TempDraw.h"

using namespace Effect;
using BuiltinTest::ItemRow;
using BuiltinTest::number;
using BuiltinTest::other;

namespace {

constexpr uint8_t Check = EffectItem::KindCheck, Select = EffectItem::KindSelect, Group = EffectItem::KindNumberGroup,
                  Mask = EffectItem::KindMask, Integer = EffectItem::KindInteger, Color = EffectItem::KindColor,
                  ColorUnset = EffectItem::KindColorUnset, Media = EffectItem::KindMediaFile;

class FilterItems : public BuiltinTest::BuiltinRegistry {};

TEST_F(FilterItems, EachFilterHasItsItemsInOrder)
{
    const ItemRow xy[] = {number(L"X", 0, -5000, 5000, 0.1), number(L"Y", 0, -5000, 5000, 0.1), other(Group, L"Group")};
    const ItemRow centre[] = {number(L"中心X", 0, -5000, 5000, 0.1), number(L"中心Y", 0, -5000, 5000, 0.1),
                              other(Group, L"Group")};
    struct Case {
        const wchar_t* name;
        std::vector<ItemRow> rows;
    } cases[] = {
        {MaskFilter::Name,
         {xy[0], xy[1], xy[2], number(L"回転", 0, -3600, 3600, 0.01), number(L"サイズ", 100, 0, 4000, 1),
          number(L"縦横比", 0, -100, 100, 0.01), number(L"ぼかし", 0, 0, 1000, 1), other(Mask, L"マスクの種類"),
          other(Check, L"シーンの長さを合わせる"), other(Check, L"マスクの反転"), other(Check, L"元のサイズに合わせる")}},
        {WipeFilter::Name,
         {number(L"イン", 0.5, 0, 10, 0.01), number(L"アウト", 0.5, 0, 10, 0.01), number(L"ぼかし", 2, 0, 100, 1),
          other(Select, L"ワイプの種類"), other(Check, L"縦横比固定"), other(Check, L"反転(イン)"),
          other(Check, L"反転(アウト)")}},
        {BokehFilter::Name,
         {number(L"範囲", 5, 0, 1000, 1), number(L"光の強さ", 32, 0, 60, 0.1), other(Select, L"形状"),
          other(Check, L"サイズ固定")}},
        {DisplacementFilter::Name,
         {xy[0], xy[1], xy[2], number(L"回転", 0, -3600, 3600, 0.01), number(L"サイズ", 200, 0, 4000, 1),
          number(L"縦横比", 0, -100, 100, 0.001), number(L"ぼかし", 5, 0, 1000, 1),
          number(L"変形X", 0, -5000, 5000, 0.01), number(L"変形Y", 0, -5000, 5000, 0.01),
          number(L"拡大変形", 0, -5000, 5000, 0.01), number(L"拡大縦横", 0, -100, 100, 0.001),
          number(L"回転変形", 0, -5000, 5000, 0.01), other(Select, L"変形方法"), other(Mask, L"マップの種類"),
          other(Check, L"シーンの長さを合わせる"), other(Check, L"元のサイズに合わせる")}},
        {RippleFilter::Name,
         {centre[0], centre[1], centre[2], number(L"幅", 30, 1, 400, 0.1), number(L"高さ", 15, -400, 400, 0.1),
          number(L"速度", 150, -2000, 2000, 0.1), other(Integer, L"波紋数"), other(Integer, L"波紋間隔"),
          other(Integer, L"増幅減衰回数")}},
        {RasterFilter::Name,
         {number(L"横幅", 100, 0, 2000, 1), number(L"高さ", 100, 0, 2000, 1), number(L"周期", 1, -40, 40, 0.01),
          other(Check, L"縦ラスター"), other(Check, L"ランダム振幅")}},
        {PolarFilter::Name,
         {number(L"中心幅", 0, 0, 2000, 1), number(L"拡大率", 100, 100, 800, 0.01),
          number(L"回転", 0, -3600, 3600, 0.01), number(L"渦巻", 0, -8, 8, 0.001)}},
        {ResizeFilter::Name,
         {number(L"拡大率", 100, 0, 10000, 0.001), number(L"X", 100, 0, 10000, 0.001),
          number(L"Y", 100, 0, 10000, 0.001), other(Check, L"補間なし"), other(Check, L"ピクセル数でサイズ指定")}},
        {NoiseFilter::Name,
         {number(L"強さ", 100, 0, 200, 0.1), number(L"速度X", 0, -800, 800, 0.1), number(L"速度Y", 0, -800, 800, 0.1),
          number(L"変化速度", 0, 0, 800, 0.1), number(L"周期X", 1, 0, 100, 0.01), number(L"周期Y", 1, 0, 100, 0.01),
          number(L"しきい値", 0, 0, 100, 0.1), other(Integer, L"シード"), other(Select, L"合成モード"),
          other(Select, L"ノイズの種類")}},
        {ImageLoop::Name,
         {number(L"横回数", 1, 1, 100, 1), number(L"縦回数", 1, 1, 100, 1),
          number(L"オフセットX", 0, -10000, 10000, 0.001), number(L"オフセットY", 0, -10000, 10000, 0.001),
          other(Check, L"個別オブジェクト")}},
        {ObjectDivide::Name, {number(L"横分割数", 10, 1, 100, 1), number(L"縦分割数", 10, 1, 100, 1)}},
        {GradationFilter::Name,
         {number(L"強さ", 100, 0, 100, 0.1), centre[0], centre[1], centre[2], number(L"角度", 0, -3600, 3600, 0.01),
          number(L"幅", 100, 0, 2000, 1), other(Select, L"合成モード"), other(Select, L"形状"),
          other(ColorUnset, L"開始色"), other(ColorUnset, L"終了色")}},
        {BorderFilter::Name,
         {number(L"サイズ", 5, 0, 500, 1), number(L"ぼかし", 5, 0, 100, 1), other(Color, L"縁色"),
          other(Media, L"パターン画像")}},
        {TempDraw::Name, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(System::toUtf8(c.name));
        auto effect = registry->createEffect(c.name);
        ASSERT_TRUE(effect);
        BuiltinTest::expectItems(*effect, c.rows);
    }
}

TEST_F(FilterItems, DefaultsOfTheChoicesAndCounts)
{
    auto ripple = std::dynamic_pointer_cast<RippleFilter>(registry->createEffect(RippleFilter::Name));
    EXPECT_EQ(ripple->amplifier.minimum, -100);
    EXPECT_EQ(ripple->count.maximum, 100);
    auto noise = std::dynamic_pointer_cast<NoiseFilter>(registry->createEffect(NoiseFilter::Name));
    EXPECT_EQ(noise->type.list->getLabel(noise->type.value), L"Type1");
    EXPECT_EQ(noise->blendMode.list->getLabel(1), L"明るさと乗算");
    auto map = std::dynamic_pointer_cast<DisplacementFilter>(registry->createEffect(DisplacementFilter::Name));
    EXPECT_EQ(map->method.list->getLabel(map->method.value), L"移動変形");
    EXPECT_EQ(map->method.list->getLabel(2), L"回転変形");
    EXPECT_TRUE(map->method.notify);
    EXPECT_EQ(map->map.figure, 1);
    auto gradation = std::dynamic_pointer_cast<GradationFilter>(registry->createEffect(GradationFilter::Name));
    EXPECT_EQ(gradation->startColor.toString(), "ffffff");
    EXPECT_EQ(gradation->endColor.toString(), "");
    EXPECT_EQ(gradation->shape.list->getLabel(gradation->shape.value), L"線形");
    auto bokeh = std::dynamic_pointer_cast<BokehFilter>(registry->createEffect(BokehFilter::Name));
    EXPECT_EQ(bokeh->shape.value, 1);
    auto wipe = std::dynamic_pointer_cast<WipeFilter>(registry->createEffect(WipeFilter::Name));
    EXPECT_TRUE(wipe->keepAspect.value);
    EXPECT_FALSE(wipe->invertIn.value || wipe->invertOut.value);
}

} // namespace
