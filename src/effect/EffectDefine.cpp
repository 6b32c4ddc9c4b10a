#include "effect/EffectDefine.h"

#include "effect/EffectBase.h"
#include "effect/EffectConfig.h"
#include "effect/EffectService.h"
#include "effect/Translation.h"
#include "system/FileName.h"

namespace Effect {

EffectDefine::EffectDefine(EffectService& service, std::shared_ptr<EffectBase> prototype, int32_t order)
    : EffectMenuDefine("Effect", prototype->name, order, prototype->category, true), service(service),
      presetExclude(getDefaultPresetExclude(prototype->name)), prototype(std::move(prototype))
{
    this->prototype->createResource();
}

EffectDefine::~EffectDefine() = default;

std::wstring EffectDefine::getName() const
{
    return prototype->name;
}

std::wstring EffectDefine::getDisplayName() const
{
    return translateEffectName(prototype->name);
}

uint8_t EffectDefine::getRole()
{
    return prototype->role;
}

uint8_t EffectDefine::getMedia()
{
    return prototype->media;
}

uint8_t EffectDefine::getType()
{
    return prototype->type;
}

bool EffectDefine::isFilterObject()
{
    return prototype->filterObject != 0;
}

bool EffectDefine::isSameEffect(const EffectBase& effect) const
{
    return effect.name == prototype->name;
}

std::shared_ptr<EffectBase> EffectDefine::createEffect() const
{
    std::shared_ptr<EffectBase> effect = prototype->createInstance();
    effect->shareResource(*prototype);
    return effect;
}

std::wstring EffectDefine::getDefaultFilePath() const
{
    return System::FileName::makeExpandedPath(L"%Default%/" + std::wstring(prototype->name) + L".effect");
}

void EffectDefine::createObject(int32_t, int32_t, bool)
{
    throw System::Exception::message("Effect::EffectDefine::createObject", "not implement.");
}

void EffectDefine::addEffect(Edit::Object&, const std::shared_ptr<EffectBase>&, bool)
{
    throw System::Exception::message("Effect::EffectDefine::addEffect", "not implement.");
}

} // namespace Effect
