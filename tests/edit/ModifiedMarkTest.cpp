// Every command that changes what the project file keeps marks the project
// as changed, whether or not it records an undo step, so that closing it,
// opening another and making a new one ask first.
#include "CommandFixture.h"
#include "LifeFixture.h"

#include "system/FileName.h"

#include <functional>
#include <string>
#include <vector>

using namespace Edit;

namespace {

// The scene dialogs confirm; the one-line text dialog gives `text`.
struct SceneAnswers : LifeTest::ScriptedDialog {
    std::wstring text = L"named";
    bool inputString(const wchar_t*, std::wstring& value) override
    {
        // Returning true stands for confirming, so a rename goes through with whatever text the
        // test has set.
        value = text;
        return true;
    }
};

// Runs commands with scripted answers from two dialogs: `answers` serves the service's own
// questions, such as scene settings and saving, and `commands` serves the object commands. Each
// queued answer in `commands` must be pushed before the command that asks for it.
struct ModifiedMark : LifeTest::LifeFixture {
    SceneAnswers answers;
    CommandTest::ScriptedDialog commands;
    ObjectPtr a;
    ObjectPtr b;

    // The service is handed the addresses of these two members, so they have to be unhooked again
    // before they are destroyed.
    ModifiedMark()
    {
        service.setDialogLink(&answers);
        service.commandLinks.dialog = &commands;
    }
    // Members of this struct are destroyed before the base fixture, which holds the service. The
    // links are therefore cleared or set back to the base's own dialog here, so that nothing in
    // the base's teardown can reach a dead dialog.
    ~ModifiedMark() override
    {
        service.commandLinks = {};
        service.setDialogLink(&dialog);
    }

    // A saved-looking project: two objects on the root scene and a second
    // scene listed after it, nothing marked.
    void build()
    {
        // Every case starts from a new project, so a case can delete scenes or objects without
        // affecting the next one. The pointers a and b are replaced each time.
        service.closeProject();
        a = addObject(0, 0, 29);
        b = addObject(1, 40, 59);
        // The scene settings case turns this on. Left on, the scene created below would take that
        // case's values.
        answers.useSceneDialogResult = false;
        answers.sceneDialogAnswer = true;
        ASSERT_TRUE(service.createSceneLikeCurrent(-1));
        // The cases expect to work on the root scene, where a and b are, whichever scene is
        // current after the creation.
        service.updateScene(0);
        service.clearSelectObject(false);
        scene().frameSelectionStart = scene().frameSelectionEnd = -1;
        scene().cursorLayer = 0;
        // Drops answers an earlier case left in the queues. The object is assigned in place, so
        // the address held by the command links stays valid.
        commands = {};
        answers.questions.clear();
        // Has to come last, as the steps above are themselves changes that set the mark.
        undo.setModified(false);
    }

