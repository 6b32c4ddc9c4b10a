/*
 * Supplies the default behaviour that effects inherit, together with item lookup and item copying.
 * Some operations throw through notImplement until a class overrides them, while the optional
 * hooks do nothing or answer null, zero or false. The order of the item list matters, because
 * setItemData pairs the items of two effects by index.
 */
#include "effect/EffectBase.h"

#include <atomic>

#include "effect/EffectConfig.h"
#include "effect/Translation.h"
#include "media/ResourceBuffer.h"
#include "system/Exception.h"

namespace Effect {

namespace {

// Scripts make private effects on render threads, so ids are taken atomically.
std::atomic<uint64_t> instanceCounter{0};

// The room made for items before they add themselves.
constexpr size_t initialItemRoom = 8;

// Being noreturn, it lets the defaults that return a value or a reference end without a return
// statement.
[[noreturn]] void notImplement(const char* place)
{
    throw System::Exception::message(place, "not implement.");
}

} // namespace

// The arguments are not interchangeable: (0, 4) fits but (4, 0) does not. The tests run in order,
// and the early ones settle the special values before the video and audio combinations are looked
// at.
bool matchMediaType(uint8_t a, uint8_t b)
{
    // This must come before the equality test, so that 5 does not even fit another 5.
    if (a == 5)
        return false;
    // A request of 0 puts no limit on the media, so whatever b holds is accepted.
    if (a == 0)
        return true;
    if (a == b)
        return true;
    // A request for both media accepts an effect that has just one of them: (3, 1) and (3, 2) fit.
    if ((b == 1 || b == 2) && a == 3)
        return true;
    // An effect with both media serves a request for either one, as in (1, 3), but not a camera
    // request, (4, 3).
    return b == 3 && a != 4;
}

// The counter is incremented before it is read, so the first effect gets id 1. The name pointer is
// stored as it is, since its address is the effect's identity; a null category becomes an empty
// string, so readers need no null check.
EffectBase::EffectBase(const wchar_t* name, uint8_t role, uint8_t media, uint8_t type, const wchar_t* category)
    : instanceId(++instanceCounter), name(name), role(role), media(media), type(type),
      category(category ? category : L"")
{
    // Most effects have a handful to a dozen items: one allocation instead
    // of one per doubling while the items add themselves.
    items.reserve(initialItemRoom);
}

EffectBase::~EffectBase() = default;

ImagePointer EffectBase::inputVideo(Render::RenderObjectContext&)
{
    notImplement("Effect::EffectBase::inputVideo");
}

void EffectBase::preInputVideo(Render::RenderObjectContext&) {}

void EffectBase::outputVideo(Render::RenderObjectContext&, Media::RenderBuffer&, ImagePointer)
{
    notImplement("Effect::EffectBase::outputVideo");
}

void EffectBase::outputKeptVideo(Render::RenderObjectContext& context, Media::RenderBuffer& target,
                                 Media::ResourceBuffer* image)
{
    // outputVideo takes ownership of its image, so it gets a clone and the caller's image
    // survives. A null image is passed on as null.
    outputVideo(context, target, image ? image->clone() : nullptr);
}

void EffectBase::outputAnchor(Render::RenderObjectContext&, int32_t, int32_t) {}

OutputView EffectBase::getOutputView(Render::RenderObjectContext&)
{
    notImplement("Effect::EffectBase::getOutputView");
}

ImagePointer EffectBase::filterVideo(Render::RenderObjectContext&, ImagePointer)
{
    notImplement("Effect::EffectBase::filterVideo");
}

void EffectBase::controlVideo(Render::RenderObjectContext&) {}

bool EffectBase::appendResultKey(Render::RenderObjectContext&, std::wstring&) { return false; }

AudioPointer EffectBase::inputAudio(Render::RenderObjectContext&)
{
    notImplement("Effect::EffectBase::inputAudio");
}

void EffectBase::preInputAudio(Render::RenderObjectContext&) {}

void EffectBase::outputAudio(Render::RenderObjectContext&, Media::AudioBuffer&, AudioPointer)
{
    notImplement("Effect::EffectBase::outputAudio");
}

AudioPointer EffectBase::filterAudio(Render::RenderObjectContext&, AudioPointer)
{
    notImplement("Effect::EffectBase::filterAudio");
}

void EffectBase::controlAudio(Render::RenderObjectContext&) {}

EffectDefine* EffectBase::getInputEffect()
{
    return nullptr;
}

std::wstring EffectBase::getDisplayName() const
{
    return translateEffectName(name);
}

int32_t EffectBase::queryMedia(int32_t)
{
    return 0;
}

EffectItemLayerRange& EffectBase::getLayerRange()
{
    notImplement("Effect::EffectBase::getLayerRange");
}

std::shared_ptr<Media::WaveformBuffer> EffectBase::getWaveform()
{
    return {};
}

double EffectBase::getWaveformPosition(Render::RenderObjectContext&)
{
    notImplement("Effect::EffectBase::getWaveformPosition");
}

bool EffectBase::anchorEvent(Anchor::AnchorEvent&)
{
    notImplement("Effect::EffectBase::anchorEvent");
}

bool EffectBase::notifyEvent(const EffectEvent&)
{
    return false;
}

bool EffectBase::canAcceptFile(EffectItem*, const std::wstring&)
{
    return false;
}

void EffectBase::initializeDefine(EffectDefine*) {}
void EffectBase::updateItems() {}
void EffectBase::setupControl(Component::EffectSetting&) {}
// EffectDefine calls this on its prototype when it is constructed, and later calls shareResource
// with that prototype on each effect it creates.
void EffectBase::createResource() {}
void EffectBase::shareResource(const EffectBase&) {}

void EffectBase::setItemData(const EffectBase& other)
{
    // Names are compared as pointers, so equal text at another address still counts as a different
    // effect. Both checks come before the loop, so a mismatch leaves this effect's items
    // untouched.
    if (name != other.name)
        throw System::Exception::message("Effect::EffectBase::setItemData", "different effect.");
    if (items.size() != other.items.size())
        throw System::Exception::message("Effect::EffectBase::setItemData", "different number of items.");
    for (size_t i = 0; i < items.size(); ++i) {
        items[i]->copyValue(*other.items[i]);
        items[i]->hidden = other.items[i]->hidden;
    }
}

EffectItem* EffectBase::findItem(const std::wstring& itemName) const
{
    for (EffectItem* item : items)
        if (item->name == itemName)
            return item;
    return nullptr;
}

EffectItem* EffectBase::findOldScriptItem(const std::wstring& legacyKey) const
{
    // The result is null in two cases: the configuration has no entry for the key, or the entry
    // names an item this effect does not have.
    const auto itemName = mapLegacyItemName(name, legacyKey);
    return itemName ? findItem(*itemName) : nullptr;
}

} // namespace Effect
