#pragma once

#include "cache/CacheService.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectNames.h"
#include "effect/EffectOf.h"
#include "effect/builtin/ImageSequence.h"

namespace Effect {

// "画像ファイル": an object made from an image file, or from a numbered
// sequence of image files played one per frame. The image goes through the
// GPU image cache, so a still shown on many frames is decoded and uploaded
// once.
class ImageLoad : public EffectOf<ImageLoad>, public Cache::CacheInstance {
public:
    static constexpr const wchar_t* Name = EffectName::Image;

    ImageLoad();
    ImagePointer inputVideo(Render::RenderObjectContext& context) override;
    void preInputVideo(Render::RenderObjectContext& context) override;
    // The file shown and the media generation: a still image is the same
    // image until the file or the cached media are renewed.
    bool appendResultKey(Render::RenderObjectContext& context, std::wstring& key) override;
    std::wstring getDisplayName() const override;
    bool notifyEvent(const EffectEvent& event) override;
    bool canAcceptFile(EffectItem* item, const std::wstring& path) override;
    // A press on the file row shows the path, the image's size and the
    // reader that opens it.
    void setupControl(Component::EffectSetting& setting) override;

    // The text of that tooltip: the path alone when no reader opens the
    // file.
    std::wstring fileActionText() const;

    // The file shown at the context's frame: the sequence file when
    // "連番ファイル" is on, else the file itself; empty without a file.
    std::wstring fileForContext(const Render::RenderObjectContext& context);

    EffectItemFile file;
    EffectItemNumber number{items, L"表示番号", 0, 0, 10000, 1};
    EffectItemCheck sequence{items, L"連番ファイル", false};

private:
    ImageSequence sequenceIndex_;
};

} // namespace Effect
