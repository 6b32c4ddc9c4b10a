// "設定を初期化" on an effect block gives the effects the values a new
// object gets: the defaults the user saved with "現在の設定を初期値にする",
// the output effect's among them.
#include "SettingWindowFixture.h"

#include "component/EffectSettingHeader.h"
#include "effect/EffectDefine.h"
#include "effect/EffectService.h"
#include "system/Strings.h"

#include <filesystem>

namespace {

using namespace SettingTest;
using EffectDefaultReset = SettingWindow;

TEST_F(EffectDefaultReset, ResetTakesTheSavedDefaultsOfInputAndOutputAsANewObjectDoes)
{
    Effect::EffectDefine& define = registry.service.findEffect(ProjectTest::richInput);
    const std::filesystem::path file(System::toUtf8(define.getDefaultFilePath()));
    std::filesystem::create_directories(file.parent_path());
    // The saved default lives in the shared data folder: it goes with the
    // test, so that the objects of later tests start from the built-in values.
    struct Remove {
        std::filesystem::path file;
        ~Remove() { std::filesystem::remove(file); }
    } remove{file};

    const Edit::ObjectPtr object = addObject(0, 0, 99);
    ASSERT_GE(object->effects.size(), 2u);
    ASSERT_EQ(object->effects[1]->name, std::wstring(ProjectTest::videoOutput));
    focus(object);
    ASSERT_FALSE(panel().blocks.empty());
    auto& output = static_cast<ProjectTest::VideoOutput&>(*object->effects[1]);
    input(object).x.setValueAt(3, 0);
    output.x.setValueAt(5, 0);
    const QPoint header = centreOf(panel().blocks[0]->header->title->visibleRect);
    auto menuOn = [&](const wchar_t* entry) {
        chooseFromPopup(QString::fromStdWString(entry));
        QTest::mouseClick(canvas(), Qt::RightButton, {}, header);
        settle();
    };
    menuOn(L"現在の設定を初期値にする");
    ASSERT_TRUE(std::filesystem::exists(file));

    input(object).x.setValueAt(30, 0);
    output.x.setValueAt(50, 0);
    menuOn(L"設定を初期化");
    ASSERT_GE(object->effects.size(), 2u);
    EXPECT_DOUBLE_EQ(input(object).x.getPointValue(0), 3.0);
    EXPECT_DOUBLE_EQ(static_cast<ProjectTest::VideoOutput&>(*object->effects[1]).x.getPointValue(0), 5.0)
        << "the output went back to its built-in value, not to the saved default";
    // A new object starts from the same values.
    const Edit::ObjectPtr fresh = addObject(1, 0, 99);
    EXPECT_DOUBLE_EQ(input(fresh).x.getPointValue(0), 3.0);
    EXPECT_DOUBLE_EQ(static_cast<ProjectTest::VideoOutput&>(*fresh->effects[1]).x.getPointValue(0), 5.0);
    // One undo step gives the edited values back.
    undo.undo();
    EXPECT_DOUBLE_EQ(input(object).x.getPointValue(0), 30.0);
    EXPECT_DOUBLE_EQ(static_cast<ProjectTest::VideoOutput&>(*object->effects[1]).x.getPointValue(0), 50.0);

    // Back to the built-in defaults: the reset follows.
    menuOn(L"初期値を標準に戻す");
    EXPECT_FALSE(std::filesystem::exists(file));
    menuOn(L"設定を初期化");
    EXPECT_DOUBLE_EQ(input(object).x.getPointValue(0), 0.0);
    EXPECT_DOUBLE_EQ(static_cast<ProjectTest::VideoOutput&>(*object->effects[1]).x.getPointValue(0), 0.0);
}

} // namespace
