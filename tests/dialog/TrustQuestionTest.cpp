// The trust questions of plug-in and script files and of a project's
// scripts: the safe answer (not to use the file, to run the scripts
// restricted) is the default, taken by Return as by Escape; only a click on
// the accepting button trusts. The question opens centred over the main
// window, wherever the pointer is.
#include "dialog/MessageBox.h"
#include "dialog/WindowLinks.h"
#include "support/WidgetDriver.h"

#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QMessageBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>

namespace {

QPushButton* findButton(QWidget* dialog, const std::wstring& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == QString::fromStdWString(text))
            return button;
    return nullptr;
}

class TrustQuestion : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::Test::clearQuitRequest();
        Dialog::setShowBoxesWithoutScreen(true);
        // The main window wholly on the screen: a dialog keeps to the screen
        // before it centres on its owner.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        owner.setGeometry(screen.x() + 50, screen.y() + 50, std::min(900, screen.width() - 100),
                          std::min(600, screen.height() - 100));
        owner.show();
        QCursor::setPos(0, 0);
    }
    void TearDown() override { Dialog::setShowBoxesWithoutScreen(false); }
    QMainWindow owner;
    Dialog::ModuleDialogs dialogs;
};

TEST_F(TrustQuestion, TheSafeAnswerIsTheDefaultAndTheQuestionOpensOverTheMainWindow)
{
    const struct {
        const char* question;
        Plugin::TrustQuestion texts;
    } questions[] = {
        {"plug-in", Plugin::ModuleService::makeQuestion(L"added.pli2", false)},
        {"project scripts", Plugin::ModuleService::makeProjectQuestion(L"/shared/downloaded.plp2")},
    };
    const struct {
        const char* answer;
        std::function<void(QWidget* window, const Plugin::TrustQuestion& texts)> give;
        bool trusted;
    } answers[] = {
        {"Return", [](QWidget* window, const Plugin::TrustQuestion&) {
             QWidget* focus = window->focusWidget() ? window->focusWidget() : window;
             QTest::keyClick(focus, Qt::Key_Return);
         }, false},
        {"Escape", [](QWidget* window, const Plugin::TrustQuestion&) {
             QWidget* focus = window->focusWidget() ? window->focusWidget() : window;
             QTest::keyClick(focus, Qt::Key_Escape);
         }, false},
        {"a click on the accepting button", [](QWidget* window, const Plugin::TrustQuestion& texts) {
             QPushButton* accept = findButton(window, texts.accept);
             ASSERT_NE(accept, nullptr);
             QTest::mouseClick(accept, Qt::LeftButton);
         }, true},
    };
    for (const auto& question : questions) {
        for (const auto& answer : answers) {
            SCOPED_TRACE(std::string(question.question) + ", " + answer.answer);
            QRect placed;
            bool refuseIsDefault = false;
            ::Test::whenModalOpens([&](QWidget* window) {
                placed = window->frameGeometry();
                const QPushButton* refuse = findButton(window, question.texts.decline);
                refuseIsDefault = refuse && refuse->isDefault() && window->focusWidget() == refuse;
                answer.give(window, question.texts);
            });
            EXPECT_EQ(dialogs.confirmTrust(question.texts), answer.trusted);
            EXPECT_TRUE(refuseIsDefault);
            const QPoint offset = placed.center() - owner.frameGeometry().center();
            EXPECT_LE(offset.manhattanLength(), 4) << "opened at " << placed.x() << "," << placed.y();
        }
    }
}

// The offer after runs that ended without a cause: Escape and Return keep
// the plug-ins off for this start only, the buttons turn them off or load
// them. Without plug-ins it only tells, with OK.
TEST_F(TrustQuestion, TheOfferAfterUnexplainedEndsKeepsThePluginsOffForThisStartByDefault)
{
    using Answer = Plugin::ModuleDialogLink::UnexplainedEndAnswer;
    const auto clickButton = [](QWidget* window, QMessageBox::StandardButton which) {
        auto* box = qobject_cast<QMessageBox*>(window);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->button(which), nullptr);
        QTest::mouseClick(box->button(which), Qt::LeftButton);
    };
    const auto press = [](Qt::Key key) {
        return [key](QWidget* window) {
            QWidget* focus = window->focusWidget() ? window->focusWidget() : window;
            QTest::keyClick(focus, key);
        };
    };
    const struct {
        const char* answer;
        std::function<void(QWidget* window)> give;
        Answer expected;
    } answers[] = {
        {"Escape", press(Qt::Key_Escape), Answer::OffThisStart},
        {"Return", press(Qt::Key_Return), Answer::OffThisStart},
        {"Yes", [&](QWidget* window) { clickButton(window, QMessageBox::Yes); }, Answer::TurnOff},
        {"No", [&](QWidget* window) { clickButton(window, QMessageBox::No); }, Answer::Load},
    };
    const std::wstring text = L"ended\n    quit.plf2";
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.answer);
        QString shown;
        ::Test::whenModalOpens([&](QWidget* window) {
            if (auto* box = qobject_cast<QMessageBox*>(window))
                shown = box->text();
            answer.give(window);
        });
        EXPECT_EQ(dialogs.askAfterUnexplainedEnds(text, true), answer.expected);
        EXPECT_EQ(shown, QString::fromStdWString(text));
    }

    int buttons = -1;
    ::Test::whenModalOpens([&](QWidget* window) {
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            buttons = int(box->buttons().size());
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    dialogs.askAfterUnexplainedEnds(L"ended", false);
    EXPECT_EQ(buttons, 1);
}

} // namespace
