// Editors running on one data folder share the trust list: each writes only
// its own answers into it, on top of what the others wrote since it read
// the file, and one editor's removal takes out that answer alone. A write
// that cannot happen (the list locked by another writer, a file that cannot
// be read) keeps the answers for the next write and replaces nothing.
#include "platform/file/LockFile.h"
#include "platform/process/ProcessIdentity.h"
#include "plugin/ModuleService.h"
#include "plugin/PluginRunRecord.h"
#include "support/FileFaults.h"
#include "support/LogLines.h"
#include "support/TempDir.h"
#include "system/FileName.h"
#include "system/Strings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path expanded(const wchar_t* path) { return fs::path(System::toUtf8(System::FileName::makeExpandedPath(path))); }

// Accepts every trust question.
struct AcceptingDialog : Plugin::ModuleDialogLink {
    int questions = 0;
    bool confirmTrust(const Plugin::TrustQuestion&) override
    {
        ++questions;
        return true;
    }
    void showExceptionBox(const std::exception&) override {}
    bool saveRestartProject(const std::wstring&) override { return true; }
    void postQuit() override {}
};

// One editor of the data folder.
struct Editor {
    Editor() { service.setDialogLink(&dialog); }
    AcceptingDialog dialog;
    Plugin::ModuleService service;
};

class TrustListFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        trustList = expanded(L"%AppData%/module.ini");
        fs::remove(trustList);
        for (const fs::path& project : {projectP, projectQ})
            ::Test::writeFile(project, "[project]\n");
    }
    void TearDown() override { fs::remove(trustList); }

    // The text with {P} and {Q} standing for the two project paths.
    std::string withProjects(std::string text) const
    {
        const std::pair<std::string, fs::path> marks[] = {{"{P}", projectP}, {"{Q}", projectQ}};
        for (const auto& [mark, project] : marks)
            for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
                text.replace(at, mark.size(), project.string());
        return text;
    }
    std::wstring projectPath(const wchar_t* key) const
    {
        const std::wstring mark = key;
        return mark == L"P" ? System::fromUtf8(projectP.string())
               : mark == L"Q" ? System::fromUtf8(projectQ.string())
                              : mark;
    }

    fs::path trustList;
    ::Test::TempDir projects;
    fs::path projectP = projects / "p.plp2";
    fs::path projectQ = projects / "q.plp2";
};

// A process that ran under this test's id and has ended.
Platform::Process::ProcessIdentity endedProcess()
{
    Platform::Process::ProcessIdentity process = Platform::Process::currentProcess();
    process.startTicks -= 1;
    return process;
}

} // namespace

