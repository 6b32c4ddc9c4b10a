/*
 * Supplies an object's picture from a file on disk. fileForContext decides which file belongs to a
 * frame, and inputVideo, preInputVideo and appendResultKey all go through it, so the preloaded
 * file, the drawn file and the cache key agree for the same context. The sequence index remembers
 * a folder listing between frames; notifyEvent drops it when an item changes or a file is set, so
 * the next lookup lists the folder again.
 */
#include "effect/builtin/ImageLoad.h"

#include "edit/DialogText.h"
#include "edit/EditErrors.h"
#include "edit/Object.h"
#include "edit/UpdateSection.h"
#include "effect/InputFileSource.h"
#include "effect/KnownMovements.h"
#include "effect/SettingControlLink.h"
#include "media/ResourceBuffer.h"
#include "plugin/InputService.h"
#include "render/RenderObjectContext.h"
#include "system/FileName.h"
#include "system/Strings.h"

#include <cmath>

namespace Effect {

namespace {

constexpr const wchar_t* unsupportedFile = L"このファイルには対応していません";

const wchar_t* imageFileFilter()
{
    auto* input = Plugin::InputService::instance();
    return input ? input->imageFilter().c_str() : L"";
}

} // namespace

ImageLoad::ImageLoad()
    : EffectOf(Name, RoleInput, MediaVideo, MediaVideo), file(items, L"ファイル", L"", imageFileFilter())
{
    // Declared after `file`, so the item order is the file, the number,
    // then the check.
    file.notify = 1;
    sequence.notify = 1;
}

// Without a chosen file the result is empty, which the callers take as nothing to show. With the
// sequence check off, the number item has no effect.
std::wstring ImageLoad::fileForContext(const Render::RenderObjectContext& context)
{
    if (file.path.empty())
        return {};
    if (!sequence.value)
        return file.path;
    // An unmoved "表示番号" of 0 plays the sequence one file per frame from
    // the chosen number.
    const bool still = !number.movement || number.movement == KnownMovements::noMove;
    // Frames count from the object's start: an object starting at 100 and drawn at frame 103 asks
    // for offset 3, so a chosen "img0005.png" gives number 8.
    if (still && number.getPointValue(0) == 0.0 && context.object)
        return sequenceIndex_.fileAfterFirst(file.path, int64_t(context.frame) - context.object->start);
    // A number that moves or is not 0 names the file directly. Fractions round to the nearest, so
    // 7.5 asks for 8, and a value below the chosen number shows the chosen one.
    return sequenceIndex_.fileFor(file.path, std::llround(number.getValue(context)));
}

ImagePointer ImageLoad::inputVideo(Render::RenderObjectContext& context)
{
    const std::wstring name = fileForContext(context);
    auto* cache = cacheService();
    if (name.empty() || !cache)
        return nullptr;
    return cache->vramCache().createImageResource(name);
}

// The key is extended only on success; on false it is left as it came. The line breaks keep the
// generation and the name apart, since a Windows file name cannot contain one.
bool ImageLoad::appendResultKey(Render::RenderObjectContext& context, std::wstring& key)
{
    const std::wstring name = fileForContext(context);
    InputFileSource* source = InputFileSource::current();
    if (name.empty() || !source)
        return false;
    key += std::wstring(Name) + L'\n' + std::to_wstring(source->mediaGeneration()) + L'\n' + name + L'\n';
    return true;
}

void ImageLoad::preInputVideo(Render::RenderObjectContext& context)
{
    const std::wstring name = fileForContext(context);
    if (auto* cache = cacheService(); cache && !name.empty())
        cache->vramCache().preloadImageFile(name);
}

// Cuts after the last separator of either kind. The name is that of the chosen file, even while a
// sequence shows another one.
std::wstring ImageLoad::getDisplayName() const
{
    if (file.path.empty())
        return EffectBase::getDisplayName();
    const size_t slash = file.path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? file.path : file.path.substr(slash + 1);
}

bool ImageLoad::canAcceptFile(EffectItem*, const std::wstring& path)
{
    return System::FileName::findFilterIndex(file.fileFilter, path) > 0;
}

bool ImageLoad::notifyEvent(const EffectEvent& event)
{
    switch (event.code) {
    case EffectEvent::FileCreated:
        sequenceIndex_.invalidate();
        if (const std::wstring* path = event.getPath())
            file.setFilePath(path->c_str());
        return true;
    case EffectEvent::ItemChanged: {
        // Done before the item is known, so a change of the number or the check also forces a
        // fresh listing.
        sequenceIndex_.invalidate();
        EffectItem* item = event.getItem();
        // The edit section may be absent; the change is then accepted without asking for a layer,
        // settings or object update.
        if (item == &sequence) {
            if (event.edit) {
                event.edit->updateLayer = true;
                event.edit->rebuildSetting = true;
                event.edit->notifyObject = true;
            }
            return true;
        }
        if (item == &file) {
            if (file.path.empty())
                return false;
            auto* input = Plugin::InputService::instance();
            // A file that no video reader opens is not kept: the path is emptied first, then the
            // message is posted, and false reports the change as not taken. An emptied path also
            // returns false, but without a message.
            if (!input || !input->getInputFile(file.path, Plugin::InputService::TypeVideo)) {
                file.path.clear();
                Edit::postError(unsupportedFile);
                return false;
            }
        }
        return true;
    }
    case EffectEvent::FileAction:
        if (!file.path.empty())
            showFileActionTip(fileActionText());
        return true;
    default:
        return false;
    }
}

std::wstring ImageLoad::fileActionText() const
{
    // The tests run left to right, so the source is used only when present, and the facts are read
    // below only after the lookup has filled them.
    InputFileSource* source = InputFileSource::current();
    InputFileFacts facts;
    if (file.path.empty() || !source || !source->getInputFile(file.path, InputFileSource::ModeVideo, facts))
        return file.path;
    // The path is appended, never formatted: it may hold "%".
    return file.path + L"\n" + Edit::translateMessageText(Edit::InfoText::Image) +
           System::String::format(L": %d x %d \n", facts.width, facts.height) +
           Edit::translateMessageText(Edit::InfoText::Plugin) + L": " + facts.pluginName;
}

void ImageLoad::setupControl(Component::EffectSetting& setting) { bindFileAction(setting, &file); }

} // namespace Effect
