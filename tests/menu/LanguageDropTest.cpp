// A language file dropped on the preview of the whole editor is chosen,
// applied, and confirmed in a box over the main window.
#include "EditorFixture.h"
#include "EditorInput.h"

#include "component/PreviewControl.h"
#include "component/PreviewEditComponent.h"
#include "support/TempDir.h"
#include "system/FileName.h"
#include "system/Singleton.h"
#include "translate/TranslateService.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <filesystem>
#include <string>

namespace {

using namespace ::Test;

TEST(LanguageDrop, ALanguageFileDroppedOnThePreviewIsConfirmedInABox)
{
    // Declared outside the lambda, so the folder and its file outlast the editor's run.
    TempDir folder;
    writeFile(folder / "Sample.v2.pll2", "[Menu]\nファイル=File\n");
    // Filled in while the editor runs and checked after it; the starting values make the checks
    // fail if no box comes.
    bool boxShown = false, overMainWindow = false;
    QString text, caption;
    std::wstring language;
    runEditor([&] {
        // Set up before the drop, so that it is waiting when the box opens. A modal window of
        // another kind leaves boxShown false.
        whenModalOpens([&](QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box)
                return;
            boxShown = true;
            text = box->text();
            caption = box->windowTitle();
            // window() climbs to the top-level widget, so a parent anywhere inside the main window
            // counts.
            overMainWindow = box->parentWidget() && box->parentWidget()->window() == mainCanvas()->window();
            box->button(QMessageBox::Ok)->click();
        });
        auto* preview = Component::PreviewEditComponent::instance();
        const Window::Rect& r = preview->view->imageControl.visibleRect;
        // A failed assertion leaves only the lambda; the expectations below still run.
        ASSERT_TRUE(dropOn(mainCanvas(), QPoint(r.x + r.width / 2, r.y + r.height / 2), {folder / "Sample.v2.pll2"}));
        auto* translate = System::Singleton<Translate::TranslateService>::instance();
        language = translate->getLanguage();
        // The program's own texts again for the tests after this one.
        translate->setLanguage(L"");
        translate->applyLanguage();
        // This path is outside the TempDir, whose cleanup would not reach it.
        std::filesystem::remove(System::FileName::makeExpandedPath(L"%Language%/Sample.v2.pll2"));
        cancelWindowWaits();
    });
    // Only the last extension goes: "Sample.v2.pll2" gives "Sample.v2", inner dot kept.
    EXPECT_EQ(language, L"Sample.v2");
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(text.toStdWString(), L"言語ファイルを設定しました");
    EXPECT_EQ(caption, "Plomer Gravon2");
    EXPECT_TRUE(overMainWindow);
}

} // namespace
