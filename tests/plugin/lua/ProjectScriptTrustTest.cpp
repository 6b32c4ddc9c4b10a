// The script text a project carries (the inline scripts of its texts) runs
// with every library only once its user allowed that project: a project
// opened from a file asks once, naming the file, and runs that text in a
// restricted state until allowed; an allowed path is kept in the trust
// list; projects made and saved here count as allowed. Real projects are
// saved and opened through the edit service with the program's script
// start-up, and the texts expanded as a render expands them.
#include "plugin/LuaTestSupport.h"

#include "edit/ApplicationState.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/FileHistory.h"
#include "edit/LayerObjectManager.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/ScriptTextGate.h"
#include "edit/UpdateSection.h"
#include "effect/EffectDefine.h"
#include "effect/EffectNames.h"
#include "effect/EffectPresetManager.h"
#include "effect/EffectService.h"
#include "effect/ScriptRegistrationLink.h"
#include "effect/builtin/BuiltinFixture.h"
#include "effect/builtin/TextInput.h"
#include "effect/script/ScriptEffects.h"
#include "media/GpuServices.h"
#include "plugin/ModuleService.h"
#include "plugin/ScriptService.h"
#include "plugin/lua/ScriptStartUp.h"
#include "render/RenderObjectContext.h"
#include "resource/DrawingTestServices.h"
#include "support/LogLines.h"
#include "support/TempDir.h"
#include "system/FileName.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "undo/UndoService.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Shows what io is to the text's script.
constexpr const wchar_t* ProbeText = L"io=<?mes(type(io))?>";
// Runs a command when its script has every library.
constexpr const wchar_t* CommandText = L"[<?mes(io.popen('echo ran'):read('*a'))?>]";
// A script control effect's script that tells by the object's X whether it
// has io: 1 with it, 2 without.
constexpr const wchar_t* ControlScript = L"obj.ox = io and 1 or 2";

// Answers the trust questions in order (none left: declined) and keeps them.
struct TrustDialog : Plugin::ModuleDialogLink {
    std::deque<bool> answers;
    std::vector<Plugin::TrustQuestion> questions;

    // Answers instead of the list when set.
    std::function<bool(const Plugin::TrustQuestion&)> answerFor;

    bool confirmTrust(const Plugin::TrustQuestion& question) override
    {
        questions.push_back(question);
        if (answerFor)
            return answerFor(question);
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void showExceptionBox(const std::exception&) override {}
    bool saveRestartProject(const std::wstring&) override { return false; }
    void postQuit() override {}
};

class ProjectScripts : public ::testing::Test {
protected:
    // The device and the shader lists first, so that they outlive the test
    // for the tests after it.
    GpuTest::GpuServices& gpu = GpuTest::GpuServices::get();
    ::Test::DrawingServices drawing;
    ::Test::ScriptServiceScope scripts;
    System::Singleton<Plugin::ModuleService> modules;
    std::unique_ptr<Effect::EffectService> effects{BuiltinTest::makeBuiltinRegistry()};
    System::Singleton<Undo::UndoService> undo;
    System::Singleton<Edit::EditService> edit;
    TrustDialog dialog;
    ::Test::TempDir dir;
    fs::path trustList;

    void SetUp() override
    {
        trustList = fs::path(System::toUtf8(System::FileName::makeExpandedPath(L"%AppData%/module.ini")));
        fs::remove(trustList);
        Plugin::startScripts(scripts.service());
        modules.instance()->setDialogLink(&dialog);
        modules.instance()->loadTrustList();
        Plugin::linkProjectScripts(editing());
    }
    void TearDown() override
    {
        Plugin::unlinkProjectScripts(editing());
        modules.instance()->setDialogLink(nullptr);
        scripts.service().setProjectScriptsTrusted(true);
        Effect::setScriptRegistrationLink({});
        fs::remove(trustList);
    }

    Edit::EditService& editing() { return *edit.instance(); }
    std::wstring path(const std::string& name) const { return System::fromUtf8((dir.path() / name).string()); }

    // Puts a text object of `text` into the current project.
    void addText(const std::wstring& text)
    {
        const Edit::ObjectPtr object = editing().currentScene()->createObjectWithEffect(Effect::TextInput::Name, 0, 0, 9);
        dynamic_cast<Effect::TextInput&>(*object->effects.front()).text.text = text;
        editing().currentScene()->updateLayers();
    }

    // A project file made by another editor: written without this editor's
    // save, so nothing of it is allowed here.
    std::wstring writeForeignProject(const std::string& name, const std::wstring& text)
    {
        editing().closeProject();
        addText(text);
        const std::wstring file = path(name);
        editing().project.saveProjectFile(file);
        editing().closeProject();
        return file;
    }

    // Files another program wrote with a text object of `text`: a text
    // file, an object alias and an effect alias.
    std::wstring writeTextFile(const std::string& name, const std::wstring& text)
    {
        const std::wstring file = path(name);
        ::Test::writeFile(dir.path() / name, System::toUtf8(text));
        return file;
    }
    std::wstring writeForeignAlias(const std::string& name, const std::wstring& text, bool effectAlias)
    {
        editing().closeProject();
        addText(text);
        const Edit::ObjectPtr object = editing().currentScene()->getObjectsAtFrame(0).front();
        const std::wstring file = path(name);
        {
            System::IniFile::Save writer(file);
            if (effectAlias) {
                writer.writeSection("Effect.0");
                object->effects.front()->saveIniSectionParameter(writer);
            } else {
                writer.writeSection("Object");
                Edit::LayerObjectManager::writeObjectFrames(writer, *object);
                Edit::LayerObjectManager::writeObjectFlags(writer, *object);
                object->saveEffectIniFile(writer, "Object");
            }
            writer.close();
        }
        editing().closeProject();
        return file;
    }

