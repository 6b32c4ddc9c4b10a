#include "effect/SharedLists.h"

#include <initializer_list>
#include <memory>

namespace Effect {

namespace {

std::unique_ptr<const EffectItemSelect::SharedList> makeList(std::initializer_list<const wchar_t*> labels)
{
    auto list = std::make_unique<EffectItemSelect::SharedList>();
    int32_t value = 0;
    for (const wchar_t* label : labels)
        list->insert(value++, label);
    return list;
}

} // namespace

const wchar_t* const SvgFileFilter = L"SvgFile (*.svg)\0*.svg\0\0";
const wchar_t* const AllFileFilter = L"AllFile (*.*)\0*.*\0\0";

const EffectItemSelect::SharedList& getBlendModeList()
{
    static const auto list =
        makeList({L"通常", L"加算", L"減算", L"乗算", L"スクリーン", L"オーバーレイ", L"比較(明)", L"比較(暗)",
                  L"輝度", L"色差", L"陰影", L"明暗", L"差分"});
    return *list;
}

const EffectItemSelect::SharedList& getGradationShapeList()
{
    static const auto list = makeList({L"線形", L"円形", L"矩形", L"凸形"});
    return *list;
}

const EffectItemSelect::SharedList& getDeinterlaceList()
{
    static const auto list = makeList({L"奇数", L"偶数", L"二重化"});
    return *list;
}

const EffectItemSelect::SharedList& getGlowShapeList()
{
    static const auto list = makeList({L"通常", L"クロス(4本)", L"クロス(6本)", L"クロス(8本)", L"クロス(10本)",
                                       L"クロス(12本)", L"ライン"});
    return *list;
}

const EffectItemSelect::SharedList& getFlashBlendList()
{
    static const auto list = makeList({L"前方に合成", L"後方に合成", L"光成分のみ"});
    return *list;
}

const EffectItemSelect::SharedList& getColorShiftList()
{
    static const auto list = makeList({L"赤緑A", L"赤青A", L"緑青A", L"赤緑B", L"赤青B", L"緑青B"});
    return *list;
}

const EffectItemSelect::SharedList& getLuminanceKeyModeList()
{
    static const auto list = makeList({L"暗い部分を透過", L"明るい部分を透過", L"明暗部分を透過",
                                       L"明暗部分を透過(補間無し)", L"基準部分を透過", L"基準部分を透過(補間無し)"});
    return *list;
}

const EffectItemSelect::SharedList& getCameraOrientationList()
{
    static const auto list = [] {
        auto made = std::make_unique<EffectItemSelect::SharedList>();
        made->insert(0, L"標準");
        made->insert(3, L"カメラの方を向く");
        return std::unique_ptr<const EffectItemSelect::SharedList>(std::move(made));
    }();
    return *list;
}

} // namespace Effect
