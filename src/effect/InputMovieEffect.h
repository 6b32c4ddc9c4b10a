#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "effect/EffectEvent.h"

namespace Edit {
class Object;
class Scene;
} // namespace Edit
namespace Render {
class RenderObjectContext;
}

namespace Effect {

class EffectItemCheck;
class EffectItemFile;
class EffectItemInteger;
class EffectItemNumber;
class EffectItemScene;
struct InputFileFacts;

// The frames of an object as the play position is worked out from them:
// start and end frame (end inclusive) and the absolute frames of its middle
// points, ascending.
struct ObjectLayout {
    int32_t start = 0;
    int32_t end = 0;
    std::vector<int32_t> midFrames;

    static ObjectLayout of(const Edit::Object& object);
};

// A play range in seconds of the media.
using PlayRange = std::pair<double, double>;

// The facts about the media that the position operations read.
struct MediaFacts {
    double mediaLength = 0.0;    // seconds; 0 while no media could be read
    double mediaFrameRate = 0.0; // frames per second of the video; 0 for audio
    int32_t trackCount = 0;
    int32_t infoGeneration = 0; // 0: stale
    uint8_t hasVideo = 0;
    uint8_t hasAudio = 0;
    uint8_t isYuy2 = 0;
    uint8_t isYc48 = 0;
};

// Which second of the media belongs to a frame of the object: the logic the
// video file, audio file, scene and waveform inputs share. A mix-in without
// virtual operations; the effect's constructor points it at its own items
// and then calls setupPlayPosition.
//
// The position operations run on render workers under the shared edit lock,
// several at once; the media facts are refreshed under a lock of the
// mix-in. The event operations run on the user-interface thread inside an
// edit transaction, which keeps the workers out.
class InputMovieEffect {
public:
    enum : int32_t {
        ModeVideo = 1,
        ModeAudio = 2,
    };

    explicit InputMovieEffect(int32_t mediaMode) : mediaMode(mediaMode) {}
    InputMovieEffect(const InputMovieEffect&) = delete;
    InputMovieEffect& operator=(const InputMovieEffect&) = delete;

    // The position item plays a range of the media; its movement menu also
    // offers the play-range movement, which the general menu does not list.
    void setupPlayPosition();

    // Reads the facts when they are stale (file inputs) or on every call
    // (scene input); whether the asked kind of media is usable.
    bool updateMediaInfo();
    // A consistent copy of the facts, for the render workers.
    MediaFacts getFacts() const;

    PlayRange getPlayRange() const;
    double calcPlayPosition(const Edit::Scene* scene, const ObjectLayout& layout, double frame) const;
    double wrapPosition(double seconds, const PlayRange& range) const;

    double getVideoPosition(const Render::RenderObjectContext& context) const;
    // mediaLength + 1 (past the end: silence) outside the play range.
    double getAudioPosition(const Render::RenderObjectContext& context) const;
    double getSectionSpeed(const Render::RenderObjectContext& context) const;
    double getSpeedElapsed(const Render::RenderObjectContext& context) const;

    // Event codes 3, 4 and 5: the same media stays at the same place of the
    // timeline after a section edit or an edge drag.
    bool onSectionChanged(const EffectEvent& event);
    bool setFile(const EffectEvent& event, const std::wstring& path);
    bool reloadFile(const EffectEvent& event);
    bool fitObjectLength(const EffectEvent& event, bool resetRange);
    bool setObjectLengthToMedia(const EffectEvent& event);

    // Shows what the media is in the tooltip at the mouse.
    bool getInformation();
    // The tooltip's text; none when there is nothing to show (an empty path).
    std::optional<std::wstring> getInformationText() const;

    // --- the facts (read by the user-interface thread directly; render
    // workers go through getFacts) ---
    double mediaLength = 0.0;
    double mediaFrameRate = 0.0;
    int32_t trackCount = 0;
    int32_t infoGeneration = 0;
    uint8_t hasVideo = 0;
    uint8_t hasAudio = 0;
    uint8_t isYuy2 = 0;
    uint8_t isYc48 = 0;

    // --- items of the owning effect, set by its constructor ---
    EffectItemNumber* positionItem = nullptr; // "再生位置"
    EffectItemNumber* speedItem = nullptr;    // "再生速度"
    EffectItemFile* fileItem = nullptr;       // "ファイル" (not for the scene input)
    EffectItemScene* sceneItem = nullptr;     // the scene input only
    EffectItemCheck* loopItem = nullptr;      // "ループ再生", may be absent
    int32_t mediaMode;

    // Edits of the event's object that other inputs fitting their length
    // share: set its length to n frames inside the frame limits, flag the
    // refreshes, record its undo step.
    static void applyObjectLength(const EffectEvent& event, double frames, bool keepEnd);
    static void markObjectChanged(const EffectEvent& event);
    static void recordObjectUndo(const EffectEvent& event);

protected:
    bool isPositionStill() const;
    // The media time the context asks for before it is wrapped into the
    // play range: from the object's play speed when the position does not
    // move, else the position item's value.
    double unwrappedPosition(const Render::RenderObjectContext& context, const char* place) const;
    bool isSpeedStill() const;
    bool isLooping() const;
    // Speed value k as a factor (100 % = 1).
    double speedFactor(int32_t index) const;
    // The facts refreshed, whether usable; the caller holds factsLock_.
    bool refreshLocked();
    void clearMediaFlags();
    void readSceneFacts(int32_t generation);
    bool readFileFacts(int32_t generation);
    // The length and the frame rate a file gives in this mode; false when
    // they cannot be worked out (no rate, a negative count).
    bool fileTiming(const InputFileFacts& facts, double& length, double& frameRate) const;

    mutable std::mutex factsLock_;
};

// The video and audio file inputs: a track item besides.
class InputMultiTrackMovieEffect : public InputMovieEffect {
public:
    using InputMovieEffect::InputMovieEffect;

    EffectItemInteger* trackItem = nullptr; // "トラック"
};

} // namespace Effect
