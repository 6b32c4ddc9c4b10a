// The whole editor started on a data folder it cannot write, as a user
// whose data folder is read-only and still empty meets it: the start goes
// on with the default settings, and a message names the folder that keeps
// nothing.
#include "dialog/MessageBox.h"
#include "main/Application.h"
#include "platform/process/Recovery.h"
#include "system/DataFolders.h"
#include "system/FileName.h"
#include "system/Strings.h"
#include "window/WindowService.h"

#include "support/FileFaults.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A start still running after this long waits for good; the alarm ends it
// so that the test fails instead of hanging.
constexpr unsigned hungStartSeconds = 120;
constexpr int cameUp = 0;
constexpr int notAsExpected = 1;

// The read-only data folder of the child's start.
std::string readOnlyFolder;
std::vector<std::wstring> boxesSeen;
bool told = false;

// Answers every box with OK (recording its text) and, once the main window
// is up and the box naming the folder was shown, closes the windows.
void watchEditor()
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            const std::wstring text = box->text().toStdWString();
            boxesSeen.push_back(text);
            told = told || (text.find(System::fromUtf8(readOnlyFolder)) != std::wstring::npos &&
                            text.find(L"書き込めません") != std::wstring::npos);
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else if (QAbstractButton* no = box->button(QMessageBox::No))
                no->click();
            else
                box->reject();
            return;
        }
        Window::WindowService* windows = Window::WindowService::instance();
        if (!told || !windows || !windows->mainFrame() || !windows->mainFrame()->isVisible() ||
            !Platform::Process::isRecoveryRegistered())
            return;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible())
                widget->close();
    });
    timer->start();
}

[[noreturn]] void startOn(const fs::path& home, const fs::path& data)
{
    ::alarm(hungStartSeconds);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    readOnlyFolder = data.string();
    // The super-user writes into any folder: the refusals the folder's
    // permissions give everyone else are put in the way for it (new
    // folders, and the temporary files every save writes first).
    ::Test::FileFaults faults({{Platform::File::Call::CreateFolder, readOnlyFolder, EACCES},
                               {Platform::File::Call::Open, readOnlyFolder + "/.", EACCES}});
    System::FileName::initializeVariableList();
    Dialog::setShowBoxesWithoutScreen(true);
    qAddPreRoutine(watchEditor);
    char name[] = "plomer2";
    char* argv[] = {name, nullptr};
    int argc = 1;
    const int result = Main::run(argc, argv);
    if (result == 0 && told)
        std::_Exit(cameUp);
    std::fprintf(stderr, "exit %d, told %d, data folder %s\n", result, int(told),
                 System::toUtf8(System::FileName::makeExpandedPath(L"%AppData%")).c_str());
    for (const std::wstring& folder : System::FileName::unwritableDataFolders())
        std::fprintf(stderr, "unwritable: %s\n", System::toUtf8(folder).c_str());
    for (const std::wstring& text : boxesSeen)
        std::fprintf(stderr, "box: %s\n", System::toUtf8(text).c_str());
    std::_Exit(notAsExpected);
}

TEST(DataFolder, AReadOnlyEmptyDataFolderStartsWithTheDefaultsAndIsNamed)
{
    // A start of its own, as a user makes it: a fresh process, not a copy
    // of this one with what earlier tests left in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::Test::TempDir home;
    const fs::path data = home / "plomer2";
    fs::create_directories(data);
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EXIT(startOn(home.path(), data), ::testing::ExitedWithCode(cameUp), "");
    // Nothing was written into it.
    EXPECT_TRUE(fs::is_empty(data));
    fs::permissions(data, fs::perms::owner_all);
}

} // namespace
