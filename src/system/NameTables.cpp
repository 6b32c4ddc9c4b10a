/*
 * Supplies fixed maps from stored item values to display names. All but cameraFacing pass their
 * texts to numbered, so a text's place in its list decides its value. Each map is a local static
 * that callers share by const reference.
 */
#include "system/NameTables.h"

#include <initializer_list>

namespace System::NameTable {
namespace {

// Values count up from 0, so a new text belongs at the end: placed earlier, it would shift the
// ones after it and stored values would show the wrong name. The map keeps the bare pointers,
// which is why the texts must be literals.
Table numbered(std::initializer_list<const wchar_t*> texts)
{
    Table table;
    int32_t value = 0;
    for (const wchar_t* text : texts)
        table.emplace(value++, text);
    return table;
}

} // namespace

const Table& textDecoration()
{
    static const Table table = numbered({L"標準文字", L"影付き文字", L"影付き文字(薄)", L"縁取り文字", L"縁取り文字(細)",
                                         L"縁取り文字(太)", L"縁取り文字(角)"});
    return table;
}

const Table& textAlignment()
{
    // Values 0 to 8 run left, centre, right within each row, so 5 is right in the middle row. From
    // 9 on, the vertical layouts run top, centre, bottom within each column, starting with the
    // right one: 13 is centre in the middle column.
    static const Table table = numbered({L"左寄せ[上]", L"中央揃え[上]", L"右寄せ[上]", L"左寄せ[中]",
                                         L"中央揃え[中]", L"右寄せ[中]", L"左寄せ[下]", L"中央揃え[下]",
                                         L"右寄せ[下]", L"縦書 上寄[右]", L"縦書 中央[右]", L"縦書 下寄[右]",
                                         L"縦書 上寄[中]", L"縦書 中央[中]", L"縦書 下寄[中]", L"縦書 上寄[左]",
                                         L"縦書 中央[左]", L"縦書 下寄[左]"});
    return table;
}

const Table& blendMode()
{
    static const Table table = numbered({L"通常", L"加算", L"減算", L"乗算", L"スクリーン", L"オーバーレイ",
                                         L"比較(明)", L"比較(暗)", L"輝度", L"色差", L"陰影", L"明暗", L"差分"});
    return table;
}

const Table& imageComposite()
{
    static const Table table = numbered({L"前方から合成", L"後方から合成", L"色情報を上書き",
                                         L"輝度をアルファ値として上書き", L"輝度をアルファ値として乗算"});
    return table;
}

const Table& flash()
{
    static const Table table = numbered({L"前方に合成", L"後方に合成", L"光成分のみ"});
    return table;
}

const Table& glow()
{
    static const Table table = numbered({L"通常", L"クロス(4本)", L"クロス(6本)", L"クロス(8本)", L"クロス(10本)",
                                         L"クロス(12本)", L"ライン"});
    return table;
}

const Table& luminanceKey()
{
    static const Table table = numbered({L"暗い部分を透過", L"明るい部分を透過", L"明暗部分を透過",
                                         L"明暗部分を透過(補間無し)", L"基準部分を透過", L"基準部分を透過(補間無し)"});
    return table;
}

const Table& displacement()
{
    static const Table table = numbered({L"移動変形", L"拡大変形", L"回転変形"});
    return table;
}

const Table& noiseApply()
{
    static const Table table = numbered({L"アルファ値と乗算", L"明るさと乗算"});
    return table;
}

const Table& noiseType()
{
    static const Table table = numbered({L"Type1", L"Type2", L"Type3", L"Type4", L"Type5", L"Type6"});
    return table;
}

const Table& colorShift()
{
    static const Table table = numbered({L"赤緑A", L"赤青A", L"緑青A", L"赤緑B", L"赤青B", L"緑青B"});
    return table;
}

const Table& gradationShape()
{
    static const Table table = numbered({L"線形", L"円形", L"矩形", L"凸形"});
    return table;
}

const Table& deinterlace()
{
    static const Table table = numbered({L"奇数", L"偶数", L"二重化"});
    return table;
}

const Table& cameraFacing()
{
    // Written out because numbered cannot leave a gap; looking up 1 or 2 finds no entry.
    static const Table table{{0, L"標準"}, {3, L"カメラの方を向く"}};
    return table;
}

} // namespace System::NameTable
