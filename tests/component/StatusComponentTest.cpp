/*
 * Checks how the status component turns footer templates into text and keeps it current as the
 * edit state changes. Each test sets the left and right templates, which also builds the
 * component, then changes a scene, the current frame, an object or the project path through the
 * edit service. The results are read from the window footer and the main window's title, or from
 * the component's own variable expansion. The footer is read straight after a change with no event
 * processing between, so the refresh has to be synchronous.
 */
#include "component/PanelFixture.h"

#include "component/StatusComponent.h"
#include "setting/SettingService.h"
#include "support/LogLines.h"
#include "window/WindowFooter.h"

#include <QMainWindow>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Component::StatusComponent;

constexpr std::array<float, 4> noBackground{0, 0, 0, 0};

struct StatusFixture : testing::Test {
    // The footer templates come from style.conf [Format].
    void useTemplates(const std::string& left, const std::string& right)
    {
        auto* settings = System::Singleton<Setting::SettingService>::instance();
        settings->format.value("FooterLeft").text = left;
        settings->format.value("FooterRight").text = right;
        // Built only after both templates are stored, so the component starts with them in place.
        // A second call would destroy the earlier component before building the next.
        status.emplace();
    }
    void makeScene(const wchar_t* name, int width, int height, int rate, int scale, int audioRate)
    {
        services.edit().createScene(name, width, height, rate, scale, audioRate, noBackground, -1);
    }
    Window::WindowFooter& footer() { return services.system.service().footer(); }

    ::Test::PanelServices services;
    // Empty until useTemplates() runs, so component() must not be used before that. Declared after
    // the services so that it is destroyed before them.
    std::optional<System::Singleton<StatusComponent>> status;
    StatusComponent& component() { return *System::Singleton<StatusComponent>::instance(); }
};

TEST_F(StatusFixture, TheLeftTemplateShowsTheSceneFigures)
{
    useTemplates("{SceneName} {Resolution} {FrameRate}", "{SamplingRate} / {TotalFrame}");
    makeScene(L"Main", 1920, 1080, 30000, 1001, 44100);
    // 30000 / 1001 is about 29.97003, yet the footer shows the short 29.97.
    EXPECT_EQ(footer().leftText(), L"Main 1920x1080 29.97fps");
    // A scene without objects still counts one frame.
    EXPECT_EQ(footer().rightText(), L"44.1khz / 1");
}

TEST_F(StatusFixture, EveryVariableHasItsFormat)
{
    useTemplates("", "");
    makeScene(L"Scene", 640, 360, 30000, 1003, 48000);
    {
        Edit::UpdateSection edit(&services.edit());
        edit.updateLayer = true;
        edit.scene->createObjectWithEffect(ProjectTest::richInput, 0, 0, 8999);
    }
    // Frames count from 0 but show from 1, so 4500 reads 4501. The time uses the unshifted frame:
    // 4500 * 1003 / 30000 = 150.45 seconds. The total is 9000 * 1003 / 30000 = 300.9 seconds.
    services.edit().setCurrentFrame(4500);
    component().updateAll();
    struct Case {
        const wchar_t* name;
        std::wstring value;
    };
    const std::vector<Case> cases{
        {L"ProjectName", L""},
        {L"SceneName", L"Scene"},
        {L"Resolution", L"640x360"},
        // No [FrameRate] entry: rate / scale without trailing zeros.
        {L"FrameRate", L"29.910269fps"},
        {L"SamplingRate", L"48khz"},
        {L"CurrentFrame", L"4501"},
        {L"TotalFrame", L"9000"},
        {L"CurrentTime", L"00:02:30.45"},
        {L"TotalTime", L"00:05:00.90"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(component().expandStatusVariable(c.name), c.value) << QString::fromStdWString(c.name).toStdString();
}

TEST_F(StatusFixture, UnknownNamesShowNothingAndWarnEachTime)
{
    ::Test::LogLines lines;
    // The square brackets are plain text, so they show that a dropped name leaves nothing between
    // them.
    useTemplates("[{Nope}] {SceneName", "{sceneName}");
    services.edit().updateScene(0);
    // A name that is no variable (names are case-sensitive) is dropped; an
    // unclosed brace stays as it is.
    EXPECT_EQ(footer().leftText(), L"[] {SceneName");
    EXPECT_EQ(footer().rightText(), L"");
    EXPECT_TRUE(lines.has("WARN|Component::StatusComponent::expandStatusVariable|invalid footer text variable. {Nope}"))
        << lines.text();
    EXPECT_TRUE(lines.has(
        "WARN|Component::StatusComponent::expandStatusVariable|invalid footer text variable. {sceneName}"));
}

TEST_F(StatusFixture, FrameMovesAndLengthChangesRefreshTheTimes)
{
    useTemplates("{CurrentFrame}/{TotalFrame}", "{CurrentTime}");
    makeScene(L"Timed", 320, 240, 30, 1, 44100);
    Edit::ObjectPtr object;
    {
        Edit::UpdateSection edit(&services.edit());
        edit.updateLayer = true;
        // The end frame is inclusive: 0 to 89 makes 90 frames.
        object = edit.scene->createObjectWithEffect(ProjectTest::richInput, 0, 0, 89);
    }
    services.edit().setCurrentFrame(45);
    EXPECT_EQ(footer().leftText(), L"46/90");
    EXPECT_EQ(footer().rightText(), L"00:00:01.50");
    // The scene grows while the frame stays: the totals follow an object
    // change.
    {
        // The section must close before the footer is read, so the block ends ahead of the check.
        Edit::UpdateSection edit(&services.edit());
        edit.updateLayer = true;
        edit.notifyObject = true;
        edit.scene->createObjectWithEffect(ProjectTest::richInput, 1, 0, 119);
    }
    EXPECT_EQ(footer().leftText(), L"46/120");
}

TEST_F(StatusFixture, TheTitleIsTheProjectFileOrTheProductName)
{
    useTemplates("{ProjectName}", "");
    services.edit().updateScene(0);
    EXPECT_EQ(services.system.service().mainFrame()->windowTitle().toStdWString(), L"Plomer Gravon2");
    EXPECT_EQ(footer().leftText(), L"");
    // Saving under a new name changes the path as "save as" does.
    {
        Edit::UpdateSection edit(&services.edit());
        edit.notifyScene = true;
        services.edit().project.path = services.path("my.project.plp2");
    }
    EXPECT_EQ(services.system.service().mainFrame()->windowTitle().toStdWString(), L"my.project.plp2");
    // Only the last extension is cut, so the inner dot stays.
    EXPECT_EQ(footer().leftText(), L"my.project");
    // A dot in a folder name is not taken for the start of an extension.
    EXPECT_EQ(StatusComponent::projectNameOf(L"/a/b.c/name"), L"name");
}

} // namespace
