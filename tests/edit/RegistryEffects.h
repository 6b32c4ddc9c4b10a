/*
 * Gives edit tests a set of effects and a registry that knows them. One class template yields
 * every effect type, varying only in name, role, media and type. Registry registers them on
 * construction, define looks one up by name, and the definition found creates the instances that
 * go into a chain. numberX then reaches an instance's number item.
 */
#pragma once

// Real effects registered in a real registry for the chain and section
// tests: inputs, outputs, filters and controls of the media the rules care
// about, each with one number item "X" (two decimals).
#include "effect/EffectBase.h"
#include "effect/EffectDefine.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectService.h"
#include "system/Singleton.h"

#include <memory>

namespace EditTest {

// These arrays are template arguments, so they need static storage. Being inline, each has one
// address in the whole program, which makes TestEffect with the same arguments the same type in
// every file.
inline constexpr wchar_t videoInput[] = L"テスト動画";
inline constexpr wchar_t audioInput[] = L"テスト音声";
inline constexpr wchar_t videoOutput[] = L"標準描画";
inline constexpr wchar_t audioOutput[] = L"音声再生";
inline constexpr wchar_t videoFilter[] = L"テストぼかし";
inline constexpr wchar_t bothFilter[] = L"テスト両用";
inline constexpr wchar_t cameraFilter[] = L"テストカメラ";
inline constexpr wchar_t audioFilter[] = L"テスト音量";
inline constexpr wchar_t sceneFilter[] = L"テスト切替";
inline constexpr wchar_t filterObject[] = L"フィルタオブジェクト";
inline constexpr wchar_t groupControl[] = L"グループ制御";
inline constexpr wchar_t plainControl[] = L"テスト制御";

template <const wchar_t* Name, uint8_t Role, uint8_t Media, uint8_t Type>
class TestEffect : public Effect::EffectBase {
public:
    TestEffect() : EffectBase(Name, Role, Media, Type), x(items, L"X", 0.0, -1000.0, 1000.0, 0.01) {}
    // Inside the class, TestEffect means this same instantiation, so name, role and media carry
    // over, while x starts at its default and not at this object's value.
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<TestEffect>(); }
    // The input is looked up on each call and not at construction, so the service must exist by
    // then, but the order of registration does not matter.
    Effect::EffectDefine* getInputEffect() override
    {
        // The video output brings the video input along.
        if (Role == Effect::RoleOutput && Media == Effect::MediaVideo)
            return Effect::EffectService::getInstance()->findEffectIf(videoInput);
        return nullptr;
    }
    Effect::EffectItemNumber x;
};

using VideoInput = TestEffect<videoInput, 1, 1, 1>;
using AudioInput = TestEffect<audioInput, 1, 2, 2>;
using VideoOutput = TestEffect<videoOutput, 2, 1, 1>;
using AudioOutput = TestEffect<audioOutput, 2, 2, 2>;
using VideoFilter = TestEffect<videoFilter, 3, 1, 1>;
using BothFilter = TestEffect<bothFilter, 3, 3, 3>;
using CameraFilter = TestEffect<cameraFilter, 3, 4, 4>;
using AudioFilter = TestEffect<audioFilter, 3, 2, 2>;
using SceneFilter = TestEffect<sceneFilter, 3, 5, 5>;
using FilterObject = TestEffect<filterObject, 3, 3, 3>;
using GroupControl = TestEffect<groupControl, 4, 3, 5>;
using PlainControl = TestEffect<plainControl, 4, 1, 1>;

// A registry with the test effects; the registry's own constructor brings
// the movements.
struct Registry {
    Effect::EffectService service;
    Registry()
    {
        service.registerEffect<VideoInput>();
        service.registerEffect<AudioInput>();
        service.registerEffect<VideoOutput>();
        service.registerEffect<AudioOutput>();
        service.registerEffect<VideoFilter>();
        service.registerEffect<BothFilter>();
        service.registerEffect<CameraFilter>();
        service.registerEffect<AudioFilter>();
        service.registerEffect<SceneFilter>();
        service.registerEffect<FilterObject>();
        service.registerEffect<GroupControl>();
        service.registerEffect<PlainControl>();
    }
    // Returns a reference, so it is meant for names that are registered.
    Effect::EffectDefine& define(const wchar_t* name) { return service.findEffect(name); }
};

// The cast is unchecked and holds because x is the first item a TestEffect adds. For an effect
// without items, at() throws.
inline Effect::EffectItemNumber& numberX(const std::shared_ptr<Effect::EffectBase>& effect)
{
    return *static_cast<Effect::EffectItemNumber*>(effect->items.at(0));
}

} // namespace EditTest
