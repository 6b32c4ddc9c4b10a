#include "effect/EffectDefine.h"
#include "effect/EffectService.h"
#include "effect/ScriptRegistrationLink.h"
#include "effect/script/ScriptEffects.h"
#include "effect/script/ScriptRegistry.h"
#include "effect/builtin/BasicOutput.h"
#include "effect/builtin/CameraControl.h"
#include "media/RenderBuffer.h"
#include "effect/builtin/FigureLoad.h"
#include "media/GpuServices.h"
#include "support/TempDir.h"
#include "cache/CacheService.h"
#include "plugin/InputService.h"
#include "plugin/ModuleService.h"
#include "plugin/lua/ScriptStartUp.h"
#include "plugin/RiffWriter.h"
#include "system/Singleton.h"
#include "system/FileName.h"
#include "ScriptRunFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using ScriptTest::ScriptRun;

// A program folder of the test's own whose data folder holds the script
// folder, so that a registry made in the test reads the test's scripts.
class ScriptFolders : public ScriptRun {
protected:
    ::Test::TempDir program;
    std::filesystem::path scripts;

    void SetUp() override
    {
        ScriptRun::SetUp();
        std::filesystem::create_directories(program.path() / "data");
        System::FileName::initializeVariableList(program.path().wstring());
        scripts = program.path() / "data" / "Script";
        std::filesystem::create_directories(scripts / "Tools");
        Effect::installScriptRegistration();
    }
    void TearDown() override
    {
        Effect::setScriptRegistrationLink({});
        System::FileName::initializeVariableList();
    }

    std::string script(const std::string& body) const { return std::string("--script:") + GetParam() + "\n" + body; }

    // The view's X after the effect filtered the object at the context.
    float filteredX(Effect::EffectBase& effect)
    {
        context.view.positionX = 0;
        object->effects = {std::shared_ptr<Effect::EffectBase>(&effect, [](Effect::EffectBase*) {})};
        effect.filterVideo(context, nullptr);
        return context.view.positionX;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, ScriptFolders, ::testing::Values("lua", "luaJIT"));

// Script files of the script folder become registered filters that run
// their scripts; a reload gives them their new text and adds nothing.
TEST_P(ScriptFolders, RegisteredScriptFiltersRunAndReload)
{
    ::Test::writeFile(scripts / "Shift.anm2", script("--track0:Amount,0,100,7\nobj.ox = obj.ox + obj.track0\n"));
    ::Test::writeFile(scripts / "Tools" / "@Pair.anm2",
                    "@Up\n" + script("obj.ox = 100\n") + "@Broken\n" + script("error('broken on purpose')\n"));
    Effect::EffectService registry;
    Effect::EffectDefine* shift = registry.findEffectIf(L"Shift");
    ASSERT_NE(shift, nullptr);
    EXPECT_EQ(shift->getRole(), Effect::RoleFilter);
    auto instance = shift->createEffect();
    EXPECT_FLOAT_EQ(filteredX(*instance), 7.0f);

    Effect::EffectDefine* up = registry.findEffectIf(L"Up@Pair");
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->label, L"Tools");
    auto upInstance = up->createEffect();
    EXPECT_FLOAT_EQ(filteredX(*upInstance), 100.0f);

    // A failing script is logged with its line and the object goes on.
    auto broken = registry.findEffectIf(L"Broken@Pair")->createEffect();
    filteredX(*broken);
    bool warned = false;
    for (const auto& line : log.lines)
        warned |= line.find("script exception: ") != std::string::npos && line.find(":2:") != std::string::npos;
    EXPECT_TRUE(warned);

    ::Test::writeFile(scripts / "Shift.anm2", script("--track0:Amount,0,100,7\nobj.ox = obj.ox + 2 * obj.track0\n"));
    ::Test::writeFile(scripts / "New.anm2", script("obj.ox = 1\n"));
    Effect::reloadScriptEffects(registry);
    EXPECT_FLOAT_EQ(filteredX(*instance), 14.0f);
    EXPECT_EQ(registry.findEffectIf(L"New"), nullptr);
    const auto rows = registry.getScriptFolderList();
    EXPECT_EQ(rows.size(), 3u);
}

