// Media and mask items that name scenes of the open project, and the times
// at which they show them.
#include "EffectTestSupport.h"

#include "edit/EditService.h"
#include "edit/Scene.h"
#include "effect/EffectItemFile.h"
#include "system/Singleton.h"

using namespace Effect;

namespace {

// Sets up three scenes in the shared project, which the items search when they are given a name.
class SceneItem : public EffectTest::RegistryTest {
protected:
    SceneItem()
    {
        auto& project = edit.instance()->project;
        clip = project.getScene(1).get();
        clip->name = L"clip.mp4"; // a scene named like a file
        clip->videoRate = 30;
        clip->videoScale = 1;
        // The last frame is inclusive: 60 frames at 30 per second.
        clip->lastFrame = 59; // 2 seconds
        long_ = project.getScene(2).get();
        long_->name = L"長い";
        long_->videoRate = 30;
        long_->videoScale = 1;
        long_->lastFrame = 299; // 10 seconds
        root = project.getScene(0).get();
        root->videoRate = 30;
        root->videoScale = 1;
    }

    System::Singleton<Edit::EditService> edit;
    // Borrowed pointers; the project owns the scenes.
    Edit::Scene* clip = nullptr;
    Edit::Scene* long_ = nullptr;
    Edit::Scene* root = nullptr;
    EffectItemList items;
    EffectItemSelect::SharedList figures;
};

} // namespace

TEST_F(SceneItem, MediaNamesAScene)
{
    EffectItemMediaFile media(items, L"ファイル");
    // A scene name wins over a file path, even when it ends like one. Scene and path exclude each
    // other.
    media.fromString("clip.mp4");
    EXPECT_EQ(media.scene, 1);
    EXPECT_TRUE(media.path.empty());
    EXPECT_EQ(media.toString(), "clip.mp4");
    media.fromString("other.mp4");
    EXPECT_EQ(media.scene, -1);
    EXPECT_EQ(media.path, L"other.mp4");
    media.fromString("長い");
    EXPECT_EQ(media.scene, 2);
    // Text that is neither a scene nor a usable file leaves the selection alone, whereas an
    // unknown index clears it.
    media.fromString("no such scene");
    EXPECT_EQ(media.scene, 2);
    media.selectScene(99);
    EXPECT_EQ(media.scene, -1);
}

TEST_F(SceneItem, LoopingSceneWrapsItsTime)
{
    EffectItemMediaFile media(items, L"ファイル");
    media.selectScene(1);
    EffectTest::Timeline line(30, 180); // 5 seconds
    auto& context = line.at(30 + 90);   // 3 seconds in
    context.scene = root;
    EXPECT_DOUBLE_EQ(media.getMediaTime(context, false), 3.0);
    // With looping on, 3 seconds wrap around the 2 second scene to 1.
    EXPECT_DOUBLE_EQ(media.getMediaTime(context, true), 1.0);
    // This holds the last frame index, not the 60 frames.
    EXPECT_EQ(media.frameCount, 59);
}

TEST_F(SceneItem, MaskFitsASceneToTheObject)
{
    figures.insert(0, L"背景");
    figures.insert(1, L"円");
    EffectItemCheck fit(items, L"シーンの長さを合わせる", true);
    EffectItemMaskSelect mask(items, L"マスク", &figures, &fit);
    mask.fromString("長い");
    EXPECT_EQ(mask.scene, 2);
    EXPECT_EQ(mask.figure, -1);
    EXPECT_EQ(mask.toString(), "長い");
    EffectTest::Timeline line(0, 149); // 5 seconds
    auto& context = line.at(60);       // 2 seconds in
    context.scene = root;
    // The object is 2/5 through, and 2/5 of the 10 second scene is 4 seconds.
    EXPECT_DOUBLE_EQ(mask.getMaskTime(context), 4.0);
    // Without fitting, the scene runs at its own speed.
    fit.value = 0;
    EXPECT_DOUBLE_EQ(mask.getMaskTime(context), 2.0);
    // Choosing a figure clears the scene, as choosing the scene cleared the figure.
    mask.fromString("円");
    EXPECT_EQ(mask.scene, -1);
    EXPECT_EQ(mask.figure, 1);
}
