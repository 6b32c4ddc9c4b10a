/*
 * Implements the items that name a file, or a choice that can stand in for one: a list option, a
 * figure or a scene. The setters that change a selection also reset its alternatives, so that one
 * choice counts at a time. Rendering turns the choice into pixels: the object's elapsed seconds
 * become a media or mask time, and that time picks the frame fetched from the current
 * MediaImageSource. The preload methods follow the same choice ahead of the render.
 */
#include "effect/EffectItemFile.h"

#include <cmath>

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemCheck.h"
#include "effect/InputFileSource.h"
#include "effect/ItemCast.h"
#include "effect/MediaImageSource.h"
#include "effect/SceneLookup.h"
#include "media/ImageBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "render/ResourceCache.h"
#include "system/FileName.h"
#include "system/Strings.h"

namespace Effect {

namespace {

std::wstring expanded(const std::wstring& path)
{
    return System::FileName::makeExpandedPath(path);
}

// Frame rates are fractions, videoRate over videoScale: 300 frames at 30000/1001 last 300 * 1001 /
// 30000 = 10.01 seconds. A rate of 0 gives 0 instead of a division by zero.
double sceneSeconds(const Edit::Scene& scene, double frames)
{
    return scene.videoRate > 0 ? frames * scene.videoScale / scene.videoRate : 0.0;
}

} // namespace

double getObjectSeconds(const Render::RenderObjectContext& context)
{
    if (!context.object || !context.scene)
        return 0.0;
    // The context's time counts scene frames, so the object's start is taken off first: time 130
    // in an object starting at 100 is 30 frames, or 1 second at 30 frames per second.
    return sceneSeconds(*context.scene, context.time - context.object->start);
}

EffectItemFile::EffectItemFile(EffectItemList& owner, ItemName name, const std::wstring& defaultPath,
                               const wchar_t* fileFilter)
    : EffectItem(owner, KindFile, std::move(name)), fileFilter(fileFilter), path(expanded(defaultPath))
{
}

EffectItemFile::EffectItemFile(const EffectItemFile& source, int)
    : EffectItem(source, 0), fileFilter(source.fileFilter), path(source.path), emptyText(source.emptyText)
{
}

void EffectItemFile::copyValue(const EffectItem& other)
{
    // Just the path is a value. The filter and emptyText describe the item and stay as they are; a
    // clone, by contrast, takes them too.
    path = itemCast<EffectItemFile>(other, "Effect::EffectItemFile::copyValue").path;
}

bool EffectItemFile::isEqual(const EffectItem& other) const
{
    const auto* item = itemCastIf<EffectItemFile>(other);
    return item && item->path == path;
}

std::unique_ptr<EffectItem> EffectItemFile::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemFile(*this, 0));
}

std::string EffectItemFile::toString() const
{
    return System::toUtf8(path);
}

void EffectItemFile::fromString(const std::string& text)
{
    // Paths are stored expanded by each way in, so isEqual can compare the strings as they are.
    path = expanded(System::fromUtf8(text));
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemFile::createControl(
    Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeControl(ItemControlKind::File, parent, effect);
}

const wchar_t* EffectItemFile::getFilePath() const
{
    return path.c_str();
}

void EffectItemFile::setFilePath(const wchar_t* value)
{
    // Null counts as an empty path, so it replaces the current one. The combo and mask items
    // ignore null and empty paths instead.
    path = expanded(value ? value : L"");
}

// A value of 0 or more is an option of the list, and -1 means that the path counts. The readers
// and setFilePath write both fields together, so an option is never left with a stale path beside
// it.
EffectItemComboFile::EffectItemComboFile(EffectItemList& owner, ItemName name, uint8_t kind,
                                         const EffectItemSelect::SharedList* list, const wchar_t* fileFilter,
                                         int32_t value)
    : EffectItem(owner, kind, std::move(name)), list(list), fileFilter(fileFilter), value(value)
{
}

EffectItemComboFile::EffectItemComboFile(const EffectItemComboFile& source, int)
    : EffectItem(source, 0), list(source.list), fileFilter(source.fileFilter), value(source.value),
      path(source.path)
{
}

void EffectItemComboFile::copyValue(const EffectItem& other)
{
    const auto& item = itemCast<EffectItemComboFile>(other, "Effect::EffectItemComboFile::copyValue");
    value = item.value;
    path = item.path;
}

bool EffectItemComboFile::isEqual(const EffectItem& other) const
{
    const auto* item = itemCastIf<EffectItemComboFile>(other);
    return item && item->value == value && item->path == path;
}

std::unique_ptr<EffectItem> EffectItemComboFile::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemComboFile(*this, 0));
}

