// The built-in effects' choices read the program-wide tables: the option
// lists hold the name tables' values and texts, and the scene changes take
// their names and item flags from the scene-change table.
#include "effect/SharedLists.h"
#include "effect/builtin/ImageComposite.h"
#include "effect/builtin/SceneChange.h"
#include "effect/builtin/TextInput.h"
#include "system/NameTables.h"
#include "system/ProgramTables.h"

#include <gtest/gtest.h>

namespace {

// Each row pairs the list an effect offers with the table it must equal. The whole option lists
// are compared, so a missing, extra or reordered entry fails as well as a wrong text, and the last
// field names the list in the message.
TEST(ProgramTableReaders, ChoiceListsAreTheNameTables)
{
    namespace Names = System::NameTable;
    const struct {
        const Menu::OptionList& list;
        const Names::Table& table;
        const char* what;
    } cases[] = {
        {Effect::TextInput::getDecorationList(), Names::textDecoration(), "decoration"},
        {Effect::TextInput::getAlignmentList(), Names::textAlignment(), "alignment"},
        {Effect::ImageComposite::modeList(), Names::imageComposite(), "image composite"},
        {Effect::getBlendModeList(), Names::blendMode(), "blend"},
        {Effect::getGradationShapeList(), Names::gradationShape(), "gradation"},
        {Effect::getDeinterlaceList(), Names::deinterlace(), "deinterlace"},
        {Effect::getGlowShapeList(), Names::glow(), "glow"},
        {Effect::getFlashBlendList(), Names::flash(), "flash"},
        {Effect::getColorShiftList(), Names::colorShift(), "colour shift"},
        {Effect::getLuminanceKeyModeList(), Names::luminanceKey(), "luminance key"},
        {Effect::getCameraOrientationList(), Names::cameraFacing(), "camera facing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.list.options, c.table) << c.what;
}

TEST(ProgramTableReaders, SceneChangesFollowTheSceneChangeTable)
{
    // The kind number is the row number in the table: kind i must carry the name and the flags of
    // row i, so reordering the table changes what a stored number means.
    const Menu::OptionList& kinds = Effect::SceneChange::kindList();
    const auto& table = System::ProgramTable::sceneChanges;
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(kinds.getSourceLabel(int32_t(i)), table[i].name) << i;
        EXPECT_EQ(Effect::SceneChange::itemFlags(int32_t(i)), table[i].flags) << i;
    }
    // One past the last row is no kind of the table. With n rows the valid numbers are 0 to n - 1,
    // and n must give the same flags as the table's own lookup gives for -1.
    EXPECT_EQ(Effect::SceneChange::itemFlags(int32_t(table.size())), System::ProgramTable::sceneChangeFlags(-1));
}

} // namespace