// The install files beside the program hold several scripts each, one per
// "@" section, for every kind of script; they register under their section
// names and stay out of the script information, which lists the script
// folder's scripts of every kind.
TEST_P(ScriptFolders, InstallFilesOfEveryKindRegisterAndStayUnlisted)
{
    const struct {
        const char* file;
        const wchar_t* name;
    } installs[] = {{"script.obj2", L"InstalledObject"},
                    {"script.anm2", L"InstalledFilter"},
                    {"script.cam2", L"InstalledCamera"},
                    {"script.scn2", L"InstalledChange"}};
    for (const auto& install : installs)
        ::Test::writeFile(program.path() / install.file,
                          "@" + System::toUtf8(install.name) + "\n" + script("obj.ox = 1\n"));
    ::Test::writeFile(scripts / "Lens.cam2", script("obj.ox = 1\n"));
    Effect::EffectService registry;
    const auto prototype = [&](const wchar_t* name) {
        Effect::EffectDefine* define = registry.findEffectIf(name);
        return define ? define->prototype.get() : nullptr;
    };
    EXPECT_NE(dynamic_cast<Effect::ScriptInput*>(prototype(L"InstalledObject")), nullptr);
    EXPECT_NE(dynamic_cast<Effect::ScriptFilter*>(prototype(L"InstalledFilter")), nullptr);
    EXPECT_NE(dynamic_cast<Effect::CameraScript*>(prototype(L"InstalledCamera")), nullptr);
    EXPECT_NE(dynamic_cast<Effect::SceneChangeScript*>(prototype(L"InstalledChange")), nullptr);
    EXPECT_EQ(registry.getScriptFolderList(),
              (std::vector<std::pair<std::wstring, std::wstring>>{{L"Lens", L"カメラ効果"}}));
}

// The script control effect runs the user's text in a fresh restricted
// state of its own on every run, whatever the project's trust: no io, os,
// require or debug, and no global of one run seen by the next (a counter
// starts again every frame).
TEST_P(ScriptFolders, ScriptControlRunsTypedTextRestricted)
{
    Plugin::ScriptService& service = services.scripts.service();
    const bool trustedBefore = service.projectScriptsTrusted();
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "allowed project" : "declined project");
        service.setProjectScriptsTrusted(allowed);
        Effect::ScriptEdit edit;
        EXPECT_FLOAT_EQ(filteredX(edit), 0.0f);
        edit.script.text = L"obj.ox = 1 + (io and 0 or 1) + (os and 0 or 2) + (require and 0 or 4) + (debug and 0 or 8)";
        EXPECT_FLOAT_EQ(filteredX(edit), 16.0f);
        edit.script.text = L"counter = (counter or 0) + 1 obj.ox = counter";
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_FLOAT_EQ(filteredX(edit), 1.0f) << "a global outlived its run";
        edit.script.text = L"obj.ox = 9 os.exit(1)";
        EXPECT_FLOAT_EQ(filteredX(edit), 0.0f) << "the failing run's values are not read back";
    }
    service.setProjectScriptsTrusted(trustedBefore);
}

