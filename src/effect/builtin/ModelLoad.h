#pragma once

#include "cache/CacheService.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectNames.h"
#include "effect/EffectOf.h"
#include "system/FileFilters.h"

namespace Effect {

// "モデルファイル": a Wavefront OBJ model drawn straight into the scene
// through the object's output; the input itself yields no image.
class ModelLoad : public EffectOf<ModelLoad>, public Cache::CacheInstance {
public:
    static constexpr const wchar_t* Name = EffectName::Model;

    ModelLoad();
    ImagePointer inputVideo(Render::RenderObjectContext& context) override;
    void preInputVideo(Render::RenderObjectContext& context) override;
    std::wstring getDisplayName() const override;
    bool notifyEvent(const EffectEvent& event) override;
    bool canAcceptFile(EffectItem* item, const std::wstring& path) override;
    // A press on the file row shows the whole path.
    void setupControl(Component::EffectSetting& setting) override;

    // The model cache's key: the path, marked with "*" for the adjusted
    // coordinate system.
    std::wstring modelKey() const;

    EffectItemFile file{items, L"ファイル", L"", System::FileFilter::Model};
    EffectItemCheck adjust{items, L"座標系を調整", false};
};

} // namespace Effect
