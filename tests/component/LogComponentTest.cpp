/*
 * Checks the log panel's view against the log service that feeds it. Lines written through
 * System::Log reach the view when its timer sees a new revision, so tests that read the view log
 * first, call waitForRefresh and then look at the shown lines or the scroll position. Copying is
 * also tested without that wait, straight after logging. The last test covers script errors, which
 * bring a hidden panel up, but only after a pause if the script is being typed.
 */
#include "component/PanelFixture.h"
#include "support/WidgetDriver.h"

#include "component/LogComponent.h"
#include "component/ScriptTypingPause.h"
#include "TypingClock.h"
#include "plugin/ScriptError.h"
#include "system/Log.h"
#include "system/LogService.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QTest>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Component::LogComponent;

struct LogFixture : testing::Test {
    LogFixture()
    {
        // Both accessors return references, so assigning sets the limits, here before the panel
        // exists to read them.
        log.maxViewLine() = defaultLines;
        log.viewLogLevel() = 1;
        panelScope.emplace();
        services.show(panel());
    }
    ~LogFixture() override { panelScope.reset(); }

    LogComponent& panel() { return *LogComponent::instance(); }
    Component::LogViewControl& view() { return *panel().view; }
    // Waits for the view's timer to take the logger's lines in.
    void waitForRefresh()
    {
        // The wait is for this exact revision. A line logged meanwhile could carry the view past
        // it and let the wait time out, so log everything before calling.
        const uint32_t revision = log.getRevision();
        // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
        ASSERT_TRUE(::Test::waitUntil([&] { return bool(view().lastRevision == revision); }, refreshTimeout));
    }
    // Texts come in painting order, so front is the bottom row and back the top one.
    std::vector<std::string> shownTexts()
    {
        std::vector<std::string> texts;
        for (const auto& entry : view().shownLines)
            texts.push_back(entry.text);
        return texts;
    }

    static constexpr int defaultLines = 200;
    static constexpr int refreshTimeout = 10000;
    ::Test::PanelServices services;
    // Must stay ahead of log, which binds to the instance this member creates, and ahead of
    // panelScope, so that the service outlives the panel.
    System::Singleton<System::LogService> logScope;
    System::LogService& log = *System::Singleton<System::LogService>::instance();
    std::optional<System::Singleton<LogComponent>> panelScope;
};

TEST_F(LogFixture, NewLinesShowAtTheNextTickNewestAtTheBottom)
{
    EXPECT_TRUE(view().running);
    System::Log::info("Test::place", "first");
    // The line break splits this call into two lines, which makes three in total with the one
    // before.
    System::Log::error("Test::place", "second\nthird");
    waitForRefresh();
    EXPECT_EQ(view().totalLines, 3);
    // The newest line is painted first, at the bottom.
    const auto texts = shownTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0].find("third"), std::string::npos);
    EXPECT_NE(texts[2].find("first"), std::string::npos);
    // Both lines of the error keep the error's colour.
    EXPECT_EQ(view().shownLines[0].type, &System::Log::ERROR);
    EXPECT_EQ(view().shownLines[1].type, &System::Log::ERROR);
    ::Test::saveScreenshot(services.canvas()->grab().toImage().copy(panel().clientRect.x, panel().clientRect.y,
                                                                   panel().clientRect.width,
                                                                   panel().clientRect.height),
                           "log-panel");
}

TEST_F(LogFixture, ScrollingUpIsUndoneByTheNextLine)
{
    // More lines than the view can show, or there would be nothing to scroll. If 20 fit, firstLine
    // rests at 40.
    for (int i = 0; i < 60; ++i)
        System::Log::info("Test::place", "line %d", i);
    waitForRefresh();
    EXPECT_EQ(view().firstLine, 60 - view().visibleLines);
    // Calls the scroll bar's callback directly; position 0 is the oldest line.
    panel().verticalBar->positionCallback(panel().verticalBar.get(), 0);
    EXPECT_EQ(view().firstLine, 0);
    EXPECT_NE(shownTexts().back().find("line 0"), std::string::npos);
    System::Log::info("Test::place", "%s", "newest");
    waitForRefresh();
    // One more line makes 61, and the view has jumped from the top to the new bottom.
    EXPECT_EQ(view().firstLine, 61 - view().visibleLines);
    EXPECT_NE(shownTexts().front().find("newest"), std::string::npos);
}

TEST_F(LogFixture, ARightDragMovesTheViewByWholeLines)
{
    for (int i = 0; i < 60; ++i)
        System::Log::info("Test::place", "line %d", i);
    waitForRefresh();
    const int32_t bottom = view().firstLine;
    const QPoint from = services.centre(view().visibleRect);
    const int32_t lines = 5;
    QTest::mousePress(services.canvas(), Qt::RightButton, {}, from);
    // The last move lands exactly on five line heights: with 16 pixels a line, the steps are 20,
    // 40, 60 and 80 down, and 10 to 40 left.
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(services.canvas(), from + QPoint(-step * 10, step * lines * view().lineHeight / 4));
    QTest::mouseRelease(services.canvas(), Qt::RightButton, {}, from + QPoint(-40, lines * view().lineHeight));
    // Dragging down shows older lines; dragging left scrolls right.
    EXPECT_EQ(view().firstLine, bottom - lines);
    EXPECT_EQ(view().horizontalOffset, 40);
}

