#include "effect/EffectItemFile.h"

#include <cmath>

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemCheck.h"
#include "effect/ItemCast.h"
#include "effect/SceneLookup.h"
#include "render/RenderObjectContext.h"
#include "system/FileName.h"
#include "system/Strings.h"

namespace Effect {

namespace {

std::wstring expanded(const std::wstring& path)
{
    return System::FileName::makeExpandedPath(path);
}

double sceneSeconds(const Edit::Scene& scene, double frames)
{
    return scene.videoRate > 0 ? frames * scene.videoScale / scene.videoRate : 0.0;
}

} // namespace

double getObjectSeconds(const Render::RenderObjectContext& context)
{
    if (!context.object || !context.scene)
        return 0.0;
    return sceneSeconds(*context.scene, context.time - context.object->start);
}

EffectItemFile::EffectItemFile(EffectItemList& owner, std::wstring name, const std::wstring& defaultPath,
                               const wchar_t* fileFilter)
    : EffectItem(owner, KindFile, std::move(name)), fileFilter(fileFilter), path(expanded(defaultPath))
{
}

EffectItemFile::EffectItemFile(const EffectItemFile& source, int)
    : EffectItem(source, 0), fileFilter(source.fileFilter), path(source.path)
{
}

void EffectItemFile::copyValue(const EffectItem& other)
{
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
    path = expanded(value ? value : L"");
}

EffectItemComboFile::EffectItemComboFile(EffectItemList& owner, std::wstring name, uint8_t kind,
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
    if (value >= 0)
        return System::toUtf8(list->getSourceLabel(value));
    return System::toUtf8(path);
}

void EffectItemComboFile::fromString(const std::string& text)
{
    const std::wstring wide = System::fromUtf8(text);
    if (list->contains(wide)) {
        const int32_t found = list->findValue(wide);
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
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

EffectItemMaskSelect::EffectItemMaskSelect(EffectItemList& owner, std::wstring name,
                                           const EffectItemSelect::SharedList* figures, EffectItemCheck* fitItem)
    : EffectItem(owner, KindMask, std::move(name)), figures(figures), fitItem(fitItem)
{
}

EffectItemMaskSelect::EffectItemMaskSelect(const EffectItemMaskSelect& source, int)
    : EffectItem(source, 0), figures(source.figures), figure(source.figure), scene(source.scene), path(source.path),
      fitItem(source.fitItem)
{
}

void EffectItemMaskSelect::copyValue(const EffectItem& other)
{
    const auto& item = itemCast<EffectItemMaskSelect>(other, "Effect::EffectItemMaskSelect::copyValue");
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
    if (findScene(sceneId)) {
        scene = sceneId;
        figure = -1;
    } else {
        scene = -1;
        figure = figures->smallestValue();
    }
}

double EffectItemMaskSelect::getMaskTime(const Render::RenderObjectContext& context) const
{
    double t = getObjectSeconds(context);
    if (scene < 0 || !fitItem || !fitItem->value || !context.object || !context.scene)
        return t;
    const Edit::Scene* source = findScene(scene);
    if (!source)
        return t;
    const double objectSeconds = sceneSeconds(*context.scene, context.object->end - context.object->start + 1);
    if (objectSeconds <= 0.0)
        return 0.0;
    return sceneSeconds(*source, source->lastFrame + 1) * t / objectSeconds;
}

EffectItemMediaFile::EffectItemMediaFile(EffectItemList& owner, std::wstring name, std::wstring fileFilter)
    : EffectItem(owner, KindMediaFile, std::move(name)), fileFilter(std::move(fileFilter))
{
}

EffectItemMediaFile::EffectItemMediaFile(const EffectItemMediaFile& source, int)
    : EffectItem(source, 0), fileFilter(source.fileFilter), path(source.path), scene(source.scene),
      frameCount(source.frameCount)
{
}

void EffectItemMediaFile::copyValue(const EffectItem& other)
{
    const auto& item = itemCast<EffectItemMediaFile>(other, "Effect::EffectItemMediaFile::copyValue");
    path = item.path;
    scene = item.scene;
    frameCount = item.frameCount;
}

bool EffectItemMediaFile::isEqual(const EffectItem& other) const
{
    const auto* item = itemCastIf<EffectItemMediaFile>(other);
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
    const int32_t sceneId = findSceneIdByName(wide);
    if (sceneId >= 0) {
        selectScene(sceneId);
    } else if (wide.find(L'.') != std::wstring::npos) {
        path = expanded(wide);
        scene = -1;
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
    scene = findScene(sceneId) ? sceneId : -1;
    frameCount = 0;
}

void EffectItemMediaFile::updateFrameCount()
{
    if (frameCount > 0)
        return;
    // A file's frame count comes from the input service once files can be
    // opened; a scene's is its last frame.
    if (path.empty() && scene >= 0)
        if (const Edit::Scene* source = findScene(scene))
            frameCount = source->lastFrame;
}

double EffectItemMediaFile::getMediaTime(const Render::RenderObjectContext& context, bool loop)
{
    updateFrameCount();
    double t = getObjectSeconds(context);
    if (!loop || frameCount <= 1 || !path.empty())
        return t;
    if (const Edit::Scene* source = findScene(scene)) {
        const double duration = sceneSeconds(*source, source->lastFrame + 1);
        if (duration > 0.0)
            t = std::fmod(t, duration);
    }
    return t;
}

} // namespace Effect
