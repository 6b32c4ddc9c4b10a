/*
 * Finds what a control object offers its members by testing the type of its first effect; later
 * effects are not searched. The results are borrowed pointers, usable only while that effect
 * lives.
 */
#include "effect/ViewControlSource.h"

#include "edit/Object.h"
#include "effect/EffectBase.h"

namespace Effect {

namespace {

template <typename T>
const T* firstEffectAs(const std::shared_ptr<Edit::Object>& object)
{
    if (!object || object->effects.empty() || !object->effects.front())
        return nullptr;
    // The source interfaces have no effect base class, so the match has to be found at run time;
    // another kind of effect gives null.
    return dynamic_cast<const T*>(object->effects.front().get());
}

} // namespace

const CameraViewSource* findCameraSource(const std::shared_ptr<Edit::Object>& object)
{
    return firstEffectAs<CameraViewSource>(object);
}

CameraViewSource* findScriptCameraSource(const std::shared_ptr<Edit::Object>& object)
{
    return findWritableCameraSource(object);
}

// Repeats the guards of firstEffectAs because that helper returns const pointers only.
CameraViewSource* findWritableCameraSource(const std::shared_ptr<Edit::Object>& object)
{
    if (!object || object->effects.empty() || !object->effects.front())
        return nullptr;
    return dynamic_cast<CameraViewSource*>(object->effects.front().get());
}

const GroupViewSource* findGroupSource(const std::shared_ptr<Edit::Object>& object)
{
    return firstEffectAs<GroupViewSource>(object);
}

const GroupAudioSource* findGroupAudioSource(const std::shared_ptr<Edit::Object>& object)
{
    return firstEffectAs<GroupAudioSource>(object);
}

} // namespace Effect
