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

} // namespace Effect
