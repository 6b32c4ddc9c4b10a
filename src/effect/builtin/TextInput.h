#pragma once

#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectItemText.h"
#include "effect/EffectNames.h"
#include "effect/script/ScriptEffect.h"

#include <functional>
#include <memory>
#include <string>

namespace Media {
class TextDraw;
}

namespace Effect {

// "テキスト": an object made from a text laid out in a font, with spacing,
// alignment (horizontal or vertical writing), an outline or a shadow, bold
// and italic, revealed at a display speed. It makes one image, or one
// object per character that runs the object's filters and output on its
// own, optionally laid along the object's movement path. Inline scripts
// between "<?" and "?>" run with the default script engine and are
// replaced by what they print with `mes`.
class TextInput : public ScriptEffect {
public:
    static constexpr const wchar_t* Name = EffectName::Text;
    static constexpr const wchar_t* FileExtension = L"txt";

    // One entry of the alignment list: the aligned point as a fraction of
    // the text's width and height from its centre, the line alignment
    // (0 start, 0.5 centre, 1 end) and the writing direction.
    struct Alignment {
        float anchorX;
        float anchorY;
        float line;
        bool vertical;
    };
    static constexpr int32_t AlignmentCount = 18;
    static const Alignment& alignmentOf(int32_t value);
    static const EffectItemSelect::SharedList& getDecorationList();
    static const EffectItemSelect::SharedList& getAlignmentList();

    // Instances share their prototype's resource (the default engine).
    explicit TextInput(std::shared_ptr<CommonResource> resource = nullptr);
    std::shared_ptr<EffectBase> createInstance() const override;
    ImagePointer inputVideo(Render::RenderObjectContext& context) override;
    std::wstring getDisplayName() const override;
    void updateItems() override;
    bool canAcceptFile(EffectItem* item, const std::wstring& path) override;
    bool notifyEvent(const EffectEvent& event) override;

    // The text with every inline script replaced by what `run` gives for
    // its inner text. A script runs from "<?" to the next "?>" after it; a
    // NUL between them means that "<?" opens no script.
    static std::wstring expandInlineScripts(const std::wstring& text,
                                            const std::function<std::wstring(const std::wstring&)>& run);
    // The text with its inline scripts run at the context.
    std::wstring expandText(Render::RenderObjectContext& context);
    // Runs one inline script ("=expr" prints expr) at the context and gives
    // what it printed; a failing script is logged and gives nothing.
    std::wstring expandScript(Render::RenderObjectContext& context, const std::wstring& script);

    // The timeline's text for a text (at most 100 characters and "...";
    // line feeds as U+23CE, other control characters as blanks).
    static std::wstring displayText(const std::wstring& text);

    EffectItemNumber size{items, L"サイズ", 40, 1, 1000, 0.01};
    EffectItemNumber characterSpacing{items, L"字間", 0, -500, 500, 0.01};
    EffectItemNumber lineSpacing{items, L"行間", 0, -500, 500, 0.01};
    EffectItemNumber displaySpeed{items, L"表示速度", 0, 0, 100, 0.01};
    EffectItemFontSelect font{items, L"フォント"};
    EffectItemColor textColor{items, L"文字色", 0xffffff};
    EffectItemColor decorationColor{items, L"影・縁色", 0x000000};
    EffectItemSelectButton decoration{items, L"文字装飾", 0, &getDecorationList(), 0.0f, 0.4f};
    EffectItemSelectButton alignment{items, L"文字揃え", 0, &getAlignmentList(), 0.4f, 0.8f};
    EffectItemCheckButton bold{items, L"B", false, 0.8f, 0.9f};
    EffectItemCheckButton italic{items, L"I", false, 0.9f, 1.0f};
    EffectItemText text{items, L"テキスト", L""};
    EffectItemCheck perCharacter{items, L"文字毎に個別オブジェクト", false};
    EffectItemCheck autoScroll{items, L"自動スクロール", false};
    EffectItemCheck onPath{items, L"移動座標上に表示", false};
    EffectItemCheck autoLength{items, L"オブジェクトの長さを自動調節", false};

private:
    // The drawing of `expanded` with the items read at the context's time
    // (without a context: their first values at time 0).
    std::unique_ptr<Media::TextDraw> makeTextDraw(const std::wstring& expanded,
                                                  const Render::RenderObjectContext* context) const;
    void drawCharacters(Render::RenderObjectContext& context, Media::TextDraw& draw, const Alignment& align);
    ImagePointer scroll(Render::RenderObjectContext& context, ImagePointer image, const Alignment& align) const;
    bool fitObjectLength(const EffectEvent& event);

    // The text after the inline scripts ran; rebuilt on each use (render
    // thread).
    std::wstring expanded_;
};

} // namespace Effect
