/*
 * Drives message boxes and file dialogs as real modal windows. A test first registers a callback
 * for the next modal window, then makes the call that opens it; the callback reads the window and
 * sends the key that closes it. The order matters because showConfirm and the file dialogs return
 * only once they are answered. Findings travel from callback to test through locals captured by
 * reference, which must therefore live until the dialog has closed.
 */
#include "dialog/FileDialog.h"
#include "dialog/MessageBox.h"
#include "event/EventService.h"
#include "support/TempDir.h"
#include "support/WidgetDriver.h"
#include "system/Singleton.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

// Copies of what the box showed, since the box itself may be gone when the test looks. The parent
// is only compared as an address.
struct SeenBox {
    bool seen = false;
    QString caption;
    QString text;
    QWidget* parent = nullptr;
};

// Records the next message box and answers it with Enter.
void answerNextBox(SeenBox& box)
{
    ::Test::whenModalOpens([&box](QWidget* window) {
        auto* message = qobject_cast<QMessageBox*>(window);
        // A failed ASSERT leaves this callback only, not the test. The box then stays unseen, so
        // the test's own check of seen fails too.
        ASSERT_NE(message, nullptr);
        box.caption = message->windowTitle();
        box.text = message->text();
        box.parent = message->parentWidget();
        // Set after the other fields, so a test that waits for seen finds them filled.
        box.seen = true;
        ::Test::saveScreenshot(message, "message-box");
        QTest::keyClick(message, Qt::Key_Return);
    });
}

class MessageBoxTest : public ::testing::Test {
protected:
    // The switch is set through a free function and outlasts the test, so TearDown puts it back to
    // false for whatever runs next.
    void SetUp() override { Dialog::setShowBoxesWithoutScreen(true); }
    void TearDown() override { Dialog::setShowBoxesWithoutScreen(false); }
};

TEST_F(MessageBoxTest, ErrorsAndExceptionsPostedFromAWorkerAreShownInPostingOrder)
{
    System::Singleton<Event::EventService> events;
    events.instance()->targets().showError = [](const std::wstring& text) { Dialog::showErrorText(text); };
    events.instance()->targets().showException = [](const std::exception& e) { Dialog::showExceptionBox(e); };
    QMainWindow main;
    // This window is what the boxes must pick up as their parent, although no call here passes it
    // to them.
    main.show();

    // Each from a worker thread of its own; the second after the first box
    // was answered, so the boxes do not open inside each other.
    SeenBox error;
    answerNextBox(error);
    // Posting must not wait for the answer: this thread sits in join() and can show the box only
    // afterwards. The percent sign inside the argument must survive too, so "%ls %d" gives "50%
    // done, step 3".
    std::thread([] { EXPECT_TRUE(Dialog::postError(L"%ls %d", L"50% done, step", 3)); }).join();
    ASSERT_TRUE(::Test::waitUntil([&] { return bool(error.seen); }));
    SeenBox exception;
    answerNextBox(exception);
    std::thread([] {
        // The exception_ptr keeps the exception alive after the worker has ended; its what() text
        // becomes the text of the box.
        EXPECT_TRUE(Dialog::postException(std::make_exception_ptr(std::runtime_error("worker failed"))));
    }).join();
    ASSERT_TRUE(::Test::waitUntil([&] { return bool(exception.seen); }));
    EXPECT_EQ(error.text, "50% done, step 3");
    EXPECT_EQ(error.caption, "Plomer Gravon2");
    EXPECT_EQ(error.parent, &main);
    EXPECT_EQ(exception.text, "worker failed");
    EXPECT_EQ(exception.caption, "Plomer Gravon2 [2.0beta24a] : Application Exception");
    events.instance()->targets() = {};
}

TEST_F(MessageBoxTest, ConfirmAnswersTheDefaultButtonOnEnter)
{
    // Both defaults are tried with the same key, so a fixed answer would fail one of the two
    // rounds.
    for (const bool okIsDefault : {false, true}) {
        SeenBox box;
        answerNextBox(box);
        EXPECT_EQ(Dialog::showConfirm(L"上書きしますか？", okIsDefault), okIsDefault);
        EXPECT_TRUE(box.seen);
    }
}

TEST_F(MessageBoxTest, BoxBeforeTheMainWindowHasNoOwner)
{
    SeenBox box;
    answerNextBox(box);
    Dialog::showErrorNarrow("load failed: %s", "a.plp2");
    EXPECT_TRUE(box.seen);
    EXPECT_EQ(box.parent, nullptr);
    EXPECT_EQ(box.text, "load failed: a.plp2");
}

TEST_F(MessageBoxTest, WithoutAScreenBoxesAnswerTheirDefault)
{
    // Undoes SetUp. No callback is registered here, so each call has to return its default without
    // waiting for anyone.
    Dialog::setShowBoxesWithoutScreen(false);
    EXPECT_FALSE(Dialog::showConfirm(L"続けますか？", false));
    EXPECT_TRUE(Dialog::showConfirm(L"続けますか？", true));
}

TEST_F(MessageBoxTest, OpenDialogStartsInTheFiltersOfThePathAndReturnsTheChosenFile)
{
    ::Test::TempDir folder("file-dialog");
    const std::string chosen = (folder.path() / "b.scene").string();
    std::ofstream(folder.path() / "a.plp2") << "x";
    std::ofstream(chosen) << "x";
    // Pairs of label and pattern, each ended by a null. The literal's own terminator adds the
    // second null that closes the list.
    const wchar_t* filter = L"ProjectFile (*.plp2)\0*.plp2\0SceneFile (*.scene)\0*.scene\0";

    // No such file exists; its .scene extension is what makes the second filter the selected one.
    std::wstring path = QString::fromStdString((folder.path() / "old.scene").string()).toStdWString();
    QString selectedFilter;
    ::Test::whenModalOpens([&](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        selectedFilter = dialog->selectedNameFilter();
        ::Test::saveScreenshot(dialog, "open-file-dialog");
        // The object name of the name field in Qt's own file dialog, so this depends on that
        // dialog being used and not a native one.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(chosen));
        QTest::keyClick(name, Qt::Key_Return);
    });
    ASSERT_TRUE(Dialog::showOpenFileDialog(path, filter));
    EXPECT_EQ(selectedFilter, "SceneFile (*.scene)");
    EXPECT_EQ(QString::fromStdWString(path).toStdString(), chosen);

    // Cancelled: the path stays.
    const std::wstring before = path;
    ::Test::whenModalOpens([](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); });
    EXPECT_FALSE(Dialog::showOpenFileDialog(path, filter));
    EXPECT_EQ(path, before);
}

TEST_F(MessageBoxTest, SaveDialogGivesANameWithoutExtensionTheFiltersFirst)
{
    ::Test::TempDir folder("save-dialog");
    const wchar_t* filter = L"ProjectFile (*.plp2)\0*.plp2\0AllFile (*.*)\0*.*\0";
    std::wstring path = QString::fromStdString((folder.path() / "new.plp2").string()).toStdWString();
    ::Test::whenModalOpens([&](QWidget* window) {
        auto* name = window->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        // Typed without an extension: "typed" must come back as "typed.plp2", from the first
        // filter's pattern.
        name->setText(QString::fromStdString((folder.path() / "typed").string()));
        QTest::keyClick(name, Qt::Key_Return);
    });
    ASSERT_TRUE(Dialog::showSaveFileDialog(path, filter, L"名前を付けて保存", nullptr, true, true));
    EXPECT_EQ(QString::fromStdWString(path).toStdString(), (folder.path() / "typed.plp2").string());
}

} // namespace
