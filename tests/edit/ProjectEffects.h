/*
 * Supplies small working effects under fixed names, so that project texts and tests can refer to
 * them. Each effect hands its inherited items list to its item members, which join it as they are
 * constructed; createInstance then makes further objects of the same class. Registry puts the
 * whole set into an EffectService, through which names read from a file are turned into effects.
 */
#pragma once

// Real effects that carry every common item kind, and a registry of them:
// the effects of the file, command and undo tests, and of the harnesses
// that read project, scene and alias files.
#include "effect/EffectBase.h"
#include "effect/EffectDefine.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemData.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectItemText.h"
#include "effect/EffectService.h"

#include <memory>
#include <vector>

namespace ProjectTest {
// These are named arrays rather than plain literals because PlainEffect takes its name as a
// template argument, which a string literal cannot be.
inline constexpr wchar_t richInput[] = L"テスト素材";
inline constexpr wchar_t movieInput[] = L"テスト動画音声";
inline constexpr wchar_t soundInput[] = L"テスト音声";
inline constexpr wchar_t videoOutput[] = L"標準描画";
inline constexpr wchar_t soundOutput[] = L"音声再生";
inline constexpr wchar_t movieOutput[] = L"映像再生";
inline constexpr wchar_t blurFilter[] = L"テストぼかし";
inline constexpr wchar_t groupControl[] = L"グループ制御";

// A list of modes built once.
inline const Effect::EffectItemSelect::SharedList* modes()
{
    struct Modes : Effect::EffectItemSelect::SharedList {
        Modes()
        {
            insert(0, L"なし");
            insert(1, L"速い");
            insert(2, L"遅い");
        }
    };
    // Built on the first call and kept until the program ends, so the returned pointer stays valid
    // for every effect that is given it.
    static const Modes list;
    return &list;
}

// An input with one item of every common kind.
class RichInput : public Effect::EffectBase {
public:
    // Members are constructed in the order they are declared, so moving a field also changes its
    // place in items.
    RichInput()
        : EffectBase(richInput, Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo),
          x(items, L"X", 0.0, -10000.0, 10000.0, 0.1), size(items, L"サイズ", 100, 0, 5000),
          check(items, L"反転", false), color(items, L"色", 0xffffff), text(items, L"テキスト", L""),
          file(items, L"ファイル", L"", L""), mode(items, L"モード", 0, modes()), data(items, L"データ", 8)
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<RichInput>(); }

    Effect::EffectItemNumber x;
    Effect::EffectItemInteger size;
    Effect::EffectItemCheck check;
    Effect::EffectItemColor color;
    Effect::EffectItemText text;
    Effect::EffectItemFile file;
    Effect::EffectItemSelect mode;
    Effect::EffectItemData data;
};

// A video and sound input whose media has a chosen number of tracks; it
// remembers the events it received.
class MovieInput : public Effect::EffectBase {
public:
    // Shared by all instances and kept between tests, so a test that changes it must put it back
    // to 1.
    static inline int tracks = 1;
    MovieInput()
        : EffectBase(movieInput, Effect::RoleInput, Effect::MediaVideoAudio, Effect::MediaVideoAudio),
          file(items, L"ファイル", L"", L""), track(items, L"トラック", 0, 0, 16)
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<MovieInput>(); }
    // Query 0 is answered with 1 whatever tracks holds; any other query gets the chosen number of
    // tracks.
    int32_t queryMedia(int32_t query) override { return query == 0 ? 1 : tracks; }
    // Records the code of every event, also of those it does not act on. AudioSeparated carries a
    // number, which becomes the value of the track item, so a test can see which track the effect
    // was given.
    bool notifyEvent(const Effect::EffectEvent& event) override
    {
        events.push_back(event.code);
        if (event.code == Effect::EffectEvent::AudioSeparated)
            track.value = event.getInt();
        return true;
    }
    Effect::EffectItemFile file;
    Effect::EffectItemInteger track;
    std::vector<int> events;
};

// Covers the effects that differ only in name, role and media. Each set of arguments is a class of
// its own, so each can be registered separately.
template <const wchar_t* Name, uint8_t Role, uint8_t Media, uint8_t Type>
class PlainEffect : public Effect::EffectBase {
public:
    PlainEffect() : EffectBase(Name, Role, Media, Type), x(items, L"X", 0.0, -10000.0, 10000.0, 0.1) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<PlainEffect>(); }
    // Only an output for video alone names an input, the rich one; the sound and movie outputs and
    // the sound input return null. The test uses template constants, so the answer is fixed for
    // each class.
    Effect::EffectDefine* getInputEffect() override
    {
        if (Role == Effect::RoleOutput && Media == Effect::MediaVideo)
            return Effect::EffectService::getInstance()->findEffectIf(richInput);
        return nullptr;
    }
    Effect::EffectItemNumber x;
};

// Has a text besides the number, so a filter in a chain also carries a value of its own to be
// saved and read.
class BlurFilter : public Effect::EffectBase {
public:
    BlurFilter()
        : EffectBase(blurFilter, Effect::RoleFilter, Effect::MediaVideo, Effect::MediaVideo),
          x(items, L"X", 0.0, -10000.0, 10000.0, 0.1), text(items, L"テキスト", L"")
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<BlurFilter>(); }
    Effect::EffectItemNumber x;
    Effect::EffectItemText text;
};

// The one effect here with a layer range item. A test that writes range.value directly must also
// set needRangeIndex on the layer, or the upkeep is not told of the change.
class GroupControl : public Effect::EffectBase {
public:
    GroupControl()
        : EffectBase(groupControl, Effect::RoleControl, Effect::MediaVideoAudio, Effect::MediaSceneChange),
          range(items, L"対象レイヤー数", 0, 0, 100)
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<GroupControl>(); }
    Effect::EffectItemLayerRange range;
};

using VideoOutput = PlainEffect<videoOutput, Effect::RoleOutput, Effect::MediaVideo, Effect::MediaVideo>;
using SoundOutput = PlainEffect<soundOutput, Effect::RoleOutput, Effect::MediaAudio, Effect::MediaAudio>;
using MovieOutput = PlainEffect<movieOutput, Effect::RoleOutput, Effect::MediaVideoAudio, Effect::MediaVideoAudio>;
using SoundInput = PlainEffect<soundInput, Effect::RoleInput, Effect::MediaAudio, Effect::MediaAudio>;

// An effect name that is not registered here cannot be made when a project is read, and its object
// is then dropped; some tests rely on this with made-up names.
struct Registry {
    Effect::EffectService service;
    Registry()
    {
        service.registerEffect<RichInput>();
        service.registerEffect<MovieInput>();
        service.registerEffect<SoundInput>();
        service.registerEffect<VideoOutput>();
        service.registerEffect<SoundOutput>();
        service.registerEffect<MovieOutput>();
        service.registerEffect<BlurFilter>();
        service.registerEffect<GroupControl>();
    }
};

} // namespace ProjectTest