TEST_F(LogFixture, TheViewKeepsAtMostTheMaximumNumberOfLines)
{
    log.maxViewLine() = 5;
    for (int i = 0; i < 8; ++i)
        System::Log::info("Test::place", "line %d", i);
    const std::wstring copied = LogComponent::copyText();
    EXPECT_EQ(copied.find(L"line 2"), std::wstring::npos);
    EXPECT_NE(copied.find(L"line 3"), std::wstring::npos);
    // Oldest first, each line ended by CR LF.
    EXPECT_LT(copied.find(L"line 3"), copied.find(L"line 7"));
    EXPECT_EQ(copied.substr(copied.size() - 2), L"\r\n");
    size_t lines = 0;
    // Each search resumes two characters on, past the CR LF just found, so every line end counts
    // once.
    for (size_t at = copied.find(L"\r\n"); at != std::wstring::npos; at = copied.find(L"\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, 5u);
}

TEST_F(LogFixture, TheMenuCopiesAndClears)
{
    System::Log::warn("Test::<lambda(int)>::operator ()", "%s", "from a callback");
    waitForRefresh();
    QMenu menu;
    panel().fillContextMenu(menu);
    ASSERT_NE(::Test::findAction(menu, L"ログの設定"), nullptr);
    ::Test::findAction(menu, L"ログをコピー")->trigger();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains("[Test::<lambda>] from a callback")) << copied.toStdString();
    ::Test::findAction(menu, L"ログをクリア")->trigger();
    // Clearing must empty the service and the view at once; no refresh is awaited in between.
    EXPECT_TRUE(log.copyView().empty());
    EXPECT_TRUE(shownTexts().empty());
    System::Log::info("Test::place", "%s", "after clearing");
    waitForRefresh();
    ASSERT_EQ(shownTexts().size(), 1u);
}

TEST_F(LogFixture, AnonymousFunctionNamesAreShortened)
{
    struct Case {
        std::string line;
        std::wstring shown;
    };
    // The signature and the operator part are cut from each lambda, also when nested. Plain names
    // pass unchanged, and the UTF-8 bytes of the last case come out as one wide character.
    const std::vector<Case> cases{
        {"[INFO] [A::<lambda(int)>::operator ()] x", L"[INFO] [A::<lambda>] x"},
        {"[INFO] [A::<lambda()>::operator ()::<lambda(auto)>::operator ()] x", L"[INFO] [A::<lambda>::<lambda>] x"},
        {"[INFO] [A::plain] x", L"[INFO] [A::plain] x"},
        {"[INFO] [A] \xE6\x97\xA5", L"[INFO] [A] \u65E5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogComponent::shownText(c.line), c.shown) << c.line;
}

TEST_F(LogFixture, HidingThePanelStopsTheTimer)
{
    panel().setVisible(false);
    // The layout update puts the new visibility into effect, and the timer is checked only after
    // it.
    services.system.service().updateLayout();
    EXPECT_FALSE(view().running);
    services.show(panel());
    EXPECT_TRUE(view().running);
}

// A script that fails while its text is typed (it runs again at every
// key) does not bring the hidden panel up at each key: its error waits until
// typing pauses, and then the panel comes up once. Without typing, a new
// error brings it up at once.
TEST_F(LogFixture, ScriptErrorsWhileTypingWaitForAPause)
{
    const auto hide = [&] {
        panel().setVisible(false);
        services.system.service().updateLayout();
    };
    hide();
    ASSERT_TRUE(panel().isHidden());
    ComponentTest::TypingClock clock;
    Component::ScriptTypingPause& typing = Component::ScriptTypingPause::instance();
    typing.noteTyping();
    Plugin::formatScriptError(L"typed", "[string \"o\"]:1: '=' expected near 'o'", "o");
    // Stops one millisecond short of the pause; the next key then starts the wait afresh, so the
    // first error must not show the panel either.
    clock.advance(Component::ScriptTypingPause::pauseMilliseconds - 1);
    typing.noteTyping();
    Plugin::formatScriptError(L"typed", "[string \"ob\"]:1: '=' expected near 'ob'", "ob");
    // Lets queued events run, so a panel about to come up would do so before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel().isHidden()) << "the panel came up while the script was typed";
    clock.pass();
    ASSERT_TRUE(::Test::waitUntil([&] { return !panel().isHidden(); }));

    hide();
    // No typing is noted before this error, so the panel must come up without the clock being
    // moved.
    Plugin::formatScriptError(L"typed", "[string \"obj\"]:1: '=' expected near 'obj'", "obj");
    ASSERT_TRUE(::Test::waitUntil([&] { return !panel().isHidden(); }));
}

} // namespace