TEST_F(TrustListFileTest, EditorsOnOneDataFolderKeepEachOthersAnswers)
{
    enum class Act {
        Load,          // the start reads the list
        LoadAfterFault, // the start reads the list after a run that the plug-in `key` ended
        Accept,        // the plug-in `key` is found and asked about (accepted when asked)
        Allow,         // the project `key` is saved with trusted script text `digest`
        Refuse,        // the project `key` gets script text that was not allowed
        StartUpSave,   // the start is over: files not found leave the list
        Knows,         // the editor trusts `key` (with `digest`) without asking
        Forget,        // the editor deleted the project file `key` (a backup it let go)
    };
    struct Step {
        int editor;
        Act act;
        const wchar_t* key = L"";
        const char* digest = "";
    };
    constexpr int A = 0;
    constexpr int B = 1;
    const struct {
        const char* what;
        const char* before; // null: no list yet
        std::vector<Step> steps;
        const char* after;
    } cases[] = {
        {"A writes, then B",
         nullptr,
         {{A, Act::Load}, {B, Act::Load}, {A, Act::Accept, L"a.pli2"}, {B, Act::Accept, L"b.pli2"}},
         "[a.pli2]\r\ntrust=1\r\n[b.pli2]\r\ntrust=1\r\n"},
        {"B writes, then A",
         nullptr,
         {{B, Act::Load}, {A, Act::Load}, {B, Act::Allow, L"P", "d1"}, {A, Act::Accept, L"sub\\s.anm2"}},
         "[{P}]\r\ntrust=1\r\nscripts=d1\r\n[sub\\s.anm2]\r\ntrust=1\r\n"},
        {"A, B, A: A learns B's answer at its write",
         "[x.pli2]\r\ntrust=1\r\n",
         {{A, Act::Load},
          {B, Act::Load},
          {A, Act::Accept, L"a.pli2"},
          {B, Act::Allow, L"P", "d1"},
          {A, Act::Allow, L"Q", "d2"},
          {A, Act::Knows, L"P", "d1"}},
         "[{P}]\r\ntrust=1\r\nscripts=d1\r\n[{Q}]\r\ntrust=1\r\nscripts=d2\r\n"
         "[a.pli2]\r\ntrust=1\r\n[x.pli2]\r\ntrust=1\r\n"},
        {"A asks nothing about what B answered since A read the list",
         nullptr,
         {{A, Act::Load},
          {B, Act::Load},
          {B, Act::Accept, L"a.pli2"},
          {B, Act::Allow, L"P", "d1"},
          {A, Act::Knows, L"a.pli2"},
          {A, Act::Knows, L"P", "d1"}},
         "[{P}]\r\ntrust=1\r\nscripts=d1\r\n[a.pli2]\r\ntrust=1\r\n"},
        {"both start-up saves after both answered",
         nullptr,
         {{A, Act::Load},
          {B, Act::Load},
          {A, Act::Accept, L"a.pli2"},
          {B, Act::Accept, L"b.pli2"},
          {A, Act::StartUpSave},
          {B, Act::StartUpSave}},
         "[a.pli2]\r\ntrust=1\r\n[b.pli2]\r\ntrust=1\r\n"},
        {"a project refused in B goes, and A does not write it back",
         "[{P}]\r\ntrust=1\r\nscripts=d1\r\n[x.pli2]\r\ntrust=1\r\n",
         {{A, Act::Load}, {B, Act::Load}, {B, Act::Refuse, L"P"}, {A, Act::Accept, L"a.pli2"}},
         "[a.pli2]\r\ntrust=1\r\n[x.pli2]\r\ntrust=1\r\n"},
        {"a plug-in B untrusts after a fault stays untrusted",
         "[x.pli2]\r\ntrust=1\r\n[y.pli2]\r\ntrust=1\r\n",
         {{A, Act::Load}, {B, Act::LoadAfterFault, L"x.pli2"}, {A, Act::Accept, L"a.pli2"}},
         "[a.pli2]\r\ntrust=1\r\n[x.pli2]\r\ntrust=0\r\ncrashed=1\r\n[y.pli2]\r\ntrust=1\r\n"},
        {"A drops what it did not find, but not what B answered since",
         "[gone.pli2]\r\ntrust=1\r\n[old.pli2]\r\ntrust=0\r\n",
         {{A, Act::Load}, {B, Act::Load}, {B, Act::Accept, L"old.pli2"}, {A, Act::StartUpSave}},
         "[old.pli2]\r\ntrust=1\r\n"},
        {"a file A deleted takes B's answer about it along, and only that one",
         "[x.pli2]\r\ntrust=1\r\n",
         {{A, Act::Load},
          {B, Act::Load},
          {B, Act::Allow, L"P", "d1"},
          {B, Act::Allow, L"Q", "d2"},
          {A, Act::Forget, L"P"},
          {B, Act::Accept, L"b.pli2"}},
         "[{Q}]\r\ntrust=1\r\nscripts=d2\r\n[b.pli2]\r\ntrust=1\r\n[x.pli2]\r\ntrust=1\r\n"},
        {"the later answer about one project holds",
         nullptr,
         {{A, Act::Load}, {B, Act::Load}, {A, Act::Allow, L"P", "d1"}, {B, Act::Allow, L"P", "d2"}},
         "[{P}]\r\ntrust=1\r\nscripts=d2\r\n"},
        {"a damaged list loses what follows the damage, as it always did",
         "[one.pli2]\ntrust=1\n[two.pli2]\nother=1\n[three.pli2]\ntrust=1\n",
         {{A, Act::Load}, {B, Act::Load}, {A, Act::Accept, L"a.pli2"}, {B, Act::Accept, L"b.pli2"}},
         "[a.pli2]\r\ntrust=1\r\n[b.pli2]\r\ntrust=1\r\n[one.pli2]\r\ntrust=1\r\n"},
        {"one editor alone writes what it always wrote",
         "[gone.pli2]\r\ntrust=1\r\n[kept.pli2]\r\ntrust=1\r\n[{P}]\r\ntrust=1\r\nscripts=d0\r\n",
         {{A, Act::Load},
          {A, Act::Accept, L"kept.pli2"},
          {A, Act::Accept, L"new.pli2"},
          {A, Act::Allow, L"Q", "d2"},
          {A, Act::StartUpSave},
          {A, Act::Refuse, L"P"}},
         "[{Q}]\r\ntrust=1\r\nscripts=d2\r\n[kept.pli2]\r\ntrust=1\r\n[new.pli2]\r\ntrust=1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(trustList);
        if (c.before)
            ::Test::writeFile(trustList, withProjects(c.before));
        std::vector<std::unique_ptr<Editor>> editors;
        editors.emplace_back(std::make_unique<Editor>());
        editors.emplace_back(std::make_unique<Editor>());
        for (const Step& step : c.steps) {
            Plugin::ModuleService& service = editors[step.editor]->service;
            const std::wstring key = projectPath(step.key);
            switch (step.act) {
            case Act::LoadAfterFault:
                ::Test::writeFile(System::toUtf8(Plugin::PluginRunRecord::runFilePath(
                                      System::FileName::makeExpandedPath(L"%AppData%/module.loading"), endedProcess())),
                                  System::toUtf8(key));
                [[fallthrough]];
            case Act::Load:
                service.loadTrustList();
                break;
            case Act::Accept:
                if (const size_t cut = key.find(L'\\'); cut != std::wstring::npos) {
                    const std::wstring folder = key.substr(0, cut);
                    const std::wstring file = L"/script/" + folder + L"/" + key.substr(cut + 1);
                    EXPECT_TRUE(service.confirmTrustScriptFile(file, &folder));
                } else {
                    EXPECT_TRUE(service.confirmTrustPluginFile(L"/plugins/" + key));
                }
                break;
            case Act::Allow:
                service.setProjectTrust(key, true, step.digest);
                break;
            case Act::Refuse:
                service.setProjectTrust(key, false);
                break;
            case Act::StartUpSave:
                service.saveTrustList();
                break;
            case Act::Forget:
                service.forgetProjectFile(key);
                break;
            case Act::Knows: {
                const int asked = editors[step.editor]->dialog.questions;
                EXPECT_TRUE(Plugin::ModuleService::isProjectKey(key) ? service.confirmTrustProject(key, step.digest)
                                                             : service.confirmTrustPluginFile(L"/plugins/" + key));
                EXPECT_EQ(editors[step.editor]->dialog.questions, asked);
                break;
            }
            }
        }
        EXPECT_EQ(::Test::readFile(trustList), withProjects(c.after));
    }
}

// While another writer holds the list's lock, or the list cannot be read,
// an answer counts in this editor and replaces nothing in the file; the
// next write, or the editor's end, puts it into the list beside what the
// other editors wrote meanwhile.
TEST_F(TrustListFileTest, AnAnswerThatCannotBeWrittenNowIsWrittenLater)
{
    enum class Obstacle { Locked, Unreadable };
    const struct {
        const char* what;
        Obstacle obstacle;
        bool atTheEnd;
        const char* after;
    } cases[] = {
        {"locked, written with the next answer", Obstacle::Locked, false,
         "[a.pli2]\r\ntrust=1\r\n[b.pli2]\r\ntrust=1\r\n[x.pli2]\r\ntrust=1\r\n[y.pli2]\r\ntrust=1\r\n"},
        {"locked, written at the editor's end", Obstacle::Locked, true,
         "[a.pli2]\r\ntrust=1\r\n[x.pli2]\r\ntrust=1\r\n[y.pli2]\r\ntrust=1\r\n"},
        {"unreadable, written with the next answer", Obstacle::Unreadable, false,
         "[a.pli2]\r\ntrust=1\r\n[b.pli2]\r\ntrust=1\r\n[x.pli2]\r\ntrust=1\r\n[y.pli2]\r\ntrust=1\r\n"},
        {"unreadable, written at the editor's end", Obstacle::Unreadable, true,
         "[a.pli2]\r\ntrust=1\r\n[x.pli2]\r\ntrust=1\r\n[y.pli2]\r\ntrust=1\r\n"},
    };
    const std::string before = "[x.pli2]\r\ntrust=1\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::Test::writeFile(trustList, before);
        auto editor = std::make_unique<Editor>();
        // The test holds the lock for good: no write waits for it.
        editor->service.setTrustListLockWait(std::chrono::milliseconds(0));
        editor->service.loadTrustList();
        {
            ::Test::LogLines log;
            std::optional<Platform::File::LockFile> lock;
            std::optional<::Test::FileFaults> faults;
            if (c.obstacle == Obstacle::Locked) {
                lock.emplace(System::toUtf8(System::FileName::makeExpandedPath(L"%AppData%/module.ini.lock")));
                int error = 0;
                ASSERT_TRUE(lock->acquire(std::chrono::milliseconds(0), error)) << error;
            } else {
                faults.emplace(std::vector<::Test::FileFaults::Rule>{{Platform::File::Call::Read, "module.ini", EIO}});
            }
            EXPECT_TRUE(editor->service.confirmTrustPluginFile(L"/plugins/a.pli2"));
            EXPECT_EQ(log.withLevel("ERROR").size(), 1u) << log.text();
            EXPECT_EQ(::Test::readFile(trustList), before);
        }
        // Another editor writes meanwhile.
        ::Test::writeFile(trustList, before + "[y.pli2]\r\ntrust=1\r\n");
        // The answer counts in this editor all along.
        EXPECT_TRUE(editor->service.confirmTrustPluginFile(L"/plugins/a.pli2"));
        EXPECT_EQ(editor->dialog.questions, 1);
        if (c.atTheEnd)
            editor.reset();
        else
            EXPECT_TRUE(editor->service.confirmTrustPluginFile(L"/plugins/b.pli2"));
        EXPECT_EQ(::Test::readFile(trustList), c.after);
    }
}