std::string EffectItemComboFile::toString() const
{
    // Uses the source label, as getDisplayName does not: this text has to be found again by
    // fromString.
    if (value >= 0)
        return System::toUtf8(list->getSourceLabel(value));
    return System::toUtf8(path);
}

void EffectItemComboFile::fromString(const std::string& text)
{
    const std::wstring wide = System::fromUtf8(text);
    // The list is asked before the text is taken for a path, so an option whose name contains a
    // dot is still found as an option. Text that is neither an option nor contains a dot leaves
    // the item unchanged.
    if (list->contains(wide)) {
        const int32_t found = list->findValue(wide);
        // The list may know the name without offering its value; the smallest value then takes its
        // place.
        value = list->hasValue(found) ? found : list->smallestValue();
        path.clear();
    } else if (wide.find(L'.') != std::wstring::npos) {
        path = expanded(wide);
        value = -1;
    }
}

void EffectItemComboFile::fromLegacyString(const std::string& text, const std::wstring&, const std::wstring&, bool)
{
    int32_t option;
    // Older text may give the option in a form that readLegacyOption understands. Anything else is
    // read like current text.
    if (readLegacyOption(*list, text, option)) {
        path.clear();
        value = option;
        return;
    }
    fromString(text);
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemComboFile::createControl(
    Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeControl(ItemControlKind::ComboFile, parent, effect);
}

const wchar_t* EffectItemComboFile::getFilePath() const
{
    return path.c_str();
}

void EffectItemComboFile::setFilePath(const wchar_t* value_)
{
    // An empty path keeps the current selection, so a chosen option is not lost.
    if (!value_ || !*value_)
        return;
    path = expanded(value_);
    value = -1;
}

std::wstring EffectItemComboFile::getDisplayName() const
{
    if (value >= 0)
        return list->getLabel(value);
    const size_t slash = path.find_last_of(L"/\\");
    // Either slash ends the folder part: "a/b\c.png" is shown as "c.png", and a path without one
    // is shown whole.
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The choice is spread over three fields, read in a fixed order: a scene of 0 or more wins, then a
// figure of 0 or more, and with both negative the path counts. Code that sets one of them must
// reset the other two.
EffectItemMaskSelect::EffectItemMaskSelect(EffectItemList& owner, ItemName name,
                                           const EffectItemSelect::SharedList* figures, EffectItemCheck* fitItem)
    : EffectItem(owner, KindMask, std::move(name)), figures(figures), fitItem(fitItem)
{
}

// The clone points to the same fit item as its source. Asking a snapshot for its mask time
// therefore reads the live check, and needs the effect that owns it to be still there.
EffectItemMaskSelect::EffectItemMaskSelect(const EffectItemMaskSelect& source, int)
    : EffectItem(source, 0), figures(source.figures), figure(source.figure), scene(source.scene), path(source.path),
      fitItem(source.fitItem)
{
}

void EffectItemMaskSelect::copyValue(const EffectItem& other)
{
    const auto& item = itemCast<EffectItemMaskSelect>(other, "Effect::EffectItemMaskSelect::copyValue");
    // The fit item and the figure list are not copied, because they belong to the effect this item
    // is part of.
    figure = item.figure;
    scene = item.scene;
    path = item.path;
}

bool EffectItemMaskSelect::isEqual(const EffectItem& other) const
{
    const auto* item = itemCastIf<EffectItemMaskSelect>(other);
    return item && item->figure == figure && item->scene == scene && item->path == path;
}

std::unique_ptr<EffectItem> EffectItemMaskSelect::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemMaskSelect(*this, 0));
}

