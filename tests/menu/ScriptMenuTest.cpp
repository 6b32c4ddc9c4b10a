#include "EditorFixture.h"
#include "support/WidgetDriver.h"

#include "component/LogComponent.h"
#include "edit/EditCommand.h"
#include "effect/EffectDefine.h"
#include "effect/EffectService.h"
#include "effect/script/ScriptEffect.h"
#include "system/FileName.h"
#include "system/Strings.h"
#include "support/TempDir.h"

#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using Top = Window::WindowMenuManager::TopIndex;
using namespace ::Test;

std::filesystem::path expanded(const wchar_t* path)
{
    return std::filesystem::path(System::toUtf8(System::FileName::makeExpandedPath(path)));
}

// Script files in the script folder, trusted in the trust list, for one
// editor run; removed again afterwards so that later editors of this
// process do not see them.
struct ScriptFolderFiles {
    std::vector<std::filesystem::path> placed;
    std::filesystem::path trustList = expanded(L"%AppData%/module.ini");

    explicit ScriptFolderFiles(std::vector<std::pair<std::wstring, std::string>> files)
    {
        std::filesystem::create_directories(expanded(L"%Script%"));
        std::string trust;
        for (const auto& [name, text] : files) {
            placed.push_back(expanded(L"%Script%") / System::toUtf8(name));
            writeFile(placed.back(), text);
            trust += "[" + System::toUtf8(name) + "]\ntrust=1\n";
        }
        writeFile(trustList, trust);
    }
    ~ScriptFolderFiles()
    {
        for (const auto& file : placed)
            std::filesystem::remove(file);
        std::filesystem::remove(trustList);
    }
};

Effect::ScriptEffect* scriptPrototype(const std::wstring& name)
{
    Effect::EffectDefine* define = Effect::EffectService::getInstance()->findEffectIf(name);
    return define ? dynamic_cast<Effect::ScriptEffect*>(define->prototype.get()) : nullptr;
}

} // namespace

// Edit › キャッシュを破棄 (F5) reads the script files again: an edited
// script's new text is what its effect runs from then on, without a
// restart; chosen once from the menu and once by its key.
TEST(ScriptMenus, ClearingTheCachesReloadsEditedScripts)
{
    ScriptFolderFiles files({{L"menureload.anm2", "obj.ox = 1 -- first\n"}});
    const std::filesystem::path script = files.placed.front();
    std::string atStart, afterMenu, afterKey;
    runEditor([&] {
        Effect::ScriptEffect* prototype = scriptPrototype(L"menureload");
        ASSERT_NE(prototype, nullptr);
        atStart = prototype->resource()->body;
        writeFile(script, "obj.ox = 2 -- second\n");
        clickItem(Top::Edit, L"キャッシュを破棄");
        afterMenu = prototype->resource()->body;
        writeFile(script, "obj.ox = 3 -- third\n");
        constexpr int f5 = 0x74;
        EXPECT_TRUE(pressShortcut(f5));
        afterKey = prototype->resource()->body;
    });
    EXPECT_NE(atStart.find("first"), std::string::npos) << atStart;
    EXPECT_NE(afterMenu.find("second"), std::string::npos) << afterMenu;
    EXPECT_NE(afterKey.find("third"), std::string::npos) << afterKey;
}

// Etc › スクリプト情報 lists the scripts of the script folder: filters,
// then objects, then cameras, then movements. A click on a column title
// sorts the rows by that column.
TEST(ScriptMenus, ScriptInformationListsEveryKindOfScript)
{
    ScriptFolderFiles files({{L"infofilter.anm2", "obj.ox = 1\n"},
                             {L"infoobject.obj2", "obj.ox = 1\n"},
                             {L"infocamera.cam2", "obj.ox = 1\n"},
                             {L"infotrack.tra2", "return 0\n"}});
    // Each row as "information|kind", as listed and after a click on the
    // first column's title.
    std::vector<std::string> rows, sorted;
    runEditor([&] {
        whenModalOpens([&](QWidget* dialog) {
            auto* list = dialog->findChild<QTableView*>();
            if (!list) {
                QTest::keyClick(dialog, Qt::Key_Escape);
                return;
            }
            const auto read = [list] {
                std::vector<std::string> texts;
                const QAbstractItemModel* model = list->model();
                for (int i = 0; i < model->rowCount(); ++i)
                    texts.push_back(
                        (model->index(i, 0).data().toString() + "|" + model->index(i, 1).data().toString())
                            .toStdString());
                return texts;
            };
            rows = read();
            QHeaderView* header = list->horizontalHeader();
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(0) + header->sectionSize(0) / 2,
                                     header->height() / 2));
            sorted = read();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        clickItem(Top::Etc, L"スクリプト情報");
    });
    const std::vector<std::string> expected{"infofilter|フィルタ効果", "infoobject|オブジェクト",
                                            "infocamera|カメラ効果", "infotrack|トラックバー"};
    EXPECT_EQ(rows, expected);
    const std::vector<std::string> byName{"infocamera|カメラ効果", "infofilter|フィルタ効果", "infoobject|オブジェクト",
                                          "infotrack|トラックバー"};
    EXPECT_EQ(sorted, byName);
}

// A script that fails while the preview renders brings the log panel,
// hidden by default, into view with its error. Once the user closed it, the
// same error again leaves it closed; another script's error brings it back.
TEST(ScriptMenus, AFailingScriptShowsTheLogPanel)
{
    ScriptFolderFiles files({{L"menufail.obj2", "local n = 1\nerror('failing on purpose')\n"},
                             {L"menufail2.obj2", "error('failing otherwise')\n"}});
    bool hiddenAtStart = false, shownAfterError = false, closedAfterSameError = false, shownAfterOther = false;
    QString logged;
    const auto failures = [] {
        return QString::fromStdWString(Component::LogComponent::copyText()).count("failing on purpose");
    };
    runEditor([&] {
        Component::LogComponent* panel = Component::LogComponent::instance();
        ASSERT_NE(panel, nullptr);
        hiddenAtStart = panel->isHidden();
        Edit::EditCommand(edit()).createObject(L"menufail", 0, 0);
        ASSERT_TRUE(::Test::waitUntil([&] { return bool(!panel->isHidden()); }));
        shownAfterError = !panel->isHidden();
        logged = QString::fromStdWString(Component::LogComponent::copyText());

        panel->toggleVisible();
        // Another object makes the preview render the frame again.
        const int before = failures();
        Edit::EditCommand(edit()).createObject(L"図形", 2, 0);
        ASSERT_TRUE(::Test::waitUntil([&] { return bool(failures() > before); }));
        QCoreApplication::sendPostedEvents();
        closedAfterSameError = panel->isHidden();

        Edit::EditCommand(edit()).createObject(L"menufail2", 1, 0);
        ASSERT_TRUE(::Test::waitUntil([&] { return bool(!panel->isHidden()); }));
        shownAfterOther = !panel->isHidden();
    });
    EXPECT_TRUE(hiddenAtStart);
    EXPECT_TRUE(shownAfterError);
    EXPECT_TRUE(logged.contains("failing on purpose")) << logged.toStdString();
    EXPECT_TRUE(closedAfterSameError);
    EXPECT_TRUE(shownAfterOther);
}
