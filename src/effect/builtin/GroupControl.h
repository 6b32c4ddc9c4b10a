#pragma once

#include "effect/AnchorEffectBase.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectNames.h"
#include "effect/EffectOf.h"
#include "effect/ViewControlSource.h"
#include "render/GroupParentLayer.h"

namespace Effect {

// "グループ制御": moves, turns and scales the objects of the layers below
// it as one body, all seen from one perspective centre at the group's
// position. Groups nest: an inner group's transform is followed by the
// outer ones', and the outermost group's projection serves the whole nest.
// The results are written by controlVideo and read by the governed
// objects' drawing, both on the video object thread.
class GroupControl : public EffectOf<GroupControl, MoveEffect>, public Render::GroupParentLayer, public GroupViewSource {
public:
    static constexpr const wchar_t* Name = EffectName::GroupControl;

    GroupControl();
    void controlVideo(Render::RenderObjectContext& context) override;
    OutputView getOutputView(Render::RenderObjectContext& context) override;
    EffectItemLayerRange& getLayerRange() override { return layerRange; }

    Matrix4 getGroupMatrix() const override { return worldMatrix; }
    Matrix4 getGroupCameraMatrix() const override { return projectionMatrix; }
    bool isPlainTranslation() const override { return plain; }
    // The group's own transform at the context's time: rotations about z,
    // y and x, the scale, then the move.
    Matrix4 ownTransform(const Render::RenderObjectContext& context) const;

    EffectItemNumber x{items, L"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{items, L"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{items, L"Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup position{items, {&x, &y, &z}};
    EffectItemNumber rotationX{items, L"X軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber rotationY{items, L"Y軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber rotationZ{items, L"Z軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber zoom{items, L"拡大率", 100, 0, 10000, 0.001};
    EffectItemLayerRange layerRange{items, L"対象レイヤー数", 0, 0, 1000};

    Matrix4 worldMatrix = ViewMatrix::identity();
    Matrix4 projectionMatrix = ViewMatrix::identity();
    // Neither this group nor any enclosing one rotates, scales or moves in
    // depth.
    bool plain = true;
};

// "グループ制御(音声)": scales the volume and balance of the sound of the
// layers below it; nested groups multiply their gains.
class GroupAudioControl : public EffectOf<GroupAudioControl>, public Render::GroupParentLayer, public GroupAudioSource {
public:
    static constexpr const wchar_t* Name = EffectName::GroupAudioControl;

    GroupAudioControl();
    void controlAudio(Render::RenderObjectContext& context) override;
    EffectItemLayerRange& getLayerRange() override { return layerRange; }

    float getLeftGain() const override { return leftGain; }
    float getRightGain() const override { return rightGain; }

    EffectItemNumber volume{items, L"音量", 100, 0, 1000, 0.01};
    EffectItemNumber balance{items, L"左右", 0, -100, 100, 0.01};
    EffectItemLayerRange layerRange{items, L"対象レイヤー数", 0, 0, 1000};

    float leftGain = 1.0f;
    float rightGain = 1.0f;
};

} // namespace Effect
