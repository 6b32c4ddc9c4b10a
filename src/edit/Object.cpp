/*
 * Keeps an object's identity, group membership and section arithmetic. Section points are offsets
 * from the start, so findSectionIndex turns an absolute frame into a section, and
 * sectionFirstFrame and sectionMeasure give its bounds; the questions about adding or removing
 * points build on these. An object shares ownership of its group while the group's member set
 * refers back by plain pointer, so leaving must clear both sides.
 */
#include "edit/Object.h"

#include "edit/Group.h"

#include "effect/EffectService.h"
#include "system/Exception.h"

#include <algorithm>
#include <atomic>

namespace Edit {

namespace {
// Objects are made on the main thread only, but copies for the clipboard or
// a script may one day be made elsewhere; an atomic costs nothing here.
std::atomic<uint64_t> serialCounter{1};
} // namespace

Object::Object(int layer, int start, int end)
    : serial(serialCounter.fetch_add(1, std::memory_order_relaxed)), start(start), end(end), layer(layer)
{
}

Object::~Object()
{
    leaveGroup();
}

Effect::EffectService& Object::effectRegistry(const char* place) const
{
    Effect::EffectService* registry = effectService ? effectService : Effect::EffectService::getInstance();
    if (!registry)
        throw System::Exception::message(place, "effect service not created.");
    return *registry;
}

uint64_t Object::nextSerialPeek()
{
    return serialCounter.load(std::memory_order_relaxed);
}

void Object::joinGroup(const std::shared_ptr<Group>& group)
{
    if (group_ == group)
        return;
    leaveGroup();
    if (group) {
        group->members_.insert(this);
        group_ = group;
    }
}

void Object::leaveGroup()
{
    if (!group_)
        return;
    // Erase before reset, as this may be the last reference to the group.
    group_->members_.erase(this);
    group_.reset();
}

void Object::holdGroup(const std::shared_ptr<Group>& group)
{
    leaveGroup();
    group_ = group;
}

int Object::findSectionIndex(int frame) const
{
    int offset = frame - start;
    // With start 100 and offsets 20 and 50, frame 119 gives 0, 120 gives 1 and 150 gives 2; a
    // frame before the start also gives 0.
    return static_cast<int>(std::upper_bound(sectionStarts.begin(), sectionStarts.end(), offset) - sectionStarts.begin());
}

int Object::sectionFirstFrame(int j) const
{
    return j <= 0 ? start : start + sectionStarts[j - 1];
}

int Object::sectionMeasure(int j) const
{
    const int k = static_cast<int>(sectionStarts.size());
    if (k == 0)
        return end - start;
    if (j == 0)
        return sectionStarts[0];
    if (j < k)
        return sectionStarts[j] - sectionStarts[j - 1];
    // From frame 150 to an end of 199 this is 49, though the section covers 50 frames.
    return end - start - sectionStarts[k - 1];
}

bool Object::canCreateSection(int frame) const
{
    int j = findSectionIndex(frame);
    int offset = frame - sectionFirstFrame(j);
    // Offset 0 is already a section's start, and the shorter last measure keeps the end frame
    // free: with an end of 199, 198 can pass but 199 cannot.
    return 1 <= offset && offset < sectionMeasure(j);
}

bool Object::findSplittableSection(int frame) const
{
    for (int j = findSectionIndex(frame); j < sectionCount(); ++j)
        if (sectionMeasure(j) >= 2)
            return true;
    return false;
}

bool Object::isRemovableSectionPoint(int point) const
{
    return point >= 1 && point <= static_cast<int>(sectionStarts.size());
}

int Object::removableSectionPointAt(int frame) const
{
    const int section = findSectionIndex(frame);
    return isRemovableSectionPoint(section) && sectionFirstFrame(section) == frame ? section : 0;
}

void Object::removeEffectsIf(const std::function<bool(const EffectPtr&)>& predicate)
{
    effects.erase(std::remove_if(effects.begin(), effects.end(), predicate), effects.end());
}

} // namespace Edit
