/*
 * Checks how a bare Project, without the edit service, keeps its scenes: which ids are free, how
 * display orders shift on insertion, and what deletion and clearing leave behind. `getScene` makes
 * the scene if the id is new, while `findScene` looks up one that should already be there. Display
 * order and id are independent, so the tests compare both.
 */
#include "edit/Project.h"

#include <gtest/gtest.h>

using namespace Edit;

namespace {

std::vector<int> idsInOrder(const Project& project)
{
    std::vector<int> ids;
    for (const ScenePtr& scene : project.getSceneList())
        ids.push_back(scene->id);
    return ids;
}

// Gives the display orders in the sequence of the ids passed in, not in list order. The ids must
// exist, since the lookup is dereferenced unchecked.
std::vector<int> orders(const Project& project, std::initializer_list<int> ids)
{
    std::vector<int> result;
    for (int id : ids)
        result.push_back(project.findScene(id)->displayOrder);
    return result;
}

} // namespace

TEST(SceneList, NewScenesStandAtTheEndAndIdsFillGaps)
{
    Project project;
    EXPECT_EQ(project.getScene(0)->displayOrder, 0);
    project.getScene(1);
    project.getScene(3);
    EXPECT_EQ(idsInOrder(project), (std::vector<int>{0, 1, 3}));
    // With 0, 1 and 3 in use the lowest gap is 2; once that is filled, the next free id is 4.
    EXPECT_EQ(project.getFreeSceneId(), 2);
    project.getScene(2);
    EXPECT_EQ(project.getFreeSceneId(), 4);
}

TEST(SceneList, InsertingBeforeMovesTheLaterScenesDown)
{
    Project project;
    for (int id = 0; id < 4; ++id)
        project.getScene(id);
    ScenePtr added = project.getScene(4);
    project.insertSceneOrderBefore(added, project.findScene(2));
    // The new scene takes order 2 from its reference, and scenes 2 and 3 move from 2 and 3 to 3
    // and 4.
    EXPECT_EQ(orders(project, {0, 1, 2, 3, 4}), (std::vector<int>{0, 1, 3, 4, 2}));
    EXPECT_EQ(idsInOrder(project), (std::vector<int>{0, 1, 4, 2, 3}));
}

TEST(SceneList, NothingStandsBeforeTheRoot)
{
    Project project;
    for (int id = 0; id < 3; ++id)
        project.getScene(id);
    ScenePtr added = project.getScene(3);
    project.insertSceneOrderBefore(added, project.findScene(0));
    // A request to stand before the root ends up directly behind it.
    EXPECT_EQ(idsInOrder(project), (std::vector<int>{0, 3, 1, 2}));
    // The root itself never moves.
    project.insertSceneOrderAfter(project.findScene(0), project.findScene(2));
    EXPECT_EQ(project.findScene(0)->displayOrder, 0);
}

TEST(SceneList, InsertingAfterWithoutReferenceLeavesAGap)
{
    Project project;
    project.getScene(0);
    project.getScene(1);
    ScenePtr added = project.getScene(2); // order 2
    project.insertSceneOrderAfter(added, nullptr);
    EXPECT_EQ(added->displayOrder, 4);
    EXPECT_EQ(idsInOrder(project), (std::vector<int>{0, 1, 2}));
}

TEST(SceneList, DeletingSparesRootAndCurrentAndDetachesObjects)
{
    Project project;
    project.getScene(0);
    ScenePtr one = project.getScene(1);
    project.getScene(2);
    // Makes scene 2 current, so of the next three deletions one names the root, one the current
    // scene and one an id that doesn't exist.
    project.currentSceneId = 2;
    ObjectPtr object = one->createObject(3, 0, 9);
    one->updateLayers();

    project.deleteScene(0);
    project.deleteScene(2);
    project.deleteScene(7);
    EXPECT_EQ(project.scenes.size(), 3u);

    project.deleteScene(1);
    EXPECT_EQ(project.scenes.size(), 2u);
    // The test's own pointers keep the object and the deleted scene alive, so their detached state
    // can be read.
    EXPECT_EQ(object->layer, -1);
    EXPECT_EQ(one->layerCount(), 1);
    EXPECT_TRUE(one->getLayer(0).objects.empty());
}

TEST(SceneList, ClearingEmptiesEverything)
{
    Project project;
    project.getScene(0);
    project.getScene(5);
    project.currentSceneId = 5;
    project.path = L"/tmp/a.plp2";
    project.pluginData[L"plugin"][L"key"] = L"value";
    project.sceneClipboard = project.findScene(5);
    project.clear();
    EXPECT_TRUE(project.getSceneList().empty());
    EXPECT_EQ(project.currentSceneId, 0);
    EXPECT_TRUE(project.path.empty());
    EXPECT_TRUE(project.pluginData.empty());
    EXPECT_FALSE(project.sceneClipboard);
}
