/*
 * Opens the scene dialog with starting values, edits its fields by position and compares what
 * comes back through the pointers. The name field exists only when a name is passed: without one
 * there are five fields and width is index 0, with one there are six and every index moves up by
 * one. The callback does its work inside open(), so whatever it notes goes into locals declared
 * before it. A refused OK leaves the dialog open, and the callback must then correct the input or
 * reject it, or open() would not return.
 */
#include "dialog/SceneDialog.h"

#include "media/Color.h"
#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "support/WidgetDriver.h"
#include "window/ToolTips.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Ends each test by hiding the tip, which a refused value may have left on the screen.
struct SceneDialogTest : testing::Test {
    SceneDialogTest() { ::Test::clearQuitRequest(); }
    ~SceneDialogTest() override { Window::ToolTips::hide(); }
};

void retype(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Returns true when the dialog refused the input and is still open, false when OK closed it.
bool pressOk(QWidget* window)
{
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == "OK")
            QTest::mouseClick(button, Qt::LeftButton);
    return window->isVisible();
}

// The dialog's fields from the top, left to right.
std::vector<QLineEdit*> fields(QWidget* window)
{
    QList<QLineEdit*> found = window->findChildren<QLineEdit*>();
    std::vector<QLineEdit*> edits(found.begin(), found.end());
    // Sorted by row, then by column. x() and y() are relative to the parent widget, so this order
    // is right only for fields that share one parent.
    std::sort(edits.begin(), edits.end(), [](QLineEdit* a, QLineEdit* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    return edits;
}

TEST_F(SceneDialogTest, SizesFrom32To16384PassAndOthersAreRefused)
{
    struct Case {
        int field; // 0 width, 1 height
        const char* typed;
        bool accepted;
    };
    // Each limit is tried from both sides: 31 and 16385 are refused, 32 and 16384 pass, for width
    // and height alike.
    const std::vector<Case> cases{{0, "0", false},     {0, "1", false},     {0, "31", false},
                                  {0, "32", true},     {0, "16384", true},  {0, "16385", false},
                                  {1, "16", false},    {1, "31", false},    {1, "32", true},
                                  {1, "16384", true},  {1, "16385", false}};
    for (const Case& c : cases) {
        // The starting values lie within the limits, so only the typed field can cause a refusal.
        int width = 640, height = 360, rate = 30, scale = 1, audio = 44100;
        bool stayed = false;
        ::Test::whenModalOpens([&](QWidget* window) {
            auto edits = fields(window);
            // No name field: width and height come first.
            ASSERT_EQ(edits.size(), 5u);
            retype(edits[size_t(c.field)], c.typed);
            stayed = pressOk(window);
            if (stayed)
                static_cast<QDialog*>(window)->reject();
        });
        Dialog::SceneDialog dialog(L"プロジェクトを新規作成");
        Media::ColorRGBA background{0, 0, 0, 0};
        EXPECT_EQ(dialog.open(nullptr, &width, &height, &rate, &scale, &audio, &background), c.accepted) << c.typed;
        EXPECT_EQ(stayed, !c.accepted) << c.typed;
        const int typed = std::stoi(c.typed);
        // Only the typed field may change, and only on acceptance. For the row {1, "32", true} the
        // width stays 640 and the height becomes 32; for {1, "31", false} both keep their start.
        EXPECT_EQ(width, c.accepted && c.field == 0 ? typed : 640) << c.typed;
        EXPECT_EQ(height, c.accepted && c.field == 1 ? typed : 360) << c.typed;
    }
}

// A scene smaller than the dialog allows (a stored project may hold one) is
// shown as it is; confirming it unchanged is refused with the range, and
// nothing is given back until a size within the range is typed.
TEST_F(SceneDialogTest, ASmallerStoredSizeIsShownAndMustBeRaisedToConfirm)
{
    // Both values are below the minimum of 32, so the first OK has to be refused although nothing
    // was edited.
    int width = 16, height = 16, rate = 30, scale = 1, audio = 44100;
    QString shownWidth, shownHeight;
    bool refusedAsIs = false;
    ::Test::whenModalOpens([&](QWidget* window) {
        auto edits = fields(window);
        ASSERT_EQ(edits.size(), 5u);
        shownWidth = edits[0]->text();
        shownHeight = edits[1]->text();
        // The dialog is still open after this press, so the callback can go on in the same window;
        // the second press has to close it.
        refusedAsIs = pressOk(window);
        retype(edits[0], "32");
        retype(edits[1], "48");
        pressOk(window);
    });
    Dialog::SceneDialog dialog(L"シーンの設定");
    Media::ColorRGBA background{0, 0, 0, 0};
    EXPECT_TRUE(dialog.open(nullptr, &width, &height, &rate, &scale, &audio, &background));
    EXPECT_EQ(shownWidth, "16");
    EXPECT_EQ(shownHeight, "16");
    EXPECT_TRUE(refusedAsIs);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 48);
}

TEST_F(SceneDialogTest, TheTypedValuesComeBackAndTheColourPreviewFollowsTheText)
{
    std::wstring name = L"Scene";
    int width = 640, height = 360, rate = 30, scale = 1, audio = 44100;
    Media::ColorRGBA background{0, 0, 0, 0};
    // Colours are noted as plain values at each step, because the label and its pixmap belong to
    // the dialog and cannot be read after open() returns.
    QRgb redPreview = 0, keptPreview = 0, emptyPreview = 0;
    bool refusedShortColour = false;
    ::Test::whenModalOpens([&](QWidget* window) {
        auto edits = fields(window);
        ASSERT_EQ(edits.size(), 6u);
        retype(edits[0], "Main");
        retype(edits[1], "1920");
        retype(edits[2], "1080");
        // Rounded input: 30000 / 1001 is 29.97002..., and the typed 29.97 must be turned into that
        // pair, not into 2997 / 100.
        retype(edits[3], "29.97");
        retype(edits[4], "48000");
        QLabel* swatch = nullptr;
        // The preview has no name to search for; it is recognised as the label that carries a
        // pixmap.
        for (QLabel* label : window->findChildren<QLabel*>())
            if (!label->pixmap().isNull())
                swatch = label;
        ASSERT_NE(swatch, nullptr);
        // Samples one pixel in from the top right corner, not the middle. The pixmap is fetched
        // anew on each call, so a changed preview is seen.
        const auto centre = [&] {
            const QImage picture = swatch->pixmap().toImage();
            return picture.pixel(picture.width() - 2, 1);
        };
        // Taken before any colour is typed; the expected result is the light grey 240, 240, 240.
        emptyPreview = centre();
        retype(edits[5], "ff0000");
        redPreview = centre();
        // Shortened to four digits: the preview stays.
        QTest::keyClick(edits[5], Qt::Key_End);
        // Two Backspaces from the end turn "ff0000" into "ff00", which is no full colour: the
        // preview stays red and OK is refused.
        QTest::keyClick(edits[5], Qt::Key_Backspace);
        QTest::keyClick(edits[5], Qt::Key_Backspace);
        keptPreview = centre();
        refusedShortColour = pressOk(window);
        retype(edits[5], "00ff00");
        pressOk(window);
    });
    // The frame-rate table of system.conf.
    System::Singleton<Setting::SettingService> settings;
    // The callback above was only registered; it runs during open(), when the setting service
    // already exists.
    Dialog::SceneDialog dialog(L"シーンの設定");
    ASSERT_TRUE(dialog.open(&name, &width, &height, &rate, &scale, &audio, &background));
    EXPECT_EQ(emptyPreview, qRgb(240, 240, 240));
    EXPECT_EQ(redPreview, qRgb(255, 0, 0));
    EXPECT_EQ(keptPreview, qRgb(255, 0, 0));
    EXPECT_TRUE(refusedShortColour);
    EXPECT_EQ(name, L"Main");
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    // The shown value of a frame-rate table entry gives its exact pair.
    EXPECT_EQ(rate, 30000);
    EXPECT_EQ(scale, 1001);
    EXPECT_EQ(audio, 48000);
    // The last colour typed, 00ff00, gives full green. Alpha rises from 0 to 1, so a typed colour
    // comes back opaque.
    EXPECT_FLOAT_EQ(background.g, 1.0f);
    EXPECT_FLOAT_EQ(background.a, 1.0f);
}

TEST_F(SceneDialogTest, TheCaretStartsInTheFirstField)
{
    struct Case {
        const char* what;
        bool withName;
    };
    for (const Case c : {Case{"new project", false}, Case{"scene", true}}) {
        SCOPED_TRACE(c.what);
        std::wstring name = L"Scene";
        int width = 640, height = 360, rate = 30, scale = 1, audio = 44100;
        Media::ColorRGBA background{0, 0, 0, 0};
        // The widgets go with the dialog: what they show is kept instead.
        bool opened = false;
        // The comparison is made in the callback and only its result is kept, as the pointers
        // would dangle after open().
        bool caretInFirst = false;
        QString caretText;
        ::Test::whenModalOpens([&](QWidget* window) {
            opened = true;
            QWidget* first = fields(window).front();
            // The window's own focus widget, not the application's, so the result does not depend
            // on the window being the active one.
            QWidget* focused = window->focusWidget();
            caretInFirst = focused == first;
            if (auto* edit = qobject_cast<QLineEdit*>(focused))
                caretText = edit->text();
            static_cast<QDialog*>(window)->reject();
        });
        Dialog::SceneDialog dialog(c.withName ? L"シーンの設定" : L"プロジェクトを新規作成");
        EXPECT_FALSE(dialog.open(c.withName ? &name : nullptr, &width, &height, &rate, &scale, &audio, &background));
        // A dialog that never opened could return false as well, so the expectation above proves
        // nothing without this.
        ASSERT_TRUE(opened);
        EXPECT_TRUE(caretInFirst) << "the caret is in the field showing " << caretText.toStdString();
    }
}

// The tip of a refused width lies over the frame-rate field below it; a
// click there reaches the field, not the tip.
TEST_F(SceneDialogTest, TheTipOfARefusedValueTakesNoClicks)
{
    int width = 640, height = 360, rate = 30, scale = 1, audio = 44100;
    Media::ColorRGBA background{0, 0, 0, 0};
    bool tipShown = false;
    QWidget* hit = nullptr;
    // The tip's flags are read after the dialog has closed, so this relies on the tip window
    // outliving the dialog.
    QWidget* tip = nullptr;
    ::Test::whenModalOpens([&](QWidget* window) {
        auto edits = fields(window);
        ASSERT_EQ(edits.size(), 5u);
        retype(edits[0], "1");
        // Width 1 must be refused, since only a refusal brings up the tip under test.
        ASSERT_TRUE(pressOk(window));
        tipShown = Window::ToolTips::isShown();
        tip = Window::ToolTips::window();
        if (tip) {
            const QPoint centre = tip->mapToGlobal(tip->rect().center());
            // Asks which widget lies at the middle of the tip. Any other widget, or none, is
            // accepted.
            hit = QApplication::widgetAt(centre);
        }
        static_cast<QDialog*>(window)->reject();
    });
    Dialog::SceneDialog dialog(L"プロジェクトを新規作成");
    EXPECT_FALSE(dialog.open(nullptr, &width, &height, &rate, &scale, &audio, &background));
    ASSERT_TRUE(tipShown);
    ASSERT_NE(tip, nullptr);
    EXPECT_NE(hit, tip) << "the tip takes the clicks meant for what lies below it";
    EXPECT_TRUE(tip->windowFlags().testFlag(Qt::WindowTransparentForInput));
}

} // namespace