    // The project as it would be saved, for comparing before and after. It is called between a
    // command and the check of the mark, so writing this text must not clear the mark.
    std::string everything() { return saveText("everything.plp2"); }
};

// One command to try. Both functions receive the fixture instead of capturing objects, because the
// table is filled before build() has made a and b, and build() makes new ones for each case.
struct Case {
    const char* what;
    // Runs before the mark is cleared (a clipboard, a section to delete).
    std::function<void(ModifiedMark&)> prepare;
    // The command under test; its effect alone must set the mark.
    std::function<void(ModifiedMark&)> run;
};

// Each case goes through build(), the optional preparation, clearing the mark, the command, and
// then two checks: the saved text differs and the mark is set. The comparison keeps the table
// honest, since a command that did nothing would prove nothing about the mark.
TEST_F(ModifiedMark, EveryCommandThatChangesTheSavedProjectMarksItAndClosingAsks)
{
    const std::wstring sceneFile = path("other.scene");
    const std::vector<Case> cases{
        // --- scenes: no undo step, the mark all the same ---
        {"create scene", {}, [](ModifiedMark& f) { ASSERT_TRUE(f.service.createSceneLikeCurrent(-1)); }},
        {"create scene before another", {}, [](ModifiedMark& f) { ASSERT_TRUE(f.service.createSceneLikeCurrent(1)); }},
        {"rename scene", {}, [](ModifiedMark& f) {
             f.answers.text = L"renamed";
             f.service.renameScene(1);
         }},
        {"scene settings: background 203040", {}, [](ModifiedMark& f) {
             const Scene& s = f.scene();
             // The dialog hands back its own values in place of those passed in. All but the
             // background equal the current ones, so the colour is the only change: 0x20 / 255 is
             // about 0.125 for red.
             f.answers.useSceneDialogResult = true;
             f.answers.sceneDialogResult = SceneDialogValues{s.name, s.width, s.height, s.videoRate, s.videoScale,
                                                             s.audioRate, {0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1.0f}};
             f.service.settingScene(0, s.name, s.videoRate, s.videoScale, s.width, s.height, s.background, s.audioRate);
         }},
        {"duplicate scene", {}, [](ModifiedMark& f) { f.service.duplicateScene(1); }},
        {"delete other scene", {}, [](ModifiedMark& f) { f.service.deleteScene(1); }},
        {"delete current scene", [](ModifiedMark& f) { f.service.updateScene(1); },
         [](ModifiedMark& f) { f.service.deleteScene(1); }},
        {"paste scene", [](ModifiedMark& f) { f.service.copyScene(1); },
         [](ModifiedMark& f) { f.service.pasteScene(1); }},
        {"scene from file", [&](ModifiedMark& f) { f.service.project.saveSceneFile(sceneFile, f.service.project.findScene(1)); },
         [&](ModifiedMark& f) { ASSERT_TRUE(f.service.loadScene(sceneFile, -1)); }},
        // --- objects ---
        {"create object", {}, [](ModifiedMark& f) { ASSERT_TRUE(f.command().createObject(ProjectTest::richInput, 3, 100)); }},
        {"delete object", [](ModifiedMark& f) { f.select({f.a}); }, [](ModifiedMark& f) { f.command().deleteObject(); }},
        {"split object", [](ModifiedMark& f) { f.select({f.a}); }, [](ModifiedMark& f) { f.command().splitObject(10); }},
        {"cut object", [](ModifiedMark& f) { f.select({f.a}); }, [](ModifiedMark& f) { f.command().cutObject(false); }},
        {"cut object closing the gap", [](ModifiedMark& f) { f.select({f.a}); },
         [](ModifiedMark& f) { f.command().cutObject(true); }},
        {"cut frame range", [](ModifiedMark& f) { f.selectFrames(5, 9); },
         [](ModifiedMark& f) { f.command().cutSelectRange(false); }},
        {"cut range of object", [](ModifiedMark& f) { f.select({f.a}); f.selectFrames(5, 9); },
         [](ModifiedMark& f) { f.command().cutRangeObject(true); }},
        {"trim object", [](ModifiedMark& f) { f.select({f.a}); f.selectFrames(5, 9); },
         [](ModifiedMark& f) { f.command().trimObject(); }},
        {"paste object", [](ModifiedMark& f) { f.select({f.a}); f.command().copyObject(); },
         [](ModifiedMark& f) { f.command().pasteObject(4, 200); }},
        {"duplicate object", [](ModifiedMark& f) { f.select({f.a}); },
         [](ModifiedMark& f) { f.command().duplicateObject(); }},
        {"separate sound", [](ModifiedMark& f) {
             f.select({f.addObject(5, 0, 29, ProjectTest::movieInput)});
         }, [](ModifiedMark& f) { f.command().separateAudioObject(); }},
        {"add section point", {}, [](ModifiedMark& f) { f.command().createSection(f.a, 10); }},
        {"delete section point", [](ModifiedMark& f) { f.command().createSection(f.a, 10); },
         [](ModifiedMark& f) { f.command().deleteSection(f.a, 1); }},
        {"even section points", [](ModifiedMark& f) { f.command().createSection(f.a, 3); },
         [](ModifiedMark& f) { f.command().changeSectionSpaceEvenly(f.a); }},
        {"remove left gap", [](ModifiedMark& f) { f.select({f.b}); },
         [](ModifiedMark& f) { f.command().removeObjectLeftGap(); }},
        {"insert empty frames", {}, [](ModifiedMark& f) {
             // The answer to the dialog's question for a number of frames, queued before the
             // command runs.
             f.commands.frameAnswers.push_back(10);
             f.command().insertNullFrame(0);
         }},
        {"object length", [](ModifiedMark& f) { f.select({f.a}); }, [](ModifiedMark& f) {
             // Object a covers 0..29, which is 30 frames, so 15 is a real change; answering 30
             // would leave the text the same.
             f.commands.frameAnswers.push_back(15);
             f.command().changeObjectLength();
         }},
        {"section length", {}, [](ModifiedMark& f) {
             f.commands.frameAnswers.push_back(12);
             f.command().changeSectionLength(f.a, 0);
         }},
        {"rename object", {}, [](ModifiedMark& f) {
             f.commands.textAnswers.push_back(std::wstring(L"title"));
             f.command().renameObject(f.a);
         }},
        {"group", [](ModifiedMark& f) { f.select({f.a, f.b}); }, [](ModifiedMark& f) { f.command().setGroup(); }},
        {"ungroup", [](ModifiedMark& f) { f.select({f.a, f.b}); f.command().setGroup(); },
         [](ModifiedMark& f) { f.command().clearGroup(); }},
        {"add filter", {}, [](ModifiedMark& f) {
             f.command().setEffect(f.a, ProjectTest::blurFilter, nullptr, false);
         }},
        {"remove filter", [](ModifiedMark& f) { f.command().setEffect(f.a, ProjectTest::blurFilter, nullptr, false); },
         [](ModifiedMark& f) { f.command().removeEffect(f.a, f.a->effects.back()); }},
        {"disable object", {}, [](ModifiedMark& f) { f.command().setEnableObject({f.a}, false); }},
        {"lock object", {}, [](ModifiedMark& f) { f.command().setLockObject({f.a}, true); }},
        {"lock layer", {}, [](ModifiedMark& f) { f.command().toggleLayerLock(); }},
        {"hide layer", {}, [](ModifiedMark& f) { f.command().toggleLayerHide(); }},
        {"insert object alias", [](ModifiedMark& f) {
             // Saving the alias asks for a name, and the file is then found under it as
             // marked.object. Saving belongs to the preparation, as only the insertion changes the
             // project.
             f.commands.nameAnswers.push_back(std::make_pair(std::wstring(L"marked"), std::wstring()));
             f.command().saveObjectEffectsAlias(f.a);
         }, [](ModifiedMark& f) {
             ASSERT_TRUE(f.command().loadObjectAlias(System::FileName::makeExpandedPath(L"%Alias%/marked.object"), 6, 0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        build();
        // Most cases need no preparation and leave the function empty; calling an empty
        // std::function throws.
        if (c.prepare)
            c.prepare(*this);
        // Preparations such as grouping or adding a filter are changes too. Without clearing the
        // mark again, it could be left over from them and the check below would pass for the wrong
        // reason.
        undo.setModified(false);
        const std::string before = everything();
        c.run(*this);
        ASSERT_NE(everything(), before) << "the command changed nothing";
        EXPECT_TRUE(undo.isModified());
        // Closing, opening and a new project all ask through this question.
        answers.questions.clear();
        // Cancel makes the question return false without saving, which shows both that it was
        // asked and that the caller is told to stop.
        answers.saveAnswer = LifeTest::ScriptedDialog::Answer::Cancel;
        EXPECT_FALSE(service.confirmSaveProject());
        EXPECT_EQ(answers.questions.size(), 1u);
        // Put back because the next round begins by closing this project, which is still marked.
        answers.saveAnswer = LifeTest::ScriptedDialog::Answer::Yes;
    }
}

TEST_F(ModifiedMark, SceneCommandsThatChangeNothingLeaveTheMarkAlone)
{
    build();
    const std::string before = everything();
    // A rename to the same name, a copy, making another scene current and
    // a cancelled dialog change nothing that is saved as an edit.
    answers.text = service.project.findScene(1)->name;
    // The dialog is confirmed here, but with the name the scene already has. Confirming alone must
    // not count as a change.
    service.renameScene(1);
    service.copyScene(1);
    // From here the scene dialog is cancelled, for the creation and for the settings alike.
    answers.sceneDialogAnswer = false;
    EXPECT_FALSE(service.createSceneLikeCurrent(-1));
    service.settingScene(0, scene().name, scene().videoRate, scene().videoScale, scene().width, scene().height,
                         scene().background, scene().audioRate);
    EXPECT_EQ(everything(), before);
    EXPECT_FALSE(undo.isModified());
    // Without the mark the answer is yes at once and no question is put, as the empty list below
    // confirms.
    EXPECT_TRUE(service.confirmSaveProject());
    EXPECT_TRUE(answers.questions.empty());
}

} // namespace