std::string EffectItemMaskSelect::toString() const
{
    if (figure < 0 && scene < 0)
        return System::toUtf8(path);
    if (scene < 0)
        return System::toUtf8(figures->getSourceLabel(figure));
    return System::toUtf8(getSceneName(scene));
}

void EffectItemMaskSelect::fromString(const std::string& text)
{
    const std::wstring wide = System::fromUtf8(text);
    // Names are tried as a figure, then as a scene, then as a path, so a figure hides a scene of
    // the same name. Text that matches none of them leaves the selection alone.
    if (figures->contains(wide)) {
        const int32_t found = figures->findValue(wide);
        figure = figures->hasValue(found) ? found : figures->smallestValue();
        path.clear();
        scene = -1;
        return;
    }
    const int32_t sceneId = findSceneIdByName(wide);
    if (sceneId >= 0) {
        selectScene(sceneId);
        return;
    }
    // A leading asterisk marks a temporary image of the render. It needs no dot and is kept as
    // written, since getMaskImage looks up the rest of it by name and expanding it as a file path
    // could change that name.
    if (wide.find(L'.') != std::wstring::npos || (!wide.empty() && wide.front() == L'*')) {
        path = wide.front() == L'*' ? wide : expanded(wide);
        figure = -1;
        scene = -1;
    }
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemMaskSelect::createControl(
    Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeControl(ItemControlKind::MaskSelect, parent, effect);
}

const wchar_t* EffectItemMaskSelect::getFilePath() const
{
    return path.c_str();
}

void EffectItemMaskSelect::setFilePath(const wchar_t* value)
{
    if (!value || !*value)
        return;
    path = expanded(value);
    figure = -1;
    scene = -1;
}

void EffectItemMaskSelect::selectScene(int32_t sceneId)
{
    path.clear();
    // A scene that does not exist falls back to the smallest figure. With all three fields reset,
    // the item would instead count as a file with an empty path.
    if (findScene(sceneId)) {
        scene = sceneId;
        figure = -1;
    } else {
        scene = -1;
        figure = figures->smallestValue();
    }
}

// With the fit check on, the scene's whole length is stretched or squeezed to the object's. For an
// object of 4 seconds and a scene of 10, 1 second into the object gives 10 * 1 / 4 = 2.5 seconds
// into the scene. Otherwise the object's own time is returned.
double EffectItemMaskSelect::getMaskTime(const Render::RenderObjectContext& context) const
{
    double t = getObjectSeconds(context);
    if (scene < 0 || !fitItem || !fitItem->value || !context.object || !context.scene)
        return t;
    const Edit::Scene* source = findScene(scene);
    if (!source)
        return t;
    // The end frame belongs to the object, hence the added 1: frames 0 to 99 are 100 frames, or 4
    // seconds at 25 frames per second.
    const double objectSeconds = sceneSeconds(*context.scene, context.object->end - context.object->start + 1);
    // Also covers a scene without a frame rate, where sceneSeconds gives 0 and the division below
    // would fail.
    if (objectSeconds <= 0.0)
        return 0.0;
    return sceneSeconds(*source, source->lastFrame + 1) * t / objectSeconds;
}

EffectItemMediaFile::EffectItemMediaFile(EffectItemList& owner, ItemName name, std::wstring fileFilter)
    : EffectItem(owner, KindMediaFile, std::move(name)), fileFilter(std::move(fileFilter))
{
}

EffectItemMediaFile::EffectItemMediaFile(const EffectItemMediaFile& source, int)
    : EffectItem(source, 0), fileFilter(source.fileFilter), path(source.path), scene(source.scene),
      frameCount(source.frameCount), fileRate(source.fileRate), fileScale(source.fileScale)
{
}

void EffectItemMediaFile::copyValue(const EffectItem& other)
{
    const auto& item = itemCast<EffectItemMediaFile>(other, "Effect::EffectItemMediaFile::copyValue");
    path = item.path;
    scene = item.scene;
    // The cached facts belong to the path and travel with it, which spares another look at the
    // file.
    frameCount = item.frameCount;
    fileRate = item.fileRate;
    fileScale = item.fileScale;
}

bool EffectItemMediaFile::isEqual(const EffectItem& other) const
{
    const auto* item = itemCastIf<EffectItemMediaFile>(other);
    // The cached facts are left out: they are filled in during use, so comparing them would make
    // an untouched item differ from its own earlier snapshot.
    return item && item->path == path && item->scene == scene;
}

std::unique_ptr<EffectItem> EffectItemMediaFile::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemMediaFile(*this, 0));
}