// getaudio reads a sound file over the frame's samples: both channels
// summed, one channel, a given table filled or a new one made, spectra.
TEST_P(ScriptFolders, AudioReadsTheFramesSamples)
{
    System::Singleton<Plugin::InputService> inputs;
    System::Singleton<Cache::CacheService> caches;
    RiffTest::WavLayout layout;
    layout.sampleRate = 8000;
    for (int i = 0; i < 16000; ++i) {
        RiffTest::put16(layout.data, 1000);
        RiffTest::put16(layout.data, 3000);
    }
    ::Test::writeFile(scripts / "tone.wav", RiffTest::makeWav(layout));
    scene.audioRate = 8000;
    const std::string path = (scripts / "tone.wav").string();
    auto effect = makeEffect("");
    const struct {
        std::string body;
        const char* seen;
    } cases[] = {
        {"local n, rate, t = obj.getaudio(nil, '" + path + "', 'pcm', 4) mes(n..','..rate..','..#t..','..t[1]..','..t[4])",
         "4,8000,4,4000,4000"},
        {"local n, rate, t = obj.getaudio(nil, '" + path + "', 'pcm.l', 2) mes(t[1]..','..t[2])", "1000,1000"},
        {"local n, rate, t = obj.getaudio(nil, '" + path + "', 'pcm.r', 2) mes(t[1]..','..t[2])", "3000,3000"},
        {"local t = {9, 9, 9, 9, 9} local n, rate, x = obj.getaudio(t, '" + path +
             "', 'pcm', 3) mes(n..','..tostring(x)..','..t[3]..','..t[4])",
         "3,nil,4000,9"},
        {"local n, rate, t = obj.getaudio(nil, '" + path + "', 'spectrum', 8) mes(n..','..#t)", "8,8"},
        {"local n, rate, t = obj.getaudio(nil, '" + path + "', 'fourier') mes(n..','..#t)", "1024,1024"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(*effect, c.body), c.seen) << c.body;
}

// Camera and scene-change scripts are registered from their files as
// camera filters and scene-change controls; the camera control's pre-input
// pass runs a camera script, and a failing one is logged and passed over.
TEST_P(ScriptFolders, CameraAndSceneChangeScriptsRegisterAndRun)
{
    ::Test::writeFile(scripts / "Look.cam2", script("camera_seen = obj.layer\n"));
    ::Test::writeFile(scripts / "Broken.cam2", script("error('camera broken')\n"));
    ::Test::writeFile(scripts / "Fade.scn2", script("obj.draw()\n"));
    Effect::EffectService& registry = services.remakeRegistry();
    Effect::EffectDefine* look = registry.findEffectIf(L"Look");
    ASSERT_NE(look, nullptr);
    auto camera = look->createEffect();
    EXPECT_EQ(camera->role, Effect::RoleFilter);
    EXPECT_EQ(camera->media, Effect::MediaCamera);
    EXPECT_EQ(std::wstring(camera->category), Effect::CameraScript::Category);
    Effect::EffectDefine* fade = registry.findEffectIf(L"Fade");
    ASSERT_NE(fade, nullptr);
    auto sceneChange = fade->createEffect();
    EXPECT_EQ(sceneChange->role, Effect::RoleControl);
    EXPECT_EQ(sceneChange->type, Effect::MediaSceneChange);
    EXPECT_EQ(sceneChange->filterObject, 1);

    object->effects = {camera};
    camera->preInputVideo(context);
    EXPECT_EQ(run(*makeEffect(""), "mes(tostring(camera_seen))"), "3");
    registry.findEffectIf(L"Broken")->createEffect()->preInputVideo(context);
    EXPECT_TRUE(log.contains("Effect::CameraScript::preInputVideo|script exception: ")) << log.text();
}

// obj.effect runs a registered filter with parameters from the script
// (numbers and texts by item name; unknown names and effects are logged
// and passed over), and without arguments the object's own filters that
// follow the script; the object values the filters leave reach the script.
TEST_P(ScriptFolders, EffectRunsNamedAndFollowingFilters)
{
    GpuTest::GpuServices::get();
    ::Test::writeFile(scripts / "Shift.anm2", script("--track0:Amount,0,100,7\nobj.ox = obj.ox + obj.track0\n"));
    ::Test::writeFile(scripts / "Caller.anm2",
                      script("obj.effect('Shift', 'Amount', 5, 'Nope', 1)\n"
                             "local named = obj.ox\n"
                             "obj.effect('Shift', 'Amount', '2')\n"
                             "local text = obj.ox - named\n"
                             "obj.effect('Nothing')\n"
                             "obj.effect()\n"
                             "obj.ox = named * 10000 + text * 100 + obj.ox\n"));
    Effect::EffectService& registry = services.remakeRegistry();
    auto caller = registry.findEffectIf(L"Caller")->createEffect();
    auto following = registry.findEffectIf(L"Shift")->createEffect();
    following->findItem(L"Amount")->fromString("3");
    object->effects = {std::make_shared<Effect::FigureLoad>(), std::make_shared<Effect::VideoOutput>(), caller,
                       following};
    context.chain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object});
    context.view.positionX = 0;
    auto image = caller->filterVideo(context, GpuTest::image(2, 2, std::vector<float>(16, 1.0f)));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2u);
    // 5 from the named call, 2 from the text value, then 5 + 2 + 3.
    EXPECT_FLOAT_EQ(context.view.positionX, 5 * 10000 + 2 * 100 + 10);
    EXPECT_TRUE(log.contains("invalid filter effect param. effect=Shift param=Nope")) << log.text();
    EXPECT_TRUE(log.contains("invalid filter effect. effect=Nothing")) << log.text();

    // Without an object image the call does nothing.
    context.view.positionX = 0;
    caller->filterVideo(context, nullptr);
    EXPECT_FLOAT_EQ(context.view.positionX, 0.0f);
}

} // namespace

