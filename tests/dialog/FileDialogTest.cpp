/*
 * Checks which path showSaveFileDialog hands back for a typed name, and which name its overwrite
 * question shows. The dialog is modal, so a callback registered beforehand fills in the name field
 * and presses Enter while the call is still running. Completion depends on the chosen filter and
 * on the default-extension argument, and it has to happen before the check for an existing file.
 * Each test works in a temporary folder of its own.
 */
#include "dialog/FileDialog.h"
#include "dialog/MessageBox.h"
#include "support/TempDir.h"
#include "support/WidgetDriver.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

class SaveFileDialogTest : public ::testing::Test {
protected:
    // The setting is shared by the whole process, so it is switched back in TearDown to keep it
    // from reaching other tests.
    void SetUp() override { Dialog::setShowBoxesWithoutScreen(true); }
    void TearDown() override { Dialog::setShowBoxesWithoutScreen(false); }
};

std::wstring wide(const std::filesystem::path& path)
{
    // fromStdString reads the bytes as UTF-8, the same route the typed names take into the dialog.
    return QString::fromStdString(path.string()).toStdWString();
}

// The save dialog opened on `initial`, the name typed into its name field
// (after choosing the filter when given) and Enter pressed.
bool typeIntoSaveDialog(std::wstring& path, const wchar_t* filter, const QString& typed, bool defaultExtension,
                        const QString& filterToChoose = {})
{
    ::Test::whenModalOpens([typed, filterToChoose](QWidget* window) {
        // Null unless the window is Qt's own QFileDialog; the rest of the callback depends on its
        // widgets.
        auto* dialog = qobject_cast<QFileDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        if (!filterToChoose.isEmpty())
            dialog->selectNameFilter(filterToChoose);
        // This is the object name Qt gives the name field inside its file dialog, so the lookup
        // works only with the widget version, not with a native one.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(typed);
        QTest::keyClick(name, Qt::Key_Return);
    });
    return Dialog::showSaveFileDialog(path, filter, L"名前を付けて保存", nullptr, defaultExtension, false);
}

// A name typed without one of the chosen filter's extensions gets the
// filter's first one, also when the dialog started without a name (where
// no filter was picked from the path).
TEST_F(SaveFileDialogTest, TypedNameGetsTheChosenFiltersExtensionUnlessItHasOne)
{
    ::Test::TempDir folder("save-extension");
    // Filters are pairs of description and pattern, each ended by a null character, with an empty
    // string closing the list. One pattern may hold several extensions separated by semicolons.
    const wchar_t* avi = L"AVI File (*.avi)\0*.avi\0\0";
    const wchar_t* jpeg = L"JPEG File (*.jpg;*.jpeg)\0*.jpg;*.jpeg\0\0";
    const wchar_t* withAll = L"Text (*.txt)\0*.txt\0AllFile (*.*)\0*.*\0\0";
    // An extension counts only if the filter lists it, whatever its case: clip.AVI stays, but
    // photo.png becomes photo.png.jpg and "2024.12.15 take" still gets .avi. A trailing dot is
    // reused, not doubled. The all-files filter adds nothing, and neither does a dialog opened
    // without the default extension.
    struct Case {
        const wchar_t* filter;
        const char* typed;
        bool defaultExtension;
        const char* chosenFilter;
        const char* expected;
    } cases[] = {
        {avi, "clip", true, "", "clip.avi"},
        {avi, "clip.AVI", true, "", "clip.AVI"},
        {avi, "2024.12.15 take", true, "", "2024.12.15 take.avi"},
        {avi, "clip.", true, "", "clip.avi"},
        {jpeg, "photo", true, "", "photo.jpg"},
        {jpeg, "photo.jpeg", true, "", "photo.jpeg"},
        {jpeg, "photo.png", true, "", "photo.png.jpg"},
        {avi, "shot", false, "", "shot"},
        {withAll, "notes", true, "", "notes.txt"},
        {withAll, "notes", true, "AllFile (*.*)", "notes"},
    };
    for (const Case& c : cases) {
        // Must be empty for each case, or the dialog would start from the previous result.
        std::wstring path; // an export's dialog starts without a name
        const QString typed = QString::fromStdString((folder.path() / c.typed).string());
        ASSERT_TRUE(typeIntoSaveDialog(path, c.filter, typed, c.defaultExtension, c.chosenFilter)) << c.typed;
        EXPECT_EQ(path, wide(folder.path() / c.expected)) << c.typed;
    }
}

// The completed name is the one the overwrite question asks about.
TEST_F(SaveFileDialogTest, OverwriteQuestionAsksAboutTheCompletedName)
{
    ::Test::TempDir folder("save-overwrite");
    // The question appears only if the completed name already exists. The temporary stream closes
    // at the end of this statement, so the file is on disk before the dialog opens.
    std::ofstream(folder.path() / "clip.avi") << "x";
    const wchar_t* avi = L"AVI File (*.avi)\0*.avi\0\0";
    QString asked;
    ::Test::whenModalOpens([&](QWidget* window) {
        auto* name = window->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        ::Test::whenModalOpens([&](QWidget* box) {
            auto* message = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(message, nullptr);
            // The question must be registered for before Enter is pressed, because its box opens
            // during that key press and holds it up until Yes is clicked.
            asked = message->text();
            message->button(QMessageBox::Yes)->click();
        });
        name->setText(QString::fromStdString((folder.path() / "clip").string()));
        QTest::keyClick(name, Qt::Key_Return);
    });
    std::wstring path;
    // The last argument is true here, unlike in the helper above, since this test needs the
    // overwrite question.
    ASSERT_TRUE(Dialog::showSaveFileDialog(path, avi, L"AVIファイル出力", nullptr, true, true));
    EXPECT_EQ(path, wide(folder.path() / "clip.avi"));
    EXPECT_TRUE(asked.contains("clip.avi")) << asked.toStdString();
}

} // namespace