    // The current project's text object at frame 0 after its inline
    // scripts ran, as a render runs them.
    std::string expandedText()
    {
        const Edit::ScenePtr& scene = editing().currentScene();
        const std::vector<Edit::ObjectPtr> objects = scene->getObjectsAtFrame(0);
        if (objects.empty())
            return "(no object)";
        auto* text = dynamic_cast<Effect::TextInput*>(objects.front()->effects.front().get());
        if (!text)
            return "(no text)";
        Render::RenderObjectContext context;
        context.scene = scene.get();
        context.layer = objects.front()->layer;
        context.bindObject(objects.front());
        return System::toUtf8(text->expandText(context));
    }

    // The first effect of `name` of the current scene's object at frame 0.
    Effect::EffectBase* effectAtStart(const wchar_t* name)
    {
        for (const Edit::ObjectPtr& object : editing().currentScene()->getObjectsAtFrame(0))
            for (const auto& effect : object->effects)
                if (std::wstring_view(effect->name) == name)
                    return effect.get();
        return nullptr;
    }

    // What the script control effect of the object at frame 0 ran with, in
    // the words of expandedText: "[ran\n]" with every library, "[]"
    // restricted.
    std::string scriptControlRun()
    {
        auto* control = dynamic_cast<Effect::ScriptEdit*>(effectAtStart(Effect::EffectName::ScriptControl));
        if (!control)
            return "(no script control)";
        const Edit::ScenePtr& scene = editing().currentScene();
        const Edit::ObjectPtr object = scene->getObjectsAtFrame(0).front();
        Render::RenderObjectContext context;
        context.scene = scene.get();
        context.layer = object->layer;
        context.bindObject(object);
        context.view.positionX = 0;
        control->filterVideo(context, nullptr);
        return context.view.positionX == 1.0f ? "[ran\n]" : context.view.positionX == 2.0f ? "[]" : "(not run)";
    }
};

// Opening a foreign project with script text asks once, naming the file:
// declined, its text runs without io, os and the other libraries beyond
// base, table, string and math (a command it would run fails), and the next
// opening asks again; allowed, it runs with them, the trust list keeps the
// path and later openings ask nothing.
TEST_F(ProjectScripts, AForeignProjectRunsItsScriptsRestrictedUntilAllowedOnOpen)
{
    const std::wstring file = writeForeignProject("foreign.plp2", ProbeText);
    const struct {
        bool answer;
        const char* expanded;
    } openings[] = {{false, "io=nil"}, {false, "io=nil"}, {true, "io=table"}};
    size_t asked = 0;
    for (const auto& opening : openings) {
        dialog.answers = {opening.answer};
        ASSERT_TRUE(editing().loadProject(file, false, true, false));
        ASSERT_EQ(dialog.questions.size(), ++asked);
        EXPECT_EQ(dialog.questions.back().key, file);
        EXPECT_EQ(expandedText(), opening.expanded) << "answered " << opening.answer;
    }
    EXPECT_NE(::Test::readFile(trustList).find("[" + System::toUtf8(file) + "]\r\ntrust=1"), std::string::npos)
        << ::Test::readFile(trustList);

    // A later start reads the list and runs the project as allowed.
    Plugin::ModuleService& list = *modules.instance();
    list.loadTrustList();
    list.saveTrustList();
    ASSERT_TRUE(editing().loadProject(file, false, true, false));
    EXPECT_EQ(dialog.questions.size(), asked);
    EXPECT_EQ(expandedText(), "io=table");

    const std::wstring command = writeForeignProject("command.plp2", L"[<?local p = io.popen('echo ran') mes(p:read('*a'))?>]");
    ASSERT_TRUE(editing().loadProject(command, false, true, false));
    EXPECT_EQ(expandedText(), "[]");
}

// Projects made here are the user's own: their scripts run with every
// library unasked, and the file saved from them opens unasked too. A
// foreign project that was not allowed stays so under any name it is saved
// to, and takes the allowance from the path it overwrites. A file without
// script text carries nothing to ask about.
TEST_F(ProjectScripts, ProjectsMadeAndSavedHereAreAllowed)
{
    editing().closeProject();
    addText(ProbeText);
    EXPECT_EQ(expandedText(), "io=table");
    const std::wstring own = path("own.plp2");
    ASSERT_TRUE(editing().saveProject(own, false));
    ASSERT_TRUE(editing().loadProject(own, false, true, false));
    EXPECT_TRUE(dialog.questions.empty());
    EXPECT_EQ(expandedText(), "io=table");

    const std::wstring foreign = writeForeignProject("foreign.plp2", ProbeText);
    ASSERT_TRUE(editing().loadProject(foreign, false, true, false));
    ASSERT_EQ(dialog.questions.size(), 1u);
    ASSERT_TRUE(editing().saveProject(own, false));
    ASSERT_TRUE(editing().loadProject(own, false, true, false));
    EXPECT_EQ(dialog.questions.size(), 2u) << "a declined project became allowed by its save";
    EXPECT_EQ(expandedText(), "io=nil");

    const std::wstring plain = writeForeignProject("plain.plp2", L"no script <here");
    ASSERT_TRUE(editing().loadProject(plain, false, true, false));
    EXPECT_EQ(dialog.questions.size(), 2u);
    EXPECT_EQ(expandedText(), "no script <here");
}

// A scene file brings script text of its own into the project: read into a
// project whose scripts run with every library, it asks first, naming the
// file (a scene file, not a project); refused, the project's text runs
// restricted; allowed, with every library, and the next read asks nothing.
// A project already restricted stays so and is not asked about.
TEST_F(ProjectScripts, AForeignSceneFileAsksBeforeItsScriptsRun)
{
    editing().closeProject();
    addText(ProbeText);
    const std::wstring scene = path("foreign.scene");
    editing().project.saveSceneFile(scene, editing().currentScene());
    const struct {
        bool answer;
        const char* expanded;
        size_t asked;
    } reads[] = {{false, "io=nil", 1}, {true, "io=table", 2}, {false, "io=table", 2}};
    for (const auto& read : reads) {
        SCOPED_TRACE(read.answer);
        editing().closeProject();
        dialog.answers = {read.answer};
        ASSERT_TRUE(editing().loadScene(scene, -1));
        ASSERT_EQ(dialog.questions.size(), read.asked);
        EXPECT_EQ(dialog.questions.back().key, scene);
        EXPECT_NE(dialog.questions.back().heading.find(L"シーンファイル"), std::wstring::npos);
        EXPECT_EQ(expandedText(), read.expanded);
    }

    const std::wstring foreign = writeForeignProject("foreign.plp2", ProbeText);
    ASSERT_TRUE(editing().loadProject(foreign, false, true, false));
    ASSERT_EQ(dialog.questions.size(), 3u);
    const std::wstring other = path("other.scene");
    fs::copy_file(System::toUtf8(scene), System::toUtf8(other));
    ASSERT_TRUE(editing().loadScene(other, -1));
    EXPECT_EQ(dialog.questions.size(), 3u) << "a restricted project was asked about a scene";
    EXPECT_EQ(expandedText(), "io=nil");
}

// Every way text from a file enters a project (a dropped text file that
// becomes a text object, an object alias or an effect alias dropped or
// chosen from the menu) asks first, naming the file, in a new project and
// in an allowed one alike: unasked, or refused, the text runs restricted,
// so a command it holds does not run; allowed, it runs with every library
// and the same file asks nothing the next time.
TEST_F(ProjectScripts, TextFromAFileAsksBeforeItRunsWithEveryLibrary)
{
    const std::wstring command = L"[<?os.execute('true') mes(io.popen('echo ran'):read('*a'))?>]";
    const struct {
        const char* way;
        std::function<std::wstring()> write;
        std::function<void(const std::wstring&)> bring;
    } ways[] = {
        {"dropped text file", [&] { return writeTextFile("dropped.txt", command); },
         [&](const std::wstring& file) {
             Edit::EditCommand(editing()).createObjectFromFile(Effect::TextInput::Name, 0, 0, file);
         }},
        {"object alias", [&] { return writeForeignAlias("dropped.object", command, false); },
         [&](const std::wstring& file) { Edit::EditCommand(editing()).loadObjectAlias(file, 0, 0); }},
        {"effect alias", [&] { return writeForeignAlias("dropped.effect", command, true); },
         [&](const std::wstring& file) { Edit::EditCommand(editing()).loadObjectAlias(file, 0, 0); }},
    };
    // An allowed project with scripts of its own, away from frame 0.
    editing().closeProject();
    {
        const Edit::ObjectPtr own =
            editing().currentScene()->createObjectWithEffect(Effect::TextInput::Name, 3, 200, 209);
        dynamic_cast<Effect::TextInput&>(*own->effects.front()).text.text = ProbeText;
        editing().currentScene()->updateLayers();
    }
    const std::wstring allowedProject = path("allowed.plp2");
    editing().project.saveProjectFile(allowedProject);
    dialog.answers = {true};
    ASSERT_TRUE(editing().loadProject(allowedProject, false, true, false));
    ASSERT_EQ(dialog.questions.size(), 1u);
    for (const auto& way : ways) {
        for (const bool insideAllowedProject : {false, true}) {
            SCOPED_TRACE(std::string(way.way) + (insideAllowedProject ? " inside an allowed project" : " in a new project"));
            const std::wstring file = way.write();
            for (const bool answer : {false, true}) {
                // A refusal inside the allowed project withdrew its
                // allowance: it is allowed again on its opening.
                dialog.answerFor = [&](const Plugin::TrustQuestion& question) {
                    return question.key == allowedProject || answer;
                };
                if (insideAllowedProject)
                    ASSERT_TRUE(editing().loadProject(allowedProject, false, true, false));
                else
                    editing().closeProject();
                dialog.questions.clear();
                way.bring(file);
                ASSERT_EQ(dialog.questions.size(), 1u) << "the text entered unasked";
                EXPECT_EQ(dialog.questions.back().key, file);
                EXPECT_EQ(dialog.questions.back().decline, L"機能を制限して実行する");
                EXPECT_EQ(expandedText(), answer ? "[ran\n]" : "[]");
            }
            dialog.answerFor = nullptr;
            // Allowed once, the same file with the same text asks nothing.
            editing().closeProject();
            dialog.questions.clear();
            way.bring(file);
            EXPECT_TRUE(dialog.questions.empty());
            EXPECT_EQ(expandedText(), "[ran\n]");
            std::filesystem::remove(System::toUtf8(file));
            modules.instance()->setProjectTrust(file, false);
        }
    }
}

// The allowance of a path holds for the script text that was allowed: a
// project saved over that path by someone else, with other script text,
// asks again; this editor's own saves of the allowed project, whatever
// they change, do not. A list entry written before digests were kept asks
// once more, and the answer is kept with its digest.
TEST_F(ProjectScripts, AnAllowedPathAsksAgainWhenItsScriptsChangeOutsideThisEditor)
{
    const std::wstring file = writeForeignProject("shared.plp2", ProbeText);
    dialog.answers = {true};
    ASSERT_TRUE(editing().loadProject(file, false, true, false));
    ASSERT_EQ(dialog.questions.size(), 1u);

    // Own save with changed scripts: still allowed.
    {
        const Edit::ObjectPtr second =
            editing().currentScene()->createObjectWithEffect(Effect::TextInput::Name, 1, 20, 29);
        dynamic_cast<Effect::TextInput&>(*second->effects.front()).text.text = L"second=<?mes(type(os))?>";
        editing().currentScene()->updateLayers();
    }
    ASSERT_TRUE(editing().saveProject(file, false));
    ASSERT_TRUE(editing().loadProject(file, false, true, false));
    EXPECT_EQ(dialog.questions.size(), 1u) << "this editor's own save asked again";
    EXPECT_EQ(expandedText(), "io=table");

    // Another program writes other scripts to the same path.
    writeForeignProject("shared.plp2", L"[<?mes(io.popen('echo ran'):read('*a'))?>]");
    ASSERT_TRUE(editing().loadProject(file, false, true, false));
    ASSERT_EQ(dialog.questions.size(), 2u) << "new content at an allowed path ran unasked";
    EXPECT_EQ(dialog.questions.back().key, file);
    EXPECT_EQ(expandedText(), "[]");
    // Refused, the old allowance is gone: the next opening asks too.
    ASSERT_TRUE(editing().loadProject(file, false, true, false));
    EXPECT_EQ(dialog.questions.size(), 3u);

    // Only what runs no script changed: the same script text stays allowed.
    const std::wstring same = writeForeignProject("same.plp2", ProbeText);
    dialog.answers = {true};
    ASSERT_TRUE(editing().loadProject(same, false, true, false));
    ASSERT_EQ(dialog.questions.size(), 4u);
    editing().closeProject();
    addText(ProbeText);
    editing().currentScene()->name = L"renamed elsewhere";
    editing().project.saveProjectFile(same);
    ASSERT_TRUE(editing().loadProject(same, false, true, false));
    EXPECT_EQ(dialog.questions.size(), 4u);

    // An entry of an older list, without a digest.
    ::Test::writeFile(trustList, "[" + System::toUtf8(same) + "]\r\ntrust=1\r\n");
    modules.instance()->loadTrustList();
    dialog.answers = {true};
    ASSERT_TRUE(editing().loadProject(same, false, true, false));
    ASSERT_EQ(dialog.questions.size(), 5u);
    EXPECT_EQ(expandedText(), "io=table");
    EXPECT_NE(::Test::readFile(trustList).find("scripts="), std::string::npos) << ::Test::readFile(trustList);
    ASSERT_TRUE(editing().loadProject(same, false, true, false));
    EXPECT_EQ(dialog.questions.size(), 5u);
}

// This editor's backups of an allowed project (the crash backup and the
// copy of it the next start offers, written while the process goes down)
// open unasked with every library, as the project itself does; a backup of
// a project that was not allowed asks as that project would.
TEST_F(ProjectScripts, BackupsOfAnAllowedProjectOpenUnasked)
{
    const std::wstring backupFolder = System::FileName::makeExpandedPath(Edit::BackupHistory::folder);
    fs::create_directories(System::toUtf8(backupFolder));
    const std::wstring recover = System::FileName::makeExpandedPath(Edit::recoverFilePath);
    const auto crashBackups = [&] {
        const std::wstring backup = System::FileName::makeDateTimeName(Edit::BackupHistory::folder,
                                                                       Edit::BackupHistory::exceptionPrefix, L"plp2");
        Edit::applicationFlags().crash = true;
        const bool written = editing().saveProject(backup, true) && editing().saveProject(recover, true);
        Edit::applicationFlags().crash = false;
        EXPECT_TRUE(written);
        return backup;
    };

    editing().closeProject();
    addText(ProbeText);
    // Saved and opened again, the project is the one of that file.
    const std::wstring own = path("own.plp2");
    ASSERT_TRUE(editing().saveProject(own, false));
    ASSERT_TRUE(editing().loadProject(own, false, true, false));
    const std::wstring backup = crashBackups();
    ASSERT_TRUE(editing().loadProject(recover, false, false, false));
    EXPECT_TRUE(dialog.questions.empty());
    EXPECT_EQ(expandedText(), "io=table");
    ASSERT_TRUE(editing().loadProject(backup, false, true, true));
    EXPECT_TRUE(dialog.questions.empty());
    EXPECT_EQ(expandedText(), "io=table");

    const std::wstring foreign = writeForeignProject("foreign.plp2", ProbeText);
    ASSERT_TRUE(editing().loadProject(foreign, false, true, false));
    ASSERT_EQ(dialog.questions.size(), 1u);
    crashBackups();
    ASSERT_TRUE(editing().loadProject(recover, false, false, false));
    EXPECT_EQ(dialog.questions.size(), 2u);
    EXPECT_EQ(expandedText(), "io=nil");
    fs::remove(System::toUtf8(recover));
}

// Every way text enters the current project, in a new project, in an
// allowed one (opened from a file the user allowed) and in a declined one.
// Text from outside the project (a file, a paste not copied from a project
// whose scripts ran allowed, an effect's default file) asks first, naming
// where it came from, and runs restricted when refused; a declined project
// asks nothing and stays restricted. The project's own text (typed, pasted
// from a copy made in an allowed project) asks nothing and runs as the
// project does. A script control effect's script, however it enters, asks
// nothing and always runs restricted.
TEST_F(ProjectScripts, EveryWayTextEntersAProjectPassesTheGate)
{
    const std::wstring textFile = writeTextFile("dropped.txt", CommandText);
    const std::wstring objectAlias = writeForeignAlias("dropped.object", CommandText, false);
    const std::wstring effectAlias = writeForeignAlias("dropped.effect", CommandText, true);
    const std::wstring preset = writeForeignAlias("chosen.preset", CommandText, true);
    {
        std::string content = ::Test::readFile(System::toUtf8(preset));
        ::Test::writeFile(System::toUtf8(preset), content + "[Preset]\r\ntarget=self\r\n");
    }
    editing().closeProject();
    addText(CommandText);
    const std::wstring scene = path("foreign.scene");
    editing().project.saveSceneFile(scene, editing().currentScene());
    Effect::EffectDefine& textDefine = effects->findEffect(Effect::TextInput::Name);
    const std::wstring defaults = textDefine.getDefaultFilePath();
    Effect::EffectDefine& controlDefine = effects->findEffect(Effect::EffectName::ScriptControl);
    const std::wstring controlDefaults = controlDefine.getDefaultFilePath();

    // Projects with script text of their own, away from frame 0.
    const auto ownScripts = [&](const std::string& name) {
        editing().closeProject();
        const Edit::ObjectPtr own = editing().currentScene()->createObjectWithEffect(Effect::TextInput::Name, 3, 200, 209);
        dynamic_cast<Effect::TextInput&>(*own->effects.front()).text.text = ProbeText;
        editing().currentScene()->updateLayers();
        const std::wstring file = path(name);
        editing().project.saveProjectFile(file);
        editing().closeProject();
        return file;
    };
    const std::wstring allowedProject = ownScripts("allowed.plp2");
    const std::wstring declinedProject = ownScripts("declined.plp2");
    enum class Current { New, Allowed, Declined };
    // Only the allowed project is allowed; every other question is refused.
    dialog.answerFor = [&](const Plugin::TrustQuestion& question) { return question.key == allowedProject; };
    const auto makeCurrent = [&](Current current) {
        if (current == Current::New)
            editing().closeProject();
        else
            ASSERT_TRUE(editing().loadProject(current == Current::Allowed ? allowedProject : declinedProject, false,
                                              true, false));
    };
    // A text object at frame 0 that a paste fills: the field's text goes
    // in as typed once the gate passed it.
    const auto paste = [&](const std::wstring& text, const wchar_t* effectName) {
        addText(L"");
        const Edit::ObjectPtr object = editing().currentScene()->getObjectsAtFrame(0).front();
        Effect::EffectBase* target = object->effects.front().get();
        Effect::EffectItem* item = &dynamic_cast<Effect::TextInput&>(*target).text;
        if (std::wstring_view(effectName) == Effect::EffectName::ScriptControl) {
            auto control = std::make_shared<Effect::ScriptEdit>();
            object->effects.push_back(control);
            target = control.get();
            item = &control->script;
        }
        // As a field does: the paste goes in with the edit step that
        // takes the field's text, whose end asks.
        Edit::UpdateSection edit(&editing());
        Edit::ScriptTextGate::pasted(editing(), text, *target, *item);
        item->fromString(System::toUtf8(text));
    };
    const auto typeScriptControl = [&](const std::wstring& script) {
        addText(L"");
        const Edit::ObjectPtr object = editing().currentScene()->getObjectsAtFrame(0).front();
        auto control = std::make_shared<Effect::ScriptEdit>();
        control->script.text = script;
        object->effects.push_back(control);
    };
    const auto copyIn = [&](Current current) {
        makeCurrent(current);
        Edit::ScriptTextGate::copied(editing(), CommandText);
    };

    const struct {
        const char* way;
        // Asked about with this origin, or the project's own text.
        bool outside;
        Edit::ScriptTextSource source;
        std::wstring name;
        std::function<void()> before;
        std::function<void()> bring;
        bool scriptControl = false;
    } ways[] = {
        {"typed", false, {}, {}, {}, [&] { addText(CommandText); }},
        {"pasted from a copy made in this project", false, {}, {}, {},
         [&] {
             Edit::ScriptTextGate::copied(editing(), CommandText);
             paste(CommandText, Effect::TextInput::Name);
         }},
        {"pasted from a copy made in a declined project", true, Edit::ScriptTextSource::ProjectCopy, declinedProject,
         [&] { copyIn(Current::Declined); }, [&] { paste(CommandText, Effect::TextInput::Name); }},
        {"pasted from another program", true, Edit::ScriptTextSource::Clipboard, L"クリップボード",
         [&] { editing().copiedText = {}; }, [&] { paste(CommandText, Effect::TextInput::Name); }},
        {"script control typed", false, {}, {}, {}, [&] { typeScriptControl(ControlScript); }, true},
        {"script control pasted from another program", false, {}, {}, [&] { editing().copiedText = {}; },
         [&] { paste(ControlScript, Effect::EffectName::ScriptControl); }, true},
        {"dropped text file", true, Edit::ScriptTextSource::File, textFile, {},
         [&] { Edit::EditCommand(editing()).createObjectFromFile(Effect::TextInput::Name, 0, 0, textFile); }},
        {"object alias", true, Edit::ScriptTextSource::File, objectAlias, {},
         [&] { Edit::EditCommand(editing()).loadObjectAlias(objectAlias, 0, 0); }},
        {"effect alias", true, Edit::ScriptTextSource::File, effectAlias, {},
         [&] { Edit::EditCommand(editing()).loadObjectAlias(effectAlias, 0, 0); }},
        {"preset", true, Edit::ScriptTextSource::File, preset, {},
         [&] {
             addText(L"");
             const Edit::ObjectPtr object = editing().currentScene()->getObjectsAtFrame(0).front();
             Effect::EffectPresetManager::loadMultiEffectPresetFile(preset, object, object->effects.front());
         }},
        {"scene file", true, Edit::ScriptTextSource::SceneFile, scene, {},
         [&] { ASSERT_TRUE(editing().loadScene(scene, -1)); }},
        {"default file of a new text object", true, Edit::ScriptTextSource::DefaultFile, defaults,
         [&] {
             editing().closeProject();
             addText(CommandText);
             const Edit::ObjectPtr object = editing().currentScene()->getObjectsAtFrame(0).front();
             textDefine.saveDefaultParameter(*object->effects.front(), nullptr);
             // Written elsewhere: this editor's allowance of it is gone.
             modules.instance()->setProjectTrust(defaults, false);
         },
         [&] { Edit::EditCommand(editing()).createObject(Effect::TextInput::Name, 0, 0); }},
        {"script control added with its default file", false, {}, {},
         [&] {
             // The text object it goes on takes no default of its own.
             fs::remove(System::toUtf8(defaults));
             textDefine.defaultFileRead = false;
             const std::shared_ptr<Effect::EffectBase> control = controlDefine.createEffect();
             dynamic_cast<Effect::ScriptEdit&>(*control).script.text = ControlScript;
             controlDefine.saveDefaultParameter(*control, nullptr);
             modules.instance()->setProjectTrust(controlDefaults, false);
         },
         [&] {
             addText(L"");
             const Edit::ObjectPtr object = editing().currentScene()->getObjectsAtFrame(0).front();
             Edit::EditCommand(editing()).setEffect(object, Effect::EffectName::ScriptControl, nullptr, false);
         },
         true},
    };
    for (const auto& way : ways) {
        for (const Current current : {Current::New, Current::Allowed, Current::Declined}) {
            SCOPED_TRACE(std::string(way.way) + (current == Current::New       ? " in a new project"
                                                 : current == Current::Allowed ? " in an allowed project"
                                                                               : " in a declined project"));
            if (way.before)
                way.before();
            makeCurrent(current);
            dialog.questions.clear();
            ::Test::LogLines log;
            way.bring();
            const bool asked = way.outside && current != Current::Declined;
            ASSERT_EQ(dialog.questions.size(), asked ? 1u : 0u)
                << (dialog.questions.empty() ? std::string() : System::toUtf8(dialog.questions.back().key));
            if (asked) {
                EXPECT_EQ(dialog.questions.back().key, way.name);
                EXPECT_EQ(dialog.questions.back().decline, L"機能を制限して実行する");
                // Refused: the log says where the text came from.
                const std::string origin = way.source == Edit::ScriptTextSource::Clipboard
                                               ? "from the clipboard of another program"
                                               : "[" + System::toUtf8(way.name) + "] was not allowed";
                EXPECT_TRUE(log.contains(origin)) << log.text();
                EXPECT_FALSE(log.contains("from []")) << log.text();
            }
            const bool allowed = !way.scriptControl && !way.outside && current != Current::Declined;
            EXPECT_EQ(way.scriptControl ? scriptControlRun() : expandedText(), allowed ? "[ran\n]" : "[]");
        }
    }
    fs::remove(System::toUtf8(defaults));
    textDefine.defaultFileRead = false;
    fs::remove(System::toUtf8(controlDefaults));
    controlDefine.defaultFileRead = false;
}

// Without the project trust nobody decides that the project's script text
// may run with every library: it runs restricted once the link goes,
// whatever the project and whatever enters it, until a link decides again.
TEST_F(ProjectScripts, WithoutTheProjectTrustScriptTextRunsRestricted)
{
    editing().closeProject();
    addText(ProbeText);
    EXPECT_EQ(expandedText(), "io=table");
    Plugin::unlinkProjectScripts(editing());
    EXPECT_EQ(expandedText(), "io=nil");
    editing().closeProject();
    addText(ProbeText);
    Edit::ScriptTextGate::admit(editing(), {Edit::ScriptTextSource::Clipboard, {}},
                                Edit::findInlineScripts(std::wstring(ProbeText)));
    EXPECT_EQ(expandedText(), "io=nil");
    Plugin::linkProjectScripts(editing());
    EXPECT_EQ(expandedText(), "io=table") << "a new project made here is the user's own";
}

// A backup holds what its project held when it was written, which may be
// text the user refused after allowing the project: allowing the project
// again does not allow that backup. A text file dropped into the user's own
// project and refused, then the project allowed again, leaves an automatic
// backup that asks when opened, and runs restricted when refused.
TEST_F(ProjectScripts, ABackupWithTextTheUserRefusedAsksAgain)
{
    const std::wstring backupFolder = System::FileName::makeExpandedPath(Edit::BackupHistory::folder);
    fs::create_directories(System::toUtf8(backupFolder));
    editing().closeProject();
    addText(ProbeText);
    const std::wstring own = path("own.plp2");
    ASSERT_TRUE(editing().saveProject(own, false));
    ASSERT_TRUE(editing().loadProject(own, false, true, false));

    const std::wstring dropped = writeTextFile("dropped.txt", CommandText);
    dialog.answers = {false};
    Edit::EditCommand(editing()).createObjectFromFile(Effect::TextInput::Name, 1, 20, dropped);
    ASSERT_EQ(dialog.questions.size(), 1u);
    const std::wstring backup =
        System::FileName::makeDateTimeName(Edit::BackupHistory::folder, Edit::BackupHistory::autoPrefix, L"plp2");
    ASSERT_TRUE(editing().saveProject(backup, true));

    dialog.answers = {true};
    ASSERT_TRUE(editing().loadProject(own, false, true, false));
    ASSERT_EQ(dialog.questions.size(), 2u);
    EXPECT_EQ(expandedText(), "io=table");

    dialog.answers = {false};
    ASSERT_TRUE(editing().loadProject(backup, false, true, true));
    ASSERT_EQ(dialog.questions.size(), 3u) << "the backup with refused text opened unasked";
    EXPECT_EQ(dialog.questions.back().key, backup);
    EXPECT_EQ(expandedText(), "io=nil");
    fs::remove(System::toUtf8(backup));
}

// A script control effect's script is no script text the project's trust
// covers: it always runs in a fresh restricted state. A foreign project
// whose only script is one opens unasked, and one with inline scripts asks
// once, about those: allowed, its inline scripts run with every library
// and its script control stays restricted; a changed script control asks
// nothing either.
TEST_F(ProjectScripts, AForeignProjectsScriptControlOpensUnaskedAndRunsRestricted)
{
    const auto writeWithScript = [&](const std::wstring& text, const std::wstring& script) {
        editing().closeProject();
        addText(text);
        auto control = std::make_shared<Effect::ScriptEdit>();
        control->script.text = script;
        editing().currentScene()->getObjectsAtFrame(0).front()->effects.push_back(control);
        const std::wstring file = path("control.plp2");
        editing().project.saveProjectFile(file);
        editing().closeProject();
        return file;
    };
    const struct {
        const char* project;
        std::wstring text;
        std::wstring script;
        size_t asked;
        const char* expanded;
    } projects[] = {
        {"only a script control", L"no inline script", ControlScript, 0, "no inline script"},
        {"a changed script control", L"no inline script", std::wstring(ControlScript) + L" local changed = 1", 0,
         "no inline script"},
        {"a script control holding the script opening", L"no inline script",
         std::wstring(ControlScript) + L" local s = '<?'", 0, "no inline script"},
        {"inline scripts and a script control", ProbeText, ControlScript, 1, "io=table"},
    };
    for (const auto& project : projects) {
        SCOPED_TRACE(project.project);
        const std::wstring file = writeWithScript(project.text, project.script);
        dialog.questions.clear();
        dialog.answers = {true};
        ASSERT_TRUE(editing().loadProject(file, false, true, false));
        EXPECT_EQ(dialog.questions.size(), project.asked);
        EXPECT_EQ(expandedText(), project.expanded);
        EXPECT_EQ(scriptControlRun(), "[]");
        modules.instance()->setProjectTrust(file, false);
    }
}

// The keys of the trust list's sections.
std::set<std::wstring> sectionsOf(const fs::path& list)
{
    std::set<std::wstring> keys;
    const std::string text = ::Test::readFile(list);
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find("\r\n", at), text.size());
        const std::string line = text.substr(at, end - at);
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            keys.insert(System::fromUtf8(line.substr(1, line.size() - 2)));
        at = end + 2;
    }
    return keys;
}

