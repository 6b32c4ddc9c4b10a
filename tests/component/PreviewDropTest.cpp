// Files of each kind dropped on the preview through the window's drop
// events: media files become objects, a language file is chosen, plug-ins
// and scripts are queued for installation, a project file is opened.
#include "PreviewFixture.h"

#include "edit/ApplicationState.h"
#include "effect/builtin/FigureLoad.h"
#include "plugin/ModuleService.h"
#include "support/LogLines.h"
#include "support/TempDir.h"
#include "support/WidgetDriver.h"
#include "system/FileName.h"
#include "system/GlobalSetting.h"
#include "system/Strings.h"
#include "translate/TranslateService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Test::PreviewFixture;

// Expands the program's own placeholders such as %Language% and goes through UTF-8, so the result
// can be used with std::filesystem calls.
fs::path expanded(const wchar_t* path)
{
    return fs::path(System::toUtf8(System::FileName::makeExpandedPath(path)));
}

// The visible rectangle is used directly as canvas coordinates, so the point can be handed to
// dropOn as it is. Halves are rounded down.
QPoint imageCentre(PreviewFixture& fx)
{
    const Window::Rect& r = fx.panel().view->imageControl.visibleRect;
    return QPoint(r.x + r.width / 2, r.y + r.height / 2);
}

std::wstring wide(const fs::path& path)
{
    return System::fromUtf8(path.string());
}

TEST(PreviewDrop, AMediaFileBecomesAnObjectWithoutAnyErrorInTheLog)
{
    PreviewFixture fx;
    ::Test::TempDir dir;
    ::Test::writeFile(dir / "star.svg",
                      "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>"
                      "<rect x='8' y='8' width='48' height='48' fill='#ff0000'/></svg>");
    // The cursor is moved off frame 0 so that the lookup at frame 3 below also shows that the
    // object was placed at the cursor.
    fx.editService().setCurrentFrame(3);
    const ::Test::LogLines log;
    // Dragged over, then dropped: neither is an installation attempt.
    ASSERT_TRUE(::Test::dropOn(fx.system.canvas(), imageCentre(fx), {dir / "star.svg"}));
    const auto placed = fx.scene().getLayer(0).getObjectAtFrame(3);
    ASSERT_TRUE(placed);
    // The cast is to a reference: if the first effect is of another kind it throws std::bad_cast,
    // and the test fails instead of reading a wrong object.
    EXPECT_EQ(dynamic_cast<Effect::FigureLoad&>(*placed->effects.at(0)).figure.path, wide(dir / "star.svg"));
    EXPECT_TRUE(log.withLevel("ERROR").empty()) << log.text();
}

TEST(PreviewDrop, ALanguageFileIsCopiedChosenAndApplied)
{
    PreviewFixture fx;
    ::Test::TempDir dir;
    ::Test::writeFile(dir / "English.pll2", "[Menu]\nファイル=File\n");
    // The settings outlive this test, so a language left there earlier is overwritten before the
    // service is created.
    auto& choice = System::GlobalSetting::get().getOrCreateValue("Translate", "Language");
    choice.text = "";
    System::Singleton<Translate::TranslateService> translate;
    auto& panel = fx.panel();
    EXPECT_EQ(panel.dropAction({wide(dir / "English.pll2")}), L"言語ファイルを設定");
    // Two language files are no language choice.
    EXPECT_EQ(panel.dropAction({wide(dir / "English.pll2"), wide(dir / "English.pll2")}), L"");

    ASSERT_TRUE(::Test::dropOn(fx.system.canvas(), imageCentre(fx), {dir / "English.pll2"}));
    // The copy keeps its file name, and the language is named after that file without its
    // extension: English.pll2 gives English.
    EXPECT_TRUE(fs::exists(expanded(L"%Language%") / "English.pll2"));
    EXPECT_EQ(translate.instance()->getLanguage(), L"English");
    EXPECT_TRUE(Translate::isActive());
    EXPECT_STREQ(Translate::translateString(L"ファイル"), L"File");
    // A scene may have no layers yet, so layer 0 is asked for only when it exists. No layer and an
    // empty layer both count as nothing placed.
    EXPECT_EQ(fx.scene().layerCount() > 0 ? fx.scene().getLayer(0).getObjectAtFrame(0) : nullptr, nullptr);

    // The later tests see the program's own texts again.
    translate.instance()->setLanguage(L"");
    translate.instance()->applyLanguage();
    EXPECT_FALSE(Translate::isActive());
    // The copy lies in the program's language folder, not in the temporary one, so it has to be
    // removed by hand.
    fs::remove(expanded(L"%Language%") / "English.pll2");
}

