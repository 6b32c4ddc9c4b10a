// Time-control presets: the "*.params" files, their keys, registration
// errors, menu order across reloads and the file the program writes.
#include "PresetFixture.h"

#include "effect/MovementParamsManager.h"
#include "support/TempDir.h"

#include <fstream>
#include <sstream>

using namespace PresetTest;
using Effect::MovementParamsDefine;
using Effect::MovementParamsManager;

namespace {

// Keeps the paths of the preset files a test creates, so that they are gone before the next test
// loads the same folders.
struct ParamsFiles : EditFixture {
    std::vector<std::filesystem::path> written;

    void write(const std::wstring& path, const std::string& text)
    {
        // Recorded before writing, so that a file left by a failed write is removed as well.
        written.push_back(dataPath(path));
        ::Test::writeFile(written.back(), text);
    }
    ~ParamsFiles() override
    {
        // With an error code, remove reports a missing file without throwing, which a destructor
        // must not do.
        std::error_code error;
        for (const auto& path : written)
            std::filesystem::remove(path, error);
    }

    // Gives -999 for an unknown key, so that a missing entry can't be mistaken for one with an
    // empty list.
    static std::vector<double> values(const MovementParamsManager& manager, const std::wstring& key)
    {
        const MovementParamsDefine* define = manager.find(key);
        return define ? define->values : std::vector<double>{-999};
    }
    // Keeps the manager's sorted order, so comparing the result checks the order as well as the
    // names.
    static std::vector<std::wstring> keys(const MovementParamsManager& manager)
    {
        std::vector<std::wstring> list;
        for (const MovementParamsDefine* define : manager.getSortedList())
            list.push_back(define->getName());
        return list;
    }
};

} // namespace

TEST_F(ParamsFiles, FilesGiveKeysByTheirEntriesAndNames)
{
    // Entries of this file are registered under their bare names, "slow" and "fast".
    write(L"%AppInstall%/preset.params", "; installed\r\nslow=0,0.25,1\r\nfast=0,0.75,1\r\n");
    // An entry called "params" takes the name of its file, so the key is "ease".
    write(L"%Default%/ease.params", "params=0.5,0,0.5,1\r\n");
    // Other entries get the file name added, as in "a@set". The blank line, the line without "=",
    // the one with two and the one starting with ";" give no entry and no error.
    write(L"%Default%/set.params", "a=1\n\nb=2\r\nnot a line\r\nc=1=2\r\n;d=4\r\n");
    MovementParamsManager manager;
    manager.reloadMovementParams();
    EXPECT_EQ(keys(manager), (std::vector<std::wstring>{L"slow", L"fast", L"ease", L"a@set", L"b@set"}));
    EXPECT_EQ(values(manager, L"slow"), (std::vector<double>{0, 0.25, 1}));
    EXPECT_EQ(values(manager, L"ease"), (std::vector<double>{0.5, 0, 0.5, 1}));
    EXPECT_EQ(values(manager, L"a@set"), (std::vector<double>{1}));
    EXPECT_TRUE(dialog.errors.empty());
    EXPECT_TRUE(manager.getLabelList().empty());

    // A reload keeps counting: every order is new.
    const int32_t firstOrder = manager.getSortedList().front()->order;
    manager.reloadMovementParams();
    // Still 5: a reload replaces the entries and does not report them as duplicates of themselves.
    EXPECT_EQ(manager.size(), 5u);
    EXPECT_GT(manager.getSortedList().front()->order, firstOrder);
}

TEST_F(ParamsFiles, AnUnreadableNumberStopsItsFileAndDuplicatesAreRefused)
{
    // The gap between the commas is no number, so x is reported and y, though well formed, is not
    // reached.
    write(L"%Default%/bad.params", "x=1,,2\r\ny=3\r\n");
    write(L"%Default%/dup.params", "p=1\r\np=2\r\n");
    write(L"%Default%/empty.params", "params=\r\n");
    MovementParamsManager manager;
    manager.reloadMovementParams();
    EXPECT_EQ(manager.find(L"x@bad"), nullptr);
    EXPECT_EQ(manager.find(L"y@bad"), nullptr);
    // The first entry stays and the second is refused.
    EXPECT_EQ(values(manager, L"p@dup"), (std::vector<double>{1}));
    // Nothing after "=" is a valid, empty list.
    EXPECT_EQ(values(manager, L"empty"), std::vector<double>{});
    // The folder listing decides which file comes first.
    ASSERT_EQ(dialog.errors.size(), 2u);
    // Joined so that each message is found whichever file was read first.
    const std::wstring errors = dialog.errors[0] + L"|" + dialog.errors[1];
    EXPECT_NE(errors.find(L"移動設定の登録に失敗しました[x@bad]"), std::wstring::npos);
    EXPECT_NE(errors.find(L"移動設定の登録に失敗しました[p@dup]\n\n同じ名前のものが既に登録されています"),
              std::wstring::npos);
}

TEST_F(ParamsFiles, SavedCurvesReadBackAsOneEntry)
{
    EXPECT_EQ(MovementParamsDefine::formatValue(1.5), "1.5");
    EXPECT_EQ(MovementParamsDefine::formatValue(2), "2");
    EXPECT_EQ(MovementParamsDefine::formatValue(-0.125), "-0.125");
    // Dropping needless decimals must not eat the zeros of a whole number.
    EXPECT_EQ(MovementParamsDefine::formatValue(100), "100");
    // This file is not made through write(), so it is recorded by hand for removal.
    written.push_back(dataPath(L"%Default%/mine.params"));
    MovementParamsDefine::saveMovementParamsFile(L"%Default%/mine.params", {1.5, 2, -0.125, 100});
    // Binary mode keeps "\r\n" as it is in the file; text mode on Windows would turn it into "\n".
    std::ifstream in(written.back(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "params=1.5,2,-0.125,100\r\n");
    MovementParamsManager manager;
    manager.reloadMovementParams();
    EXPECT_EQ(values(manager, L"mine"), (std::vector<double>{1.5, 2, -0.125, 100}));
    // Missing folders are not created: saving there throws.
    EXPECT_THROW(MovementParamsDefine::saveMovementParamsFile(L"%Default%/no/such/folder/x.params", {1}),
                 std::exception);
}

TEST_F(ParamsFiles, TheRegistryLoadsThePresetsAtStartUp)
{
    // Must exist before the registry is made, as no reload is called here.
    write(L"%Default%/started.params", "params=1,2\r\n");
    Effect::EffectService registry;
    EXPECT_EQ(values(registry.movementParamsManager, L"started"), (std::vector<double>{1, 2}));
}
