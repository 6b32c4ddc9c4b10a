/*
 * Opens the setting dialogs, fills them in by row order and checks what they store in the
 * services. Each test needs the services of its dialog in place before open(), either from the
 * fixture or from singletons it declares itself. The callback registered beforehand enters a
 * value, presses OK and, after a refusal, goes on in the same window or rejects it. The stored
 * values are read from the services after open() returns, so a test that changes them sets its own
 * starting point first.
 */
#include "dialog/SettingDialogs.h"

#include "dialog/MessageBox.h"

#include "cache/CacheService.h"
#include "edit/EditService.h"
#include "resource/DrawingTestServices.h"
#include "media/Direct3DService.h"
#include "event/EventService.h"
#include "setting/SettingService.h"
#include "support/TempDir.h"
#include "support/WidgetDriver.h"
#include "system/LogService.h"
#include "system/Singleton.h"
#include "translate/TranslateService.h"
#include "undo/UndoService.h"
#include "window/ToolTips.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Gives null when there is no such button, which the language test uses to check that the dialog
// has one.
QPushButton* okButton(QWidget* dialog)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == "OK")
            return button;
    return nullptr;
}

void retype(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// The dialog's line edits and combo boxes in the order of their rows.
template <typename Widget>
std::vector<Widget*> inOrder(QWidget* dialog)
{
    // Only widgets of the asked type are counted, so an index is the row among the line edits or
    // among the combo boxes, not the row of the dialog. Two widgets at the same height have no
    // fixed order.
    QList<Widget*> found = dialog->findChildren<Widget*>();
    std::vector<Widget*> widgets(found.begin(), found.end());
    std::sort(widgets.begin(), widgets.end(), [](Widget* a, Widget* b) { return a->y() < b->y(); });
    return widgets;
}

// The services are members, so they exist before the constructor body and are destroyed after the
// destructor body, in reverse order: the edit service goes first and the settings last.
struct SettingDialogFixture : testing::Test {
    SettingDialogFixture() { ::Test::clearQuitRequest(); }
    ~SettingDialogFixture() override { Window::ToolTips::hide(); }

    System::Singleton<Setting::SettingService> settings;
    System::Singleton<System::LogService> log;
    System::Singleton<Event::EventService> events;
    System::Singleton<Undo::UndoService> undo;
    System::Singleton<Edit::EditService> edit;
};

TEST_F(SettingDialogFixture, TheLogDialogStoresLevelsAndCountsWithinRange)
{
    System::LogService& logger = *System::Singleton<System::LogService>::instance();
    bool refusedFirst = false;
    ::Test::whenModalOpens([&](QWidget* window) {
        auto lists = inOrder<QComboBox>(window);
        ASSERT_EQ(lists.size(), 3u);
        // Five entries stand for the levels 0 to 4; the chosen index is stored as the level
        // itself.
        EXPECT_EQ(lists[0]->count(), 5);
        lists[0]->setCurrentIndex(4);
        // The third list is the debugger's level. The second is left alone and not checked.
        lists[2]->setCurrentIndex(1);
        auto fields = inOrder<QLineEdit>(window);
        ASSERT_EQ(fields.size(), 2u);
        // Above the allowed number of lines, so the first OK must leave the dialog open; 500 then
        // passes in the same window.
        retype(fields[0], "10001");
        QTest::mouseClick(okButton(window), Qt::LeftButton);
        refusedFirst = window->isVisible();
        retype(fields[0], "500");
        retype(fields[1], "9");
        QTest::mouseClick(okButton(window), Qt::LeftButton);
    });
    Dialog::LogSettingDialog dialog(L"ログの設定");
    EXPECT_TRUE(dialog.open());
    EXPECT_TRUE(refusedFirst);
    EXPECT_EQ(logger.viewLogLevel(), 4);
    EXPECT_EQ(logger.debuggerLogLevel(), 1);
    EXPECT_EQ(logger.maxViewLine(), 500);
    EXPECT_EQ(logger.maxFileNum(), 9);
}

TEST_F(SettingDialogFixture, CustomFrameMovesAreSecondsOrFrameCounts)
{
    struct Case {
        const char* text;
        bool accepted;
    };
    // Digits with an optional fraction are seconds, whole digits directly followed by f are
    // frames. So "2.5" and "12f" pass, while "1.5f" has a fraction of a frame, "1 f" has a space
    // and ".5" lacks the digit before the point.
    const std::vector<Case> cases{{"2.5", true}, {"12f", true}, {"7", true},   {"f", false},
                                  {"1.5f", false}, {"1 f", false}, {"", false}, {".5", false}};
    Edit::EditSettings& values = Edit::EditService::instance()->settings;
    for (const Case& c : cases) {
        // Reset in every round, because an accepted row stores its text and the next refused row
        // must find "1" again.
        values.customMoveFrameB = L"1";
        bool stayed = false;
        ::Test::whenModalOpens([&](QWidget* window) {
            auto fields = inOrder<QLineEdit>(window);
            ASSERT_EQ(fields.size(), 4u);
            retype(fields[1], c.text);
            QTest::mouseClick(okButton(window), Qt::LeftButton);
            stayed = window->isVisible();
            if (stayed)
                static_cast<QDialog*>(window)->reject();
        });
        Dialog::GeneralSettingDialog dialog(L"共通操作");
        EXPECT_EQ(dialog.open(), c.accepted) << c.text;
        EXPECT_EQ(stayed, !c.accepted) << c.text;
        // The text is stored as typed, "12f" for instance, and not converted to a number.
        EXPECT_EQ(values.customMoveFrameB, c.accepted ? QString(c.text).toStdWString() : L"1") << c.text;
    }
}

TEST_F(SettingDialogFixture, TheGridDialogSetsTheSceneAndTheStartOfNewScenes)
{
    ::Test::whenModalOpens([&](QWidget* window) {
        auto fields = inOrder<QLineEdit>(window);
        ASSERT_EQ(fields.size(), 4u);
        retype(fields[0], "64");
        retype(fields[1], "7");
        QTest::mouseClick(okButton(window), Qt::LeftButton);
        // A height below 8 is refused.
        ASSERT_TRUE(window->isVisible());
        retype(fields[1], "32");
        // Reading stops at x: 10 and -20 are kept, and the 5 behind it is dropped although it is a
        // number.
        retype(fields[2], "10, -20,x,5");
        retype(fields[3], "");
        QTest::mouseClick(okButton(window), Qt::LeftButton);
    });
    // Cleared first, so that the modified state found below can only come from confirming the
    // dialog.
    Undo::UndoService::instance()->setModified(false);
    Dialog::GridDialog dialog(L"グリッドの設定");
    ASSERT_TRUE(dialog.open());
    // The grid is saved with the project: closing it now asks first.
    EXPECT_TRUE(Undo::UndoService::instance()->isModified());
    const Edit::Scene& scene = *Edit::EditService::instance()->currentScene();
    EXPECT_EQ(scene.gridWidth, 64);
    EXPECT_EQ(scene.gridHeight, 32);
    // The integers before the first part that is no number.
    EXPECT_EQ(scene.gridX, (std::vector<int>{10, -20}));
    EXPECT_TRUE(scene.gridY.empty());
    auto* service = System::Singleton<Setting::SettingService>::instance();
    // The setting service gets the grid as well, as the start of new scenes, and as rebuilt text:
    // the space, the x and the 5 are gone.
    EXPECT_EQ(service->gridX, L"10,-20");
    EXPECT_EQ(service->gridWidth, 64);

    // Shown normalised the next time.
    QString shownX;
    ::Test::whenModalOpens([&](QWidget* window) {
        // Shows that the field is filled from the stored numbers and not from the text typed the
        // first time.
        shownX = inOrder<QLineEdit>(window)[2]->text();
        static_cast<QDialog*>(window)->reject();
    });
    Dialog::GridDialog again(L"グリッドの設定");
    EXPECT_FALSE(again.open());
    EXPECT_EQ(shownX, "10,-20");
}

TEST_F(SettingDialogFixture, AnUnknownLanguageShowsDefaultAndConfirmingClearsIt)
{
    System::Singleton<Translate::TranslateService> translateScope;
    Translate::TranslateService& translate = *translateScope.instance();
    // A language the list cannot offer, so the dialog has to fall back to its Default entry.
    translate.setLanguage(L"NoSuchLanguage");
    QString shown;
    bool hasOk = false;
    ::Test::whenModalOpens([&](QWidget* window) {
        auto lists = inOrder<QComboBox>(window);
        ASSERT_EQ(lists.size(), 1u);
        shown = lists[0]->currentText();
        hasOk = okButton(window) != nullptr;
        QTest::mouseClick(okButton(window), Qt::LeftButton);
    });
    Dialog::LanguageDialog dialog(L"言語設定");
    EXPECT_TRUE(dialog.open());
    EXPECT_EQ(shown, "Default");
    EXPECT_TRUE(hasOk);
    // Confirming without touching the list is enough to drop the unknown name.
    EXPECT_EQ(translate.getLanguage(), L"");
}

TEST_F(SettingDialogFixture, CacheSizesAreBoundedByTheMemoryAndTakeEffectAtOnce)
{
    System::Singleton<Cache::CacheService> cacheScope;
    Cache::CacheService& caches = *Cache::CacheService::instance();
    auto* service = System::Singleton<Setting::SettingService>::instance();
    // With no usable memory size the upper limit must still be sensible: the tip below gives it as
    // 16384, not 0.
    service->physicalMemory = 0; // a failed measurement
    std::wstring tip;
    ::Test::whenModalOpens([&](QWidget* window) {
        auto fields = inOrder<QLineEdit>(window);
        ASSERT_EQ(fields.size(), 7u);
        // One below the minimum of 100; further down 16385 is one above the maximum, and 16384 is
        // the largest size that passes.
        retype(fields[0], "99");
        QTest::mouseClick(okButton(window), Qt::LeftButton);
        ASSERT_TRUE(window->isVisible());
        // Read after the first refusal, before the second attempt can replace the tip.
        tip = Window::ToolTips::text();
        retype(fields[0], "16385");
        QTest::mouseClick(okButton(window), Qt::LeftButton);
        ASSERT_TRUE(window->isVisible());
        retype(fields[0], "16384");
        retype(fields[1], "12");
        QTest::mouseClick(okButton(window), Qt::LeftButton);
    });
    Dialog::CacheSizeDialog dialog(L"キャッシュサイズの設定");
    EXPECT_TRUE(dialog.open());
    EXPECT_EQ(tip, L"値が不正です (100 - 16384)");
    // Read from the running caches, not from the settings, because the new sizes have to apply
    // without a restart.
    EXPECT_EQ(caches.imageCache().sizeMegabytes(), 16384);
    EXPECT_EQ(caches.audioCache().sizeMegabytes(), 12);
}

TEST(OutputFileSettingDialog, FullRangeWithAutomaticSpaceStoresAnEmptyName)
{
    ::Test::clearQuitRequest();
    ::Test::DrawingServices drawing;
    System::Singleton<Event::EventService> events;
    System::Singleton<Undo::UndoService> undo;
    System::Singleton<Edit::EditService> edit;
    Media::Direct3DService& direct3D = *Media::Direct3DService::Get();
    // An ASSERT because front() on an empty list below would be undefined behaviour.
    ASSERT_FALSE(direct3D.yuvFormat.rgbToYuv.names.empty());
    // Starts from a named space and range 0, so that both choices made in the dialog are real
    // changes.
    direct3D.setOutputYuv({direct3D.yuvFormat.rgbToYuv.names.front(), 0});
    QString startSpace;
    ::Test::whenModalOpens([&](QWidget* window) {
        auto lists = inOrder<QComboBox>(window);
        ASSERT_EQ(lists.size(), 2u);
        // Noted before the selection changes, to prove that the dialog opened on the stored space
        // and not on the automatic entry.
        startSpace = lists[0]->currentText();
        EXPECT_EQ(lists[0]->itemText(0), QString::fromStdWString(L"自動"));
        lists[0]->setCurrentIndex(0);
        lists[1]->setCurrentIndex(1);
        retype(inOrder<QLineEdit>(window).at(0), "/sounds/done.wav");
        QTest::mouseClick(okButton(window), Qt::LeftButton);
    });
    Dialog::OutputFileSettingDialog dialog(L"ファイル出力の設定");
    EXPECT_TRUE(dialog.open());
    // It started at the stored colour space.
    EXPECT_EQ(startSpace.toStdWString(), direct3D.yuvFormat.rgbToYuv.names.front());
    EXPECT_EQ(direct3D.getOutputYuv().colorSpace, L"");
    EXPECT_EQ(direct3D.getOutputYuv().colorRange, 1);
    EXPECT_EQ(Edit::EditService::instance()->settings.outputCompleteSoundFile, L"/sounds/done.wav");
}

// The button beside the sound field opens the file dialog on WAV files; the
// chosen file replaces the field's text and is stored on OK.
TEST(OutputFileSettingDialog, TheSoundButtonOffersWavFilesAndFillsTheField)
{
    ::Test::clearQuitRequest();
    ::Test::DrawingServices drawing;
    System::Singleton<Event::EventService> events;
    System::Singleton<Undo::UndoService> undo;
    System::Singleton<Edit::EditService> edit;
    // The file dialog is shown on the offscreen platform too.
    Dialog::setShowBoxesWithoutScreen(true);
    // A destructor and not a last statement, so the switch is also put back when a failed ASSERT
    // leaves the test early.
    struct Restore {
        ~Restore() { Dialog::setShowBoxesWithoutScreen(false); }
    } restore;
    ::Test::TempDir folder("sound-file");
    // The file has to exist, as it is chosen in a dialog for opening files.
    const std::filesystem::path sound = folder / "done.wav";
    ::Test::writeFile(sound, "RIFF");
    QStringList filters;
    QString fieldAfter;
    ::Test::whenModalOpens([&](QWidget* window) {
        QPushButton* browse = nullptr;
        for (QPushButton* button : window->findChildren<QPushButton*>())
            if (button->text() == QString::fromStdWString(L"ファイル"))
                browse = button;
        // Without the button, Escape closes the dialog so that open() returns and the test fails
        // on its checks instead of waiting.
        if (!browse) {
            QTest::keyClick(window, Qt::Key_Escape);
            return;
        }
        ::Test::whenModalOpens([&](QWidget* opened) {
            // Any other window that comes up is closed with Escape, so the click below can return;
            // the checks on the filters and the field then fail.
            if (auto* files = qobject_cast<QFileDialog*>(opened)) {
                filters = files->nameFilters();
                files->selectFile(QString::fromStdString(sound.string()));
                // Called by name because accept() is protected in QFileDialog; as a slot it can
                // still be invoked this way.
                QMetaObject::invokeMethod(files, "accept");
            } else {
                QTest::keyClick(opened, Qt::Key_Escape);
            }
        });
        // Returns only after the file dialog has closed, which is why its callback is registered
        // before the click and the field can be read straight after it.
        QTest::mouseClick(browse, Qt::LeftButton);
        fieldAfter = inOrder<QLineEdit>(window).at(0)->text();
        QTest::mouseClick(okButton(window), Qt::LeftButton);
    });
    Dialog::OutputFileSettingDialog dialog(L"ファイル出力の設定");
    EXPECT_TRUE(dialog.open());
    // Compares the whole list, so a further filter such as one for all files would fail.
    EXPECT_EQ(filters, QStringList{QStringLiteral("WAVファイル (*.wav)")});
    EXPECT_EQ(fieldAfter.toStdString(), sound.string());
    EXPECT_EQ(Edit::EditService::instance()->settings.outputCompleteSoundFile,
              QString::fromStdString(sound.string()).toStdWString());
}

} // namespace