// Accepts every installation and records the restart it asks for.
struct AcceptingDialog : Plugin::ModuleDialogLink {
    // One question is counted per confirmTrust call, so two dropped files must give 2.
    int questions = 0;
    int quits = 0;
    bool confirmTrust(const Plugin::TrustQuestion&) override
    {
        ++questions;
        return true;
    }
    void showExceptionBox(const std::exception&) override {}
    // Reports success without writing anything, so the restart can go on.
    bool saveRestartProject(const std::wstring&) override { return true; }
    // Only counts the request; the test process must keep running.
    void postQuit() override { ++quits; }
};

TEST(PreviewDrop, PluginAndScriptFilesAreQueuedForInstallationAndTheProgramRestarts)
{
    PreviewFixture fx;
    ::Test::TempDir dir;
    ::Test::writeFile(dir / "tool.plx2", "plug-in");
    ::Test::writeFile(dir / "move.anm2", "script");
    System::Singleton<Plugin::ModuleService> modules;
    AcceptingDialog dialog;
    // The service is given the address of a local. The dialog is destroyed before the service
    // scope declared above it, so the link is taken back at the end.
    modules.instance()->setDialogLink(&dialog);
    // The flag is program-wide. Clearing it first makes the later check prove that this drop set
    // it.
    Edit::applicationFlags().restart = false;
    const std::vector<fs::path> files{dir / "tool.plx2", dir / "move.anm2"};
    EXPECT_EQ(fx.panel().dropAction({wide(files[0]), wide(files[1])}), L"プラグイン・スクリプトのインストール");

    ASSERT_TRUE(::Test::dropOn(fx.system.canvas(), imageCentre(fx), files));
    EXPECT_EQ(dialog.questions, 2);
    const auto& pending = modules.instance()->pendingInstallList();
    ASSERT_EQ(pending.size(), 2u);
    // The target folder follows the extension, .plx2 to %Plugin% and .anm2 to %Script%, and the
    // list keeps the order of the drop.
    EXPECT_EQ(pending[0].second, System::FileName::makeExpandedPath(L"%Plugin%/tool.plx2"));
    EXPECT_EQ(pending[1].second, System::FileName::makeExpandedPath(L"%Script%/move.anm2"));
    EXPECT_TRUE(Edit::applicationFlags().restart);
    EXPECT_EQ(dialog.quits, 1);
    // Nothing is placed on the timeline.
    EXPECT_EQ(fx.scene().layerCount() > 0 ? fx.scene().getLayer(0).getObjectAtFrame(0) : nullptr, nullptr);

    Edit::applicationFlags().restart = false;
    modules.instance()->setDialogLink(nullptr);
    fs::remove(expanded(L"%AppData%/module.ini"));
}

TEST(PreviewDrop, AProjectFileFirstInTheListOpensTheProject)
{
    PreviewFixture fx;
    ::Test::TempDir dir;
    Edit::EditService& edit = fx.editService();
    // Layer 2 is used so that the two outcomes can be told apart: an object there comes from the
    // project, one on layer 0 would be the picture.
    fx.addSquare(2, "20a0ff", 40);
    const fs::path project = dir / "saved.plp2";
    edit.project.saveProjectFile(wide(project));
    // Closing empties the scene after the save, so an object found later can only have been read
    // back from the file.
    edit.closeProject();
    ASSERT_EQ(fx.scene().layerCount() > 2 ? fx.scene().getLayer(2).getObjectAtFrame(0) : nullptr, nullptr);
    ::Test::writeFile(dir / "star.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'/>");

    // Only the first file's kind counts: the picture after it is not placed.
    ASSERT_TRUE(::Test::dropOn(fx.system.canvas(), imageCentre(fx), {project, dir / "star.svg"}));
    ASSERT_GT(fx.scene().layerCount(), 2);
    EXPECT_NE(fx.scene().getLayer(2).getObjectAtFrame(0), nullptr);
    EXPECT_EQ(fx.scene().getLayer(0).getObjectAtFrame(0), nullptr);
    EXPECT_EQ(edit.project.path, wide(project));
}

} // namespace
