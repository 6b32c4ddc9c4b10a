/*
 * Turns a frame of the timeline into a second of the media for the video, audio and scene inputs.
 * updateMediaInfo stores length, rate and stream flags under factsLock_, and the position methods
 * then work from a copy taken by getFacts. A position runs through unwrappedPosition, which takes
 * it from the play speed or from a moving position item, then through wrapPosition for looping and
 * reverse play. getVideoPosition and getAudioPosition finish by clamping the result or by
 * replacing it with a time past the end. The owning effect has to set positionItem and speedItem
 * before these methods run, since both are dereferenced unchecked.
 */
#include "effect/InputMovieEffect.h"

#include <algorithm>
#include <cmath>

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectService.h"
#include "effect/InputFileSource.h"
#include "effect/KnownMovements.h"
#include "effect/MovementDefine.h"
#include "effect/SceneLookup.h"
#include "render/RenderObjectContext.h"
#include "system/Exception.h"

namespace Effect {

namespace {

constexpr const wchar_t* movieRangeName = L"再生範囲";

// Seconds per frame of a scene; 0 for a scene without a usable rate, so
// that a broken rate never divides by zero.
double secondsPerFrame(const Edit::Scene* scene)
{
    if (!scene || scene->videoRate <= 0 || scene->videoScale <= 0)
        return 0.0;
    // Scale over rate, the inverse of the frame rate: rate 30000 with scale 1001 gives about
    // 0.0334 seconds.
    return static_cast<double>(scene->videoScale) / static_cast<double>(scene->videoRate);
}

const Edit::Object& boundObject(const Render::RenderObjectContext& context, const char* place)
{
    if (!context.object)
        throw System::Exception::message(place, "no object bound to the render context.");
    return *context.object;
}

} // namespace

ObjectLayout ObjectLayout::of(const Edit::Object& object)
{
    ObjectLayout layout;
    layout.start = object.start;
    layout.end = object.end;
    layout.midFrames.reserve(object.sectionStarts.size());
    // Section starts are stored as offsets from the object's start, so an object at 100 with
    // offsets 30 and 60 gets middle points 130 and 160. The sum is formed in 64 bits before it is
    // narrowed.
    for (int offset : object.sectionStarts)
        layout.midFrames.push_back(static_cast<int32_t>(static_cast<int64_t>(object.start) + offset));
    return layout;
}

void InputMovieEffect::setupPlayPosition()
{
    // The known pointer may still be null here, in which case the movement is looked up by name.
    // The two values assigned next are the start and the end of the range.
    MovementBase* range = KnownMovements::movieRange ? KnownMovements::movieRange : findMovementByName(movieRangeName);
    positionItem->values.assign(2, positionItem->defaultValue);
    positionItem->setMovement(range);
    // The hook captures nothing and asks the service afresh on each call, so it does not depend on
    // the lifetime of this object. The search before the push keeps the entry from being listed
    // twice.
    positionItem->movementMenuHook = [](std::vector<MovementDefine*>& movements) {
        EffectService* registry = EffectService::getInstance();
        MovementDefine* define = registry ? registry->findMovementIf(movieRangeName) : nullptr;
        if (define && std::find(movements.begin(), movements.end(), define) == movements.end())
            movements.push_back(define);
    };
}

// The play-range movement counts as still because its two values are bounds, not a path through
// time; the play speed then drives the position.
bool InputMovieEffect::isPositionStill() const
{
    // A number item made without a movement has none set yet: it does not
    // move either.
    return !positionItem->movement || positionItem->movement == KnownMovements::noMove ||
           positionItem->movement == KnownMovements::movieRange;
}

bool InputMovieEffect::isSpeedStill() const
{
    return !speedItem->movement || speedItem->movement == KnownMovements::noMove;
}

bool InputMovieEffect::isLooping() const
{
    return loopItem && loopItem->value;
}

double InputMovieEffect::speedFactor(int32_t index) const
{
    return speedItem->getPointValue(index) * 0.01;
}

// --- media facts ---

bool InputMovieEffect::updateMediaInfo()
{
    std::lock_guard lock(factsLock_);
    return refreshLocked();
}

// Takes the same non-recursive mutex as updateMediaInfo, so code that already holds factsLock_
// must not call this or getPlayRange, or it would deadlock.
MediaFacts InputMovieEffect::getFacts() const
{
    std::lock_guard lock(factsLock_);
    MediaFacts facts;
    facts.mediaLength = mediaLength;
    facts.mediaFrameRate = mediaFrameRate;
    facts.trackCount = trackCount;
    facts.infoGeneration = infoGeneration;
    facts.hasVideo = hasVideo;
    facts.hasAudio = hasAudio;
    facts.isYuy2 = isYuy2;
    facts.isYc48 = isYc48;
    return facts;
}

bool InputMovieEffect::refreshLocked()
{
    const InputFileSource* source = InputFileSource::current();
    // Without a source the generation is 0, which leaves a file input stale, so the next call
    // tries to read it again.
    const int32_t generation = source ? source->mediaGeneration() : 0;
    if (sceneItem) {
        readSceneFacts(generation);
        return mediaLength != 0.0;
    }
    // Generation 0 is the stale mark, never a valid reading.
    if (generation != 0 && infoGeneration == generation)
        return (mediaMode == ModeAudio ? hasAudio : hasVideo) != 0;
    return readFileFacts(generation);
}

void InputMovieEffect::clearMediaFlags()
{
    hasVideo = hasAudio = isYuy2 = isYc48 = 0;
}

void InputMovieEffect::readSceneFacts(int32_t generation)
{
    hasVideo = hasAudio = 1;
    isYuy2 = isYc48 = 0;
    trackCount = 0;
    const Edit::Scene* scene = sceneItem->value != 0 ? findScene(sceneItem->value) : nullptr;
    const double perFrame = secondsPerFrame(scene);
    if (scene && perFrame > 0.0) {
        // lastFrame counts from zero and is inclusive, hence the added one: 299 at 30 frames per
        // second gives 10 seconds.
        mediaLength = (static_cast<double>(scene->lastFrame) + 1.0) * perFrame;
        mediaFrameRate = 1.0 / perFrame;
    } else {
        mediaLength = 0.0;
        mediaFrameRate = 0.0;
    }
    infoGeneration = generation;
}

bool InputMovieEffect::fileTiming(const InputFileFacts& facts, double& length, double& frameRate) const
{
    if (mediaMode == ModeAudio) {
        if (facts.sampleRate <= 0 || facts.audioSampleCount < 0)
            return false;
        length = static_cast<double>(facts.audioSampleCount) / static_cast<double>(facts.sampleRate);
        frameRate = 0.0;
        return true;
    }
    if (facts.videoRate <= 0 || facts.videoScale <= 0 || facts.frameCount < 0)
        return false;
    // The cast comes first so that the product is formed in double and cannot overflow an integer.
    // 300 frames at rate 30000 and scale 1001 last 10.01 seconds.
    length = static_cast<double>(facts.frameCount) * facts.videoScale / facts.videoRate;
    frameRate = mediaMode == ModeVideo ? static_cast<double>(facts.videoRate) / facts.videoScale : 0.0;
    return true;
}

bool InputMovieEffect::readFileFacts(int32_t generation)
{
    // Whatever the outcome, a file is not asked again until the counter moves.
    infoGeneration = generation;
    InputFileSource* source = InputFileSource::current();
    InputFileFacts facts;
    double length = 0.0, frameRate = 0.0;
    const bool opened = source && fileItem && !fileItem->path.empty() &&
                        source->getInputFile(fileItem->path, mediaMode, facts);
    // A mode that is neither video nor audio asks for no flag, so the stream test below passes for
    // it.
    const uint32_t wanted = mediaMode == ModeAudio   ? InputFileFacts::FlagAudio
                            : mediaMode == ModeVideo ? InputFileFacts::FlagVideo
                                                     : 0u;
    if (!opened || (facts.flags & wanted) != wanted || !fileTiming(facts, length, frameRate)) {
        clearMediaFlags();
        return false;
    }
    hasVideo = (facts.flags & InputFileFacts::FlagVideo) ? 1 : 0;
    hasAudio = (facts.flags & InputFileFacts::FlagAudio) ? 1 : 0;
    isYuy2 = hasVideo && facts.videoFormat == InputFileFacts::FormatYUY2;
    isYc48 = hasVideo && facts.videoFormat == InputFileFacts::FormatYC48;
    trackCount = 0;
    if (facts.flags & InputFileFacts::FlagTrackInfo)
        trackCount = mediaMode == ModeAudio ? facts.audioTrackCount
                                            : std::max(facts.videoTrackCount, facts.audioTrackCount);
    mediaLength = length;
    mediaFrameRate = frameRate;
    return true;
}

// --- positions ---

namespace {

// The length is a parameter so that a caller can use one reading of the facts for both the range
// and its own limits.
PlayRange playRangeFor(const EffectItemNumber& position, double length)
{
    if (position.movement != KnownMovements::movieRange)
        return {0.0, length};
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    const double start = std::clamp(position.getPointValue(0), 0.0, std::max(length, 0.0));
    const double second = position.getPointValue(1);
    // An end of zero or beyond the media means the media's end, and an end before the start gives
    // an empty range. With a length of 10, values 2 and 0 give 2 to 10, while 4 and 3 give 4 to 4.
    const double end = second > 0.0 && second <= length ? std::max(second, start) : length;
    return {start, end};
}

} // namespace

PlayRange InputMovieEffect::getPlayRange() const
{
    return playRangeFor(*positionItem, getFacts().mediaLength);
}

// The result is not limited to the play range or the media; wrapPosition and the callers see to
// that.
double InputMovieEffect::calcPlayPosition(const Edit::Scene* scene, const ObjectLayout& layout, double frame) const
{
    const double perFrame = secondsPerFrame(scene);
    const double p0 = positionItem->getPointValue(0);
    if (isSpeedStill())
        return p0 + (frame - layout.start) * perFrame * speedFactor(0);
    // The section of the frame: a frame on a middle point belongs to the
    // section that begins there.
    const double whole = std::isfinite(frame) ? std::trunc(frame) : 0.0;
    size_t section = 0;
    while (section < layout.midFrames.size() && layout.midFrames[section] <= whole)
        ++section;
    double position = p0;
    double sectionStart = layout.start;
    // Adds up the finished sections, each at its own constant speed. At 30 frames per second, from
    // frame 0 with a middle point at 30 and speeds of 100 and 200 %, frame 45 gives 1 + 2 × 0.5 =
    // 2 seconds past p0.
    for (size_t j = 0; j < section; ++j) {
        const double next = layout.midFrames[j];
        position += speedFactor(static_cast<int32_t>(j)) * (next - sectionStart) * perFrame;
        sectionStart = next;
    }
    return position + speedFactor(static_cast<int32_t>(section)) * (frame - sectionStart) * perFrame;
}

double InputMovieEffect::wrapPosition(double seconds, const PlayRange& range) const
{
    const auto [a, b] = range;
    // Reverse play counts down from the range end.
    const bool reverse = speedFactor(0) < 0.0 && isPositionStill();
    double x = seconds;
    if (isLooping()) {
        const double length = b - a;
        // An empty range has nothing to loop over, and fmod by zero would yield NaN.
        if (!(length > 0.0))
            return a;
        // fmod keeps the sign of its first operand, so the remainder is moved by one length where
        // needed. Forward play lands in [a, b); reverse play lands in (a - length, a], which the
        // shift below turns into (a, b].
        const double r = std::fmod(x - a, length);
        if (reverse)
            x = r > 0.0 ? a + r - length : a + r;
        else
            x = r < 0.0 ? a + r + length : a + r;
    }
    // With a range of 2 to 10 and a speed of -100 %, one second of play turns 2 into 1, and adding
    // 8 gives 9, one second before the end.
    if (reverse)
        x += b - a;
    return x;
}

double InputMovieEffect::unwrappedPosition(const Render::RenderObjectContext& context, const char* place) const
{
    if (isPositionStill()) {
        const Edit::Object& object = boundObject(context, place);
        return calcPlayPosition(context.scene, ObjectLayout::of(object), context.time + context.frameOffset);
    }
    // Read in single precision, as the item's values are.
    return static_cast<float>(positionItem->getValue(context));
}

double InputMovieEffect::getVideoPosition(const Render::RenderObjectContext& context) const
{
    const bool still = isPositionStill();
    const double x = unwrappedPosition(context, "Effect::InputMovieEffect::getVideoPosition");
    const double length = getFacts().mediaLength;
    const PlayRange range = playRangeFor(*positionItem, length);
    const double y = wrapPosition(x, range);
    // A positive frame offset with a still position may read past the range end, up to the end of
    // the media: for a range of 2 to 5 in 10 seconds, 5.5 stays 5.5 instead of becoming 5.
    const double upper = context.frameOffset > 0 && still ? length : range.second;
    if (y > upper)
        return upper;
    if (y < range.first)
        return range.first;
    return y;
}

double InputMovieEffect::getAudioPosition(const Render::RenderObjectContext& context) const
{
    const double x = unwrappedPosition(context, "Effect::InputMovieEffect::getAudioPosition");
    const double length = getFacts().mediaLength;
    const PlayRange range = playRangeFor(*positionItem, length);
    const double y = wrapPosition(x, range);
    // The end itself counts as outside, and the negated comparison sends NaN there too.
    if (y < range.first || !(y < range.second))
        return length + 1.0;
    return y;
}

double InputMovieEffect::getSectionSpeed(const Render::RenderObjectContext& context) const
{
    const int32_t index = context.sectionTime.index;
    const double speed = speedFactor(index);
    // A moving position that falls across the section plays backwards, so the sign flips: from 8
    // to 3 at 100 % gives -1. Equal values keep the sign.
    if (!isPositionStill() && !(positionItem->getPointValue(index + 1) >= positionItem->getPointValue(index)))
        return -speed;
    return speed;
}

double InputMovieEffect::getSpeedElapsed(const Render::RenderObjectContext& context) const
{
    const Edit::Object& object = boundObject(context, "Effect::InputMovieEffect::getSpeedElapsed");
    // The current section's speed is applied to the whole time since the object's start, and its
    // sign is dropped: 45 frames at 30 per second and -200 % give 3 seconds.
    return std::fabs(speedFactor(context.sectionTime.index)) * (context.time - object.start) *
           secondsPerFrame(context.scene);
}

} // namespace Effect