std::string EffectItemMediaFile::toString() const
{
    if (!path.empty())
        return System::toUtf8(path);
    if (scene >= 0)
        return System::toUtf8(getSceneName(scene));
    return {};
}

void EffectItemMediaFile::fromString(const std::string& text)
{
    const std::wstring wide = System::fromUtf8(text);
    // Scenes are tried first, so a scene whose name contains a dot is not taken for a file.
    const int32_t sceneId = findSceneIdByName(wide);
    if (sceneId >= 0) {
        selectScene(sceneId);
    } else if (wide.find(L'.') != std::wstring::npos) {
        path = expanded(wide);
        scene = -1;
        // Zero marks the cached facts as out of date, and updateFrameCount reads them again on the
        // next use.
        frameCount = 0;
    }
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemMediaFile::createControl(
    Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeControl(ItemControlKind::MediaFile, parent, effect);
}

const wchar_t* EffectItemMediaFile::getFilePath() const
{
    return path.c_str();
}

void EffectItemMediaFile::setFilePath(const wchar_t* value)
{
    path = expanded(value ? value : L"");
    scene = -1;
    frameCount = 0;
}

void EffectItemMediaFile::selectScene(int32_t sceneId)
{
    path.clear();
    // An unknown scene leaves nothing selected, and toString then returns empty text. The mask
    // item picks a figure in this case.
    scene = findScene(sceneId) ? sceneId : -1;
    frameCount = 0;
}

// Fills the cached facts once per selection. A file that cannot be opened, or that reports no
// frames, leaves the count at 0 and is asked about again on each call.
void EffectItemMediaFile::updateFrameCount()
{
    if (frameCount > 0)
        return;
    if (!path.empty()) {
        InputFileFacts facts;
        auto* files = InputFileSource::current();
        if (files && files->getInputFile(path, InputFileSource::ModeVideo, facts)) {
            frameCount = facts.frameCount;
            fileRate = facts.videoRate;
            fileScale = facts.videoScale;
        }
        return;
    }
    if (scene >= 0)
        if (const Edit::Scene* source = findScene(scene))
            frameCount = source->lastFrame;
}

double EffectItemMediaFile::getMediaTime(const Render::RenderObjectContext& context, bool loop)
{
    // Has to come first, because the loop test and the duration below use the facts it fills in.
    updateFrameCount();
    double t = getObjectSeconds(context);
    // Without looping the time may run past the end of the media. A single frame has nothing to
    // repeat.
    if (!loop || frameCount <= 1)
        return t;
    double duration = 0.0;
    if (!path.empty()) {
        if (fileRate > 0 && fileScale > 0)
            duration = double(frameCount) * double(fileScale) / double(fileRate);
    } else if (const Edit::Scene* source = findScene(scene)) {
        // The length is taken from the scene itself, with 1 added because lastFrame is an index.
        duration = sceneSeconds(*source, source->lastFrame + 1);
    }
    // Wraps the time into the media: 300 frames at 30 per second last 10 seconds, so 23 seconds
    // becomes 3. An unknown duration leaves the time as it is, since fmod by 0 is not a number.
    if (duration > 0.0)
        t = std::fmod(t, duration);
    return t;
}

std::shared_ptr<Media::ResourceBuffer> EffectItemMediaFile::getImage(const Render::RenderObjectContext& context,
                                                                     bool loop)
{
    MediaImageSource* source = MediaImageSource::current();
    if (!source)
        return nullptr;
    // Runs before the still image test below, which needs the frame count that this call fills in.
    const double t = getMediaTime(context, loop);
    std::shared_ptr<Media::ImageBuffer> frame;
    if (!path.empty()) {
        // A still image (or a file without video frames) is uploaded once
        // and shared through the GPU image cache.
        if (frameCount <= 1)
            return source->getImageResource(path);
        frame = source->getVideoFrame(path, 0, t);
    } else if (scene >= 1) {
        // Scene 0 is passed over here as in preloadImage, and comes out as no image.
        frame = source->getSceneFrame(scene, t);
    }
    if (!frame || frame->width == 0 || frame->height == 0)
        return nullptr;
    return std::shared_ptr<Media::ResourceBuffer>(Media::ResourceBuffer::ResourceBufferFromImage(*frame));
}

void EffectItemMediaFile::preloadImage(const Render::RenderObjectContext& context, bool loop)
{
    MediaImageSource* source = MediaImageSource::current();
    if (!source)
        return;
    // The time is worked out just as in getImage, so with the same context and loop flag the frame
    // prepared here is the one asked for later. A change to the branches in one method has to be
    // made in the other.
    const double t = getMediaTime(context, loop);
    if (!path.empty()) {
        if (frameCount <= 1)
            source->preloadImageFile(path);
        else
            source->preloadVideoFrame(path, 0, t);
    } else if (scene >= 1) {
        source->preloadSceneFrame(scene, t);
    }
}

// Returns a buffer the caller owns, or null where there is no mask to use. The width and height
// matter just for figures, which are created for that size; files and scene frames are passed on
// without regard to it.
std::unique_ptr<Media::ResourceBuffer> EffectItemMaskSelect::getMaskImage(const Render::RenderObjectContext& context,
                                                                          uint32_t width, uint32_t height)
{
    if (figure < 0 && scene < 0) {
        if (!path.empty() && path.front() == L'*') {
            // A temporary image of this render, named by the rest.
            if (!context.resourceCache)
                return nullptr;
            // The asterisk is cut off for the lookup, so "*mask" finds the cached image "mask". A
            // clone is handed out because the cache keeps its own image for later users.
            auto image = context.resourceCache->find(System::toUtf8(path.substr(1)));
            return image ? image->clone() : nullptr;
        }
        MediaImageSource* source = MediaImageSource::current();
        if (!source || path.empty())
            return nullptr;
        auto image = source->getImageFile(path);
        if (!image || image->width == 0 || image->height == 0)
            return nullptr;
        return Media::ResourceBuffer::ResourceBufferFromImage(*image);
    }
    MediaImageSource* source = MediaImageSource::current();
    if (!source)
        return nullptr;
    if (scene < 0)
        return source->createFigureImage(figure, context.scene, width, height);
    // Scene 0 gives no mask, and preloadMask skips it as well.
    if (scene == 0)
        return nullptr;
    // The time may be stretched by the fit check, so preloadMask has to use getMaskTime too, or it
    // would prepare a different frame.
    auto frame = source->getSceneFrame(scene, getMaskTime(context));
    if (!frame || frame->width == 0 || frame->height == 0)
        return nullptr;
    return Media::ResourceBuffer::ResourceBufferFromImage(*frame);
}

void EffectItemMaskSelect::preloadMask(const Render::RenderObjectContext& context)
{
    MediaImageSource* source = MediaImageSource::current();
    if (!source)
        return;
    if (figure < 0 && scene < 0) {
        // Temporary images are looked up in the render's own cache, so there is no file to
        // prepare. Figures, which reach neither branch here, are not preloaded either.
        if (!path.empty() && path.front() != L'*')
            source->preloadImageFile(path);
        return;
    }
    if (scene > 0)
        source->preloadSceneFrame(scene, getMaskTime(context));
}

// The kind byte is tested before the cast, so the cast runs at most once. The search ends at the
// first item of that kind, with null if its class is a different one; mask and media items have
// other kinds and are passed over.
EffectItemFile* findFirstFileItem(const EffectItemList& items)
{
    for (EffectItem* item : items)
        if (item->kind == EffectItem::KindFile)
            return dynamic_cast<EffectItemFile*>(item);
    return nullptr;
}

} // namespace Effect
