/*
 * Gathers the objects whose filters act on a bound object into a chain, then runs picture or sound
 * through the chain's enabled effects and out through the output effect of its first object.
 * collectFilterObjects has to come first because it starts a new chain, while the group calls
 * append to whatever chain is there. Without a chain the filter and output steps do nothing.
 * Effects receive the context by reference and may change it, so the bound object, the anchors and
 * the parent are put back after a call that swaps them.
 */
#include "render/RenderObjectContext.h"

#include <cwchar>

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/EffectNames.h"
#include "media/AudioBuffer.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/AudioSamples.h"
#include "render/GroupParentLayer.h"
#include "worker/WorkerThread.h"

namespace Render {

namespace {

// Null for an empty list and for an empty slot alike. The pointer is not owning, so it is good
// only while the object keeps the effect.
Effect::EffectBase* firstEffect(const Edit::Object& object)
{
    return object.effects.empty() ? nullptr : object.effects.front().get();
}

// Whether the object's first effect has the name.
bool headIs(const Edit::Object& object, const wchar_t* name)
{
    const Effect::EffectBase* first = firstEffect(object);
    return first && first->isNamed(name);
}

// The output effect of a chain's head: its second effect.
std::shared_ptr<Effect::EffectBase> outputEffect(const Edit::Object& object)
{
    // Goes by position alone; neither the role nor the disabled flag is looked at. The shared
    // pointer lets the caller hold the effect while it runs.
    return object.effects.size() < 2 ? nullptr : object.effects[1];
}

// Each enabled effect of the chain's objects in order, only those after
// `startAfter` when it is given, until `visit` returns false. The chain and
// the effect being called are held, and each object's effects are walked by
// index, because an effect may change the chain or its object's list while
// it runs.
template <class Visit>
void forEachEnabledEffect(const std::shared_ptr<ObjectChain>& chain, const Effect::EffectBase* startAfter,
                          Visit visit)
{
    if (!chain)
        return;
    // The parameter refers to the context's own field, so without this copy an effect that gives
    // the context a new chain could free the vector under the loop.
    const std::shared_ptr<ObjectChain> objects = chain;
    for (const auto& member : *objects)
        for (size_t i = 0; i < member->effects.size(); ++i) {
            const auto effect = member->effects[i];
            // Compared before the disabled test, so a disabled effect still marks the place. With
            // effects A, B, C and `startAfter` B, only C is visited; if the marker is not in the
            // chain, nothing is.
            if (startAfter) {
                if (effect.get() == startAfter)
                    startAfter = nullptr;
                continue;
            }
            if (effect && !effect->disabled && !visit(*effect))
                return;
        }
}

// Rebinds a context for one call and puts its binding back afterwards, also
// when an effect throws, so that the section's context never stays bound
// to another object.
class Rebinding {
public:
    Rebinding(RenderObjectContextBase& context, const std::shared_ptr<Edit::Object>& target)
        : context_(context), object_(context.object), time_(context.sectionTime)
    {
        // The initializers have already saved the old binding; this call also recomputes
        // sectionTime for a target that is not null.
        context.bindObject(target);
    }
    ~Rebinding()
    {
        context_.object = std::move(object_);
        // The saved time is copied back rather than computed again through bindObject, so the
        // caller finds exactly the values it had.
        context_.sectionTime = time_;
    }
    Rebinding(const Rebinding&) = delete;
    Rebinding& operator=(const Rebinding&) = delete;

private:
    RenderObjectContextBase& context_;
    std::shared_ptr<Edit::Object> object_;
    ObjectSectionTime time_;
};

// Group chains are short; the bound only guards against a parent layer that
// a broken section left pointing in a circle.
constexpr int MaxGroupDepth = Edit::Scene::layerMax;

} // namespace

AudioSampleRange RenderObjectContextBase::getFrameAudioRange() const
{
    AudioSampleRange range;
    if (!scene || scene->videoRate <= 0 || scene->videoScale <= 0 || scene->audioRate <= 0)
        return range;
    const int64_t r = scene->videoRate, c = scene->videoScale, R = scene->audioRate;
    range.audioRate = static_cast<uint32_t>(R);
    range.sampleStart = samplesAt(R, frame, c, r);
    // Taken as the distance to the next frame's start, so neighbouring frames meet without a gap
    // or overlap even when the rates do not divide evenly. Widening before the + 1 keeps the
    // largest frame number from overflowing.
    range.sampleCount = static_cast<int32_t>(samplesAt(R, int64_t(frame) + 1, c, r) - range.sampleStart);
    const int64_t start = object ? object->start : 0;
    // At 48000 Hz and 30/1 frames per second, frame 10 of an object starting at frame 4 has
    // sampleStart 16000, sampleCount 1600 and sampleOffset 16000 - 6400 = 9600. Without an object
    // the offset equals sampleStart; before the object's start it is negative.
    range.sampleOffset = range.sampleStart - samplesAt(R, start, c, r);
    return range;
}

void RenderObjectContext::collectFilterObjects(uint8_t media)
{
    // A fresh vector instead of clearing the old one, which copies of this context may share.
    // `list` and `chain` name the same vector, so later additions show in both.
    auto list = std::make_shared<ObjectChain>();
    chain = list;
    if (!object)
        return;
    list->push_back(object);
    if (headIs(*object, Effect::EffectName::FilterObject) || !scene)
        return;
    // With the object on layer 2, filters on 3 and 5, nothing on 4, a picture on 6 and a filter on
    // 7, the chain becomes 2, 3, 5: the picture ends the walk and layer 7 is not reached.
    for (int32_t l = layer + 1; l <= scene->highestLayer; ++l) {
        Edit::ObjectPtr next = scene->findEnabledObject(l, frame, media);
        if (!next)
            continue;
        const Effect::EffectBase* first = firstEffect(*next);
        if (!first || first->role != Effect::RoleFilter)
            break;
        list->push_back(std::move(next));
    }
}

namespace {

// Follows the parent links outwards from `group`, adding to the existing chain. The walk ends at a
// missing parent or one whose first effect lacks the given name.
void collectGroups(RenderObjectContext& context, const std::shared_ptr<Edit::Object>& group, const wchar_t* name,
                   int mediaKind)
{
    if (!group)
        return;
    if (!context.chain)
        context.chain = std::make_shared<ObjectChain>();
    // A group with a single effect has no filters to add, but its parent link is still followed.
    if (group->effects.size() > 1)
        context.chain->push_back(group);
    auto parentOf = [](const Edit::Object& object) {
        auto* link = dynamic_cast<const GroupParentLayer*>(firstEffect(object));
        return link ? link->parentGroupLayer : -1;
    };
    int32_t p = parentOf(*group);
    for (int depth = 0; p != -1 && context.scene && depth < MaxGroupDepth; ++depth) {
        Edit::ObjectPtr outer = context.scene->findEnabledObject(p, context.frame, mediaKind);
        if (!outer || !headIs(*outer, name))
            break;
        if (outer->effects.size() > 1)
            context.chain->push_back(outer);
        const int32_t next = parentOf(*outer);
        // Each further step must lead to a lower layer. A parent found on layer 3 that names layer
        // 1 is followed; one that names 3 or 4 ends the walk, after it has itself been added.
        if (next == -1 || next >= outer->layer)
            break;
        p = next;
    }
}

} // namespace

void RenderObjectContext::collectGroupControls()
{
    collectGroups(*this, view.groupObject, Effect::EffectName::GroupControl, Effect::MediaVideo);
}

void RenderObjectContext::collectGroupAudioControls()
{
    collectGroups(*this, groupAudioObject, Effect::EffectName::GroupAudioControl, Effect::MediaAudio);
}

void RenderObjectContext::preInputVideo()
{
    forEachEnabledEffect(chain, nullptr, [this](Effect::EffectBase& effect) {
        if (effect.role == Effect::RoleInput || effect.role == Effect::RoleFilter)
            effect.preInputVideo(*this);
        return true;
    });
}

// extendedColor goes into the key, so checkExtendedColor has to run before this. On false the key
// may be half built and must not be used.
bool RenderObjectContext::filteredResultKey(Effect::EffectBase& first, std::wstring& key)
{
    if (!chain || chain->size() != 1 || chain->front() != object)
        return false;
    key = extendedColor ? L"extended\n" : L"\n";
    if (!first.appendResultKey(*this, key))
        return false;
    // The same filters filterVideo runs, in its order.
    bool pure = true;
    forEachEnabledEffect(chain, nullptr, [this, &first, &key, &pure](Effect::EffectBase& effect) {
        // The first effect has already put its values in the key, so it is passed over here.
        if (&effect == &first || effect.role != Effect::RoleFilter || !effect.carriesVideo())
            return true;
        pure = effect.appendResultKey(*this, key);
        return pure;
    });
    return pure;
}

Effect::ImagePointer RenderObjectContext::filterVideo(Effect::ImagePointer image, const Effect::EffectBase* startAfter)
{
    forEachEnabledEffect(chain, startAfter, [this, &image](Effect::EffectBase& effect) {
        if (effect.role != Effect::RoleFilter || !effect.carriesVideo())
            return true;
        // A render thread being stopped (the editor closing) ends the object
        // here: a long chain would keep the stop waiting past its limit, and
        // nothing of a stopped frame is delivered.
        if (Worker::WorkerThread::currentIsStopping()) {
            // Returning no image also keeps renderVideo from storing a half-filtered picture under
            // the finished result's key.
            image.reset();
            return false;
        }
        image = effect.filterVideo(*this, std::move(image));
        return bool(image);
    });
    return image;
}

Effect::ImagePointer RenderObjectContext::applyFilterEffects(Effect::ImagePointer image,
                                                             const Effect::EffectBase* startAfter,
                                                             RenderObjectContext* parentContext)
{
    Anchor::AnchorList* const savedAnchors = anchors;
    RenderObjectContext* const savedParent = parent;
    // Cleared only for this call; the saved pointer comes back on return.
    if (index != 0)
        anchors = nullptr;
    if (!parent)
        parent = parentContext;
    // A destructor does the restoring so that it also happens when a filter throws.
    struct Restore {
        RenderObjectContext& context;
        Anchor::AnchorList* anchors;
        RenderObjectContext* parent;
        ~Restore()
        {
            context.anchors = anchors;
            context.parent = parent;
        }
    } restore{*this, savedAnchors, savedParent};

    image = filterVideo(std::move(image), startAfter);
    // Runs after filtering because the anchors need the size of the filtered image.
    if (anchors && image)
        collectFilterAnchors(int32_t(image->width), int32_t(image->height), startAfter);
    if (parentContext && drawn)
        parentContext->drawn = 1;
    return image;
}

void RenderObjectContext::collectFilterAnchors(int32_t width, int32_t height, const Effect::EffectBase* startAfter)
{
    if (!anchors)
        return;
    forEachEnabledEffect(chain, startAfter, [this, width, height](Effect::EffectBase& effect) {
        if (effect.role == Effect::RoleFilter && effect.carriesVideo())
            effect.outputAnchor(*this, width, height);
        return true;
    });
}

// Unlike collectFilterAnchors, this matches the effect's own media value exactly and takes the
// size from the caller.
void RenderObjectContext::anchorFilterEffects(uint8_t media, int32_t width, int32_t height)
{
    if (!anchors)
        return;
    forEachEnabledEffect(chain, nullptr, [this, media, width, height](Effect::EffectBase& effect) {
        if (effect.role == Effect::RoleFilter && effect.media == media)
            effect.outputAnchor(*this, width, height);
        return true;
    });
}

void RenderObjectContext::controlVideo()
{
    forEachEnabledEffect(chain, nullptr, [this](Effect::EffectBase& effect) {
        if (effect.role == Effect::RoleFilter)
            effect.controlVideo(*this);
        return true;
    });
}

template <typename Draw>
void RenderObjectContext::drawThroughOutput(bool hasImage, Draw&& draw)
{
    // A vertex list is enough to draw without an image, so `hasImage` being false does not end the
    // call by itself.
    if ((!hasImage && !vertexList) || !chain || chain->empty())
        return;
    if (object && headIs(*object, Effect::EffectName::PartialFilter))
        return;
    // Held by value because the output effect may change the chain while it runs, and Rebinding
    // takes its target by reference.
    const std::shared_ptr<Edit::Object> head = chain->front();
    const std::shared_ptr<Effect::EffectBase> output = outputEffect(*head);
    // A chain head without an output effect or a context without a target
    // has nowhere to draw: the image is dropped rather than drawn anywhere.
    if (!output || !view.frameSizeSource)
        return;
    // The section owns the target and draws into it; the view only names it.
    auto& target = const_cast<Media::RenderBuffer&>(*view.frameSizeSource);
    // The output effect belongs to the chain's head, so it must see that object and its section
    // time, whichever object is bound now.
    Rebinding binding(*this, head);
    draw(*output, target);
}

void RenderObjectContext::outputVideo(Effect::ImagePointer image)
{
    drawThroughOutput(bool(image), [&](Effect::EffectBase& output, Media::RenderBuffer& target) {
        // The move is sound because `draw` runs at most once and the image was tested before it.
        // If nothing is drawn, the image is freed when outputVideo returns.
        output.outputVideo(*this, target, std::move(image));
    });
}

void RenderObjectContext::outputKeptVideo(Media::ResourceBuffer* image)
{
    // The output effect may receive a null image here when only the vertex list is set.
    drawThroughOutput(image != nullptr, [&](Effect::EffectBase& output, Media::RenderBuffer& target) {
        output.outputKeptVideo(*this, target, image);
    });
}

void RenderObjectContext::outputAnchor(int32_t width, int32_t height)
{
    if (!anchors || !chain || chain->empty())
        return;
    if (object && headIs(*object, Effect::EffectName::PartialFilter))
        return;
    const std::shared_ptr<Edit::Object> head = chain->front();
    const std::shared_ptr<Effect::EffectBase> output = outputEffect(*head);
    // No target is needed, since only anchors are offered and nothing is drawn.
    if (!output)
        return;
    Rebinding binding(*this, head);
    output->outputAnchor(*this, width, height);
}

Effect::OutputView RenderObjectContext::getOutputView()
{
    if (!object)
        return view;
    Effect::EffectBase* first = firstEffect(*object);
    // A control effect at the front answers for its object before the chain is considered.
    if (first && first->role == Effect::RoleControl)
        return first->getOutputView(*this);
    if (chain && !chain->empty()) {
        const std::shared_ptr<Edit::Object> head = chain->front();
        const std::shared_ptr<Effect::EffectBase> output = outputEffect(*head);
        // Falls back to the context's view without searching the object's other effects; that
        // search is for a context with no chain or an empty one.
        if (!output)
            return view;
        if (head == object)
            return output->getOutputView(*this);
        // The view is computed before the binding is undone, so it reflects the head's section
        // time.
        Rebinding binding(*this, head);
        return output->getOutputView(*this);
    }
    // A context that no section gave a chain (a script or a setting panel
    // asking about one object): that object's own output effect.
    for (const auto& effect : object->effects)
        if (effect && effect->role == Effect::RoleOutput)
            return effect->getOutputView(*this);
    return view;
}

void RenderObjectContext::checkExtendedColor()
{
    if (!chain)
        return;
    for (const auto& member : *chain)
        for (const auto& effect : member->effects)
            if (effect && !effect->disabled && effect->isNamed(Effect::EffectName::ExpandedColor)) {
                // The flag is only raised here, never cleared, so a value set earlier stays. One
                // enabled effect on any chain member is enough.
                extendedColor = 1;
                return;
            }
}

void RenderObjectContext::preInputAudio()
{
    forEachEnabledEffect(chain, nullptr, [this](Effect::EffectBase& effect) {
        if (effect.role == Effect::RoleInput || effect.role == Effect::RoleFilter)
            effect.preInputAudio(*this);
        return true;
    });
}

Effect::AudioPointer RenderObjectContext::filterAudio(Effect::AudioPointer audio)
{
    forEachEnabledEffect(chain, nullptr, [this, &audio](Effect::EffectBase& effect) {
        if (effect.role != Effect::RoleFilter || !effect.carriesAudio())
            return true;
        audio = effect.filterAudio(*this, std::move(audio));
        // Ends at the first filter that leaves nothing. The result may then be null or an empty
        // buffer, so callers test for both.
        return audio && !audio->empty();
    });
    return audio;
}

void RenderObjectContext::outputAudio(Effect::AudioPointer audio)
{
    if (!audio || audio->empty() || !chain || chain->empty() || !mixBuffer)
        return;
    const std::shared_ptr<Edit::Object> head = chain->front();
    const std::shared_ptr<Effect::EffectBase> output = outputEffect(*head);
    if (!output)
        return;
    // As with the picture, the output effect works with the head's object and time, while
    // mixBuffer stays the one the context was given.
    Rebinding binding(*this, head);
    output->outputAudio(*this, *mixBuffer, std::move(audio));
}

} // namespace Render
