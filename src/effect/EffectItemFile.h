#pragma once

#include "effect/EffectItem.h"
#include "effect/EffectItemSelect.h"

#include <cstdint>
#include <memory>

namespace Media {
class ResourceBuffer;
}
namespace Render {
class RenderObjectContext;
}

namespace Effect {

class EffectItemCheck;

// A file path (kind 6). Paths are stored with their leading path variable
// expanded.
class EffectItemFile : public EffectItem {
public:
    EffectItemFile(EffectItemList& owner, ItemName name, const std::wstring& defaultPath,
                   const wchar_t* fileFilter);

    PLOMER2_EFFECT_ITEM_VALUE_OVERRIDES
    std::shared_ptr<Component::EffectItemBaseControl> createControl(
        Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect) override;
    const wchar_t* getFilePath() const override;
    void setFilePath(const wchar_t* path) override;

    // A file-dialog filter owned elsewhere.
    const wchar_t* fileFilter;
    std::wstring path;
    // What the file row shows while no file is chosen, owned elsewhere;
    // null for the common "未選択".
    const wchar_t* emptyText = nullptr;

private:
    EffectItemFile(const EffectItemFile& source, int);
};

// The first item of the file kind in the list, when it is a plain file item
// (the item whose row an effect's file action belongs to); null when the
// first such item is of another class or there is none.
EffectItemFile* findFirstFileItem(const EffectItemList& items);

// A choice from a list, or a file instead (value -1).
class EffectItemComboFile : public EffectItem {
public:
    EffectItemComboFile(EffectItemList& owner, ItemName name, uint8_t kind,
                        const EffectItemSelect::SharedList* list, const wchar_t* fileFilter, int32_t value);

    PLOMER2_EFFECT_ITEM_VALUE_OVERRIDES
    void fromLegacyString(const std::string& text, const std::wstring& key, const std::wstring& effectName,
                          bool isNumber) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(
        Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect) override;
    const wchar_t* getFilePath() const override;
    void setFilePath(const wchar_t* path) override;

    // The option's label, or the file's name without its folder.
    std::wstring getDisplayName() const;

    const EffectItemSelect::SharedList* list;
    const wchar_t* fileFilter;
    int32_t value;
    std::wstring path;

protected:
    EffectItemComboFile(const EffectItemComboFile& source, int);
};

// The mask of the mask filters (kind 15): a figure of the figure list, a
// scene of the project, or an image file ("*" names a temporary image of
// the render).
class EffectItemMaskSelect : public EffectItem {
public:
    EffectItemMaskSelect(EffectItemList& owner, ItemName name, const EffectItemSelect::SharedList* figures,
                         EffectItemCheck* fitItem);

    PLOMER2_EFFECT_ITEM_VALUE_OVERRIDES
    std::shared_ptr<Component::EffectItemBaseControl> createControl(
        Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect) override;
    const wchar_t* getFilePath() const override;
    void setFilePath(const wchar_t* path) override;

    void selectScene(int32_t sceneId);
    // Seconds into the mask's source at the context's time: a fitted scene
    // plays whole over the object's length.
    double getMaskTime(const Render::RenderObjectContext& context) const;
    // The mask as a new GPU image (a figure drawn at width × height); null
    // when there is none. On the object thread of a render.
    std::unique_ptr<Media::ResourceBuffer> getMaskImage(const Render::RenderObjectContext& context, uint32_t width,
                                                        uint32_t height);
    // Queues what getMaskImage will need; from the effect's pre-input step.
    void preloadMask(const Render::RenderObjectContext& context);

    const EffectItemSelect::SharedList* figures;
    int32_t figure = 1;
    int32_t scene = -1;
    std::wstring path;
    // "シーンの長さを合わせる" of the owning effect, or null.
    EffectItemCheck* fitItem;

private:
    EffectItemMaskSelect(const EffectItemMaskSelect& source, int);
};

// An image or video file, or a scene of the project (kind 20).
class EffectItemMediaFile : public EffectItem {
public:
    EffectItemMediaFile(EffectItemList& owner, ItemName name, std::wstring fileFilter = {});

    PLOMER2_EFFECT_ITEM_VALUE_OVERRIDES
    std::shared_ptr<Component::EffectItemBaseControl> createControl(
        Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect) override;
    const wchar_t* getFilePath() const override;
    void setFilePath(const wchar_t* path) override;

    void selectScene(int32_t sceneId);
    // Seconds into the media at the context's time, wrapped to the media's
    // length when looping.
    double getMediaTime(const Render::RenderObjectContext& context, bool loop);
    // The image of the file (a still image, or the video frame at the media
    // time) or of the scene's frame, as a shared GPU image; null when there
    // is none (the root scene included). On the object thread of a render.
    std::shared_ptr<Media::ResourceBuffer> getImage(const Render::RenderObjectContext& context, bool loop);
    // Queues what getImage will need; from the effect's pre-input step.
    void preloadImage(const Render::RenderObjectContext& context, bool loop);

    std::wstring fileFilter;
    std::wstring path;
    int32_t scene = -1;
    // Frames of the file's video, or the scene's last frame; 0 until known.
    // Written by the render workers.
    int32_t frameCount = 0;
    // The file's frame rate as rate / scale, known with the frame count.
    int32_t fileRate = 0;
    int32_t fileScale = 0;

private:
    EffectItemMediaFile(const EffectItemMediaFile& source, int);
    void updateFrameCount();
};

// Seconds since the object's start at the context's time, in the context's
// scene rate.
double getObjectSeconds(const Render::RenderObjectContext& context);

} // namespace Effect