namespace {

// A camera script reads the camera through "camera_param" (the up vector
// with its sign reversed) and sets it before the camera builds its matrix.
TEST_P(ScriptFolders, CameraScriptReadsAndSetsTheCameraOfTheFrame)
{
    GpuTest::GpuServices::get();
    ::Test::writeFile(scripts / "Move.cam2",
                      script("local c = obj.getoption('camera_param')\n"
                             "camera_seen = c.z .. ',' .. c.uy .. ',' .. c.d\n"
                             "obj.setoption('camera_param', {x = 5, y = 6, z = -500, tz = 10, d = 300})\n"));
    Effect::EffectService& registry = services.remakeRegistry();
    auto move = registry.findEffectIf(L"Move")->createEffect();
    auto camera = std::make_shared<Effect::CameraControl>();
    object->effects = {camera, move};
    Media::RenderBuffer frame;
    frame.width = 64;
    frame.height = 32;
    context.view.frameSizeSource = &frame;
    context.view.cameraObject.reset();
    camera->controlVideo(context);
    EXPECT_EQ(run(*makeEffect(""), "mes(camera_seen)"), "-1024,-1,1024");
    EXPECT_FLOAT_EQ(camera->source.eye[0], 5.0f);
    EXPECT_FLOAT_EQ(camera->source.eye[1], 6.0f);
    EXPECT_FLOAT_EQ(camera->source.eye[2], -500.0f);
    EXPECT_FLOAT_EQ(camera->source.target[2], 10.0f);
    EXPECT_FLOAT_EQ(camera->source.focal, 300.0f);
    // The matrix is built from the script's camera: the target it looks
    // at lands on the frame's centre.
    const Effect::Vector4 p = Effect::ViewMatrix::transformPoint(camera->getCameraMatrix(), 0, 0, 10);
    EXPECT_NEAR(p[0] / p[3], 0.0f, 1e-5f);
    EXPECT_NEAR(p[1] / p[3], 0.0f, 1e-5f);
}

} // namespace

// A program without windows (the export benchmark) starts the trust list as
// the editor does: the script files the user trusted register, the others
// stay out without a question.
TEST_P(ScriptFolders, TheModuleStartReadsTheTrustListOfTheScriptFolder)
{
    ::Test::writeFile(scripts / "Trusted.anm2", script("obj.ox = 5\n"));
    ::Test::writeFile(scripts / "Unknown.anm2", script("obj.ox = 6\n"));
    ::Test::writeFile(program.path() / "data" / "module.ini", "[Trusted.anm2]\ntrust=1\n");
    System::Singleton<Plugin::ModuleService> modules;
    Plugin::startModules(*modules.instance());
    Effect::EffectService registry;
    EXPECT_NE(registry.findEffectIf(L"Trusted"), nullptr);
    EXPECT_EQ(registry.findEffectIf(L"Unknown"), nullptr);
}