// The trust list keeps the answers about the editor's own project files
// (backups, the recover, resume and restart files) only while the files
// are there: each way the editor deletes one takes its answer along, and a
// start leaves out those of such files deleted any other way. Answers
// about other files stay, even while their file is away.
TEST_F(ProjectScripts, TheEditorsOwnFilesTakeTheirAnswersAlongWhenTheyGo)
{
    Edit::EditService& service = editing();
    service.settings.autoBackup = 0;
    const fs::path backupFolder = System::toUtf8(System::FileName::makeExpandedPath(Edit::BackupHistory::folder));
    std::error_code error;
    fs::remove_all(backupFolder, error);
    fs::create_directories(backupFolder);
    for (const wchar_t* life : {Edit::recoverFilePath, Edit::resumeFilePath, Edit::restartFilePath})
        fs::remove(System::toUtf8(System::FileName::makeExpandedPath(life)), error);
    const auto expanded = [](const wchar_t* life) { return System::FileName::makeExpandedPath(life); };
    const auto exists = [](const std::wstring& file) { return fs::exists(System::toUtf8(file)); };

    // The user's own project, and a foreign one allowed, then taken away.
    service.closeProject();
    addText(ProbeText);
    const std::wstring own = path("own.plp2");
    ASSERT_TRUE(service.saveProject(own, false));
    const std::wstring away = writeForeignProject("away.plp2", ProbeText);
    dialog.answers = {true};
    ASSERT_TRUE(service.loadProject(away, false, true, false));
    fs::rename(System::toUtf8(away), System::toUtf8(away) + ".elsewhere");
    const std::wstring declined = writeForeignProject("declined.plp2", ProbeText);
    std::set<std::wstring> kept{own, away};
    ASSERT_EQ(sectionsOf(trustList), kept);

    // One tick of the automatic backup after an edit of the user's own
    // project; returns the backup written.
    const auto autoBackup = [&] {
        if (service.project.path != own) {
            EXPECT_TRUE(service.loadProject(own, false, true, false));
        }
        const std::wstring newest = service.backupHistory.getPath(0);
        // Backups are named to the millisecond: the next one waits for the
        // next name.
        while (System::FileName::makeDateTimeName(Edit::BackupHistory::folder, Edit::BackupHistory::autoPrefix,
                                                  L"plp2") == newest) {
        }
        { Edit::UpdateSection edit(&service); }
        service.backupHistory.autoBackupProject();
        EXPECT_NE(service.backupHistory.getPath(0), newest);
        return service.backupHistory.getPath(0);
    };
    // A project file of the editor's own that asks when opened (one of the
    // declined foreign project) and gets its allowance there.
    const auto allowedWhenOpened = [&](const std::wstring& file, bool restored) {
        dialog.answers = {true};
        const size_t asked = dialog.questions.size();
        EXPECT_TRUE(service.loadProject(file, false, !restored, restored));
        ASSERT_EQ(dialog.questions.size(), asked + 1);
        EXPECT_EQ(dialog.questions.back().key, file);
    };
    const auto writtenWhileFailing = [&](const std::wstring& file) {
        dialog.answers = {false};
        EXPECT_TRUE(service.loadProject(declined, false, true, false));
        Edit::applicationFlags().crash = true;
        EXPECT_TRUE(service.saveProject(file, true));
        Edit::applicationFlags().crash = false;
    };
    // The next start of the editor, as far as the trust list goes.
    const auto nextStart = [&] {
        modules.instance()->loadTrustList();
        modules.instance()->saveTrustList();
    };

    {
        SCOPED_TRACE("automatic backups rotated by the next ones");
        service.backupHistory.setMaxCount(2);
        const std::wstring first = autoBackup();
        EXPECT_EQ(sectionsOf(trustList).count(first), 1u);
        const std::wstring second = autoBackup();
        const std::wstring third = autoBackup();
        EXPECT_FALSE(exists(first));
        EXPECT_EQ(sectionsOf(trustList), (std::set<std::wstring>{own, away, second, third}));
        kept.insert({second, third});
    }
    {
        SCOPED_TRACE("an exception backup opened and allowed, then rotated");
        const std::wstring backup = System::FileName::makeDateTimeName(Edit::BackupHistory::folder,
                                                                       Edit::BackupHistory::exceptionPrefix, L"plp2");
        writtenWhileFailing(backup);
        // Listed as the next start lists the backup folder.
        service.backupHistory.load();
        allowedWhenOpened(backup, true);
        EXPECT_EQ(sectionsOf(trustList).count(backup), 1u);
        std::set<std::wstring> written;
        while (exists(backup) && written.size() < 4)
            written.insert(autoBackup());
        EXPECT_FALSE(exists(backup));
        std::set<std::wstring> expected{own, away};
        for (const std::wstring& file : written)
            if (exists(file))
                expected.insert(file);
        EXPECT_EQ(expected.size(), 4u);
        EXPECT_EQ(sectionsOf(trustList), expected);
        kept = expected;
    }
    {
        SCOPED_TRACE("backups let go when fewer are kept");
        service.backupHistory.setMaxCount(1);
        service.backupHistory.trimToMax();
        ASSERT_EQ(service.backupHistory.size(), 1u);
        EXPECT_EQ(sectionsOf(trustList),
                  (std::set<std::wstring>{own, away, service.backupHistory.getPath(0)}));
        kept = sectionsOf(trustList);
    }
    {
        SCOPED_TRACE("the recover file, asked about and read at the start");
        const std::wstring recover = expanded(Edit::recoverFilePath);
        writtenWhileFailing(recover);
        dialog.answers = {true};
        const size_t asked = dialog.questions.size();
        service.applicationBegin(Edit::CommandLineOptions{});
        ASSERT_EQ(dialog.questions.size(), asked + 1);
        EXPECT_EQ(dialog.questions.back().key, recover);
        EXPECT_FALSE(exists(recover));
        EXPECT_EQ(sectionsOf(trustList), kept);
    }
    {
        SCOPED_TRACE("the restart file, read at the restart");
        ASSERT_TRUE(service.loadProject(own, false, true, false));
        const std::wstring restart = expanded(Edit::restartFilePath);
        ASSERT_TRUE(service.saveProject(restart, true));
        EXPECT_EQ(sectionsOf(trustList).count(restart), 1u);
        service.applicationBegin({{Edit::CommandLineOption::Restart, L""}});
        EXPECT_FALSE(exists(restart));
        EXPECT_EQ(sectionsOf(trustList), kept);
    }
    {
        SCOPED_TRACE("the resume file, deleted by the crash recovery");
        ASSERT_TRUE(service.loadProject(own, false, true, false));
        const std::wstring resume = expanded(Edit::resumeFilePath);
        ASSERT_TRUE(service.saveProject(resume, true));
        EXPECT_EQ(sectionsOf(trustList).count(resume), 1u);
        EXPECT_TRUE(service.applicationRecovery());
        Edit::applicationFlags().crash = false;
        EXPECT_FALSE(exists(resume));
        nextStart();
        // The exception backup and the recover file were written while
        // failing: no answer about them.
        EXPECT_EQ(sectionsOf(trustList), kept);
        fs::remove(System::toUtf8(expanded(Edit::recoverFilePath)), error);
    }
    {
        SCOPED_TRACE("a backup deleted by hand, or by another editor");
        const std::wstring backup = autoBackup();
        EXPECT_EQ(sectionsOf(trustList).count(backup), 1u);
        fs::remove(System::toUtf8(backup));
        nextStart();
        EXPECT_EQ(sectionsOf(trustList).count(backup), 0u);
        EXPECT_EQ(sectionsOf(trustList).count(own), 1u);
        EXPECT_EQ(sectionsOf(trustList).count(away), 1u);
    }
    fs::remove_all(backupFolder, error);
}

} // namespace
