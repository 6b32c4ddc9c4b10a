#include "component/EditComponent.h"
#include "component/EditLayerObjectControl.h"
#include "component/PreviewEditComponent.h"
#include "plugin/CommonPluginService.h"
#include "edit/ApplicationState.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectService.h"
#include "effect/script/ScriptEffects.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "component/LayerSettingComponent.h"
#include "component/LogComponent.h"
#include "component/ObjectListComponent.h"
#include "component/SceneListComponent.h"
#include "component/StatusComponent.h"
#include "edit/EditService.h"
#include "main/Application.h"
#include "system/Singleton.h"
#include "system/FileName.h"
#include "translate/TranslateService.h"
#include "window/WindowCanvas.h"
#include "window/WindowFooter.h"
#include "window/WindowService.h"

#include "support/TempDir.h"

#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int windowsSeen = 0;
QRect placementSeen;
std::wstring statusSeen = L"unset";
bool footerAndAreas = false;
float scriptMovedX = -1.0f;
// The panels registered with the window service, and the live panels bound
// to the edit service's current scene.
std::vector<std::wstring> panelsSeen;
bool panelsBound = false;
std::wstring titleSeen;
bool filterPluginRegistered = false;
bool previewDocked = false;
// The timeline's links: its layer menu shows the hidden layer settings, and
// the plug-in sections read the layer under a point of its object area.
bool layerSettingsShownByTimeline = false;
bool pluginPointInside = false;
bool iconShown = false;
// The main area's width found again after a language change.
int32_t widthAfterLanguage = 0;

void askTimelinePoint(void* param, EDIT_SECTION* edit)
{
    const QPoint& screen = *static_cast<const QPoint*>(param);
    int32_t layer = -1, frame = -1;
    pluginPointInside = edit->screen_point_to_layer_frame(screen.x(), screen.y(), &layer, &frame) && layer >= 0 &&
                        frame >= 0;
}

// A script control effect made in the running program runs its script on
// the script service's engine: the object's X comes out moved.
float runScriptControl()
{
    Effect::EffectService* registry = Effect::EffectService::getInstance();
    if (!registry)
        return -1.0f;
    auto effect = std::dynamic_pointer_cast<Effect::ScriptEdit>(registry->createEffect(L"スクリプト制御"));
    if (!effect)
        return -1.0f;
    effect->script.text = L"obj.ox = obj.ox + 4";
    Edit::Scene scene(0, 0);
    scene.videoRate = 30;
    scene.videoScale = 1;
    scene.width = 64;
    scene.height = 64;
    auto object = std::make_shared<Edit::Object>(0, 0, 9);
    object->effects = {effect};
    Render::RenderObjectContext context;
    context.scene = &scene;
    context.bindObject(object);
    effect->filterVideo(context, nullptr);
    return context.view.positionX;
}

// Runs when the application object exists: once the loop runs, look at the
// main window and close it, as a user closing the editor would.
void closeMainWindowSoon()
{
    // Qt keeps the routine for every later application object: the other
    // tests of this program start the editor themselves.
    static bool done = false;
    if (done)
        return;
    done = true;
    QTimer::singleShot(0, qApp, [] {
        Window::WindowService* service = Window::WindowService::instance();
        if (service) {
            placementSeen = QRect(service->mainFrame()->pos(), service->mainFrame()->size());
            statusSeen = service->footer().statusText();
            footerAndAreas = service->menuBar() != nullptr && service->mainWidth > 0 && service->mainHeight > 0 &&
                             service->mainWindow->height() > 0;
            service->mainFrame()->move(70, 60);
            scriptMovedX = runScriptControl();
            for (const auto& [title, reference] : service->registry)
                if (reference.client)
                    panelsSeen.push_back(title);
            auto* sceneList = Component::SceneListComponent::instance();
            auto* objectList = Component::ObjectListComponent::instance();
            auto* edit = Edit::EditService::instance();
            panelsBound = sceneList && objectList && edit && !sceneList->rows.empty() &&
                          sceneList->rows.front()->scene == edit->project.findScene(0) &&
                          Component::LayerSettingComponent::instance() && Component::LogComponent::instance() &&
                          System::Singleton<Component::StatusComponent>::instance();
            titleSeen = service->mainFrame()->windowTitle().toStdWString();
            iconShown = !service->mainFrame()->windowIcon().isNull() && !QApplication::windowIcon().isNull();
            // Switching the language rebuilds the menu bar and lays the
            // main window out again (its areas are measured anew).
            if (auto* translate = System::Singleton<Translate::TranslateService>::instance()) {
                service->mainWidth = 0;
                translate->applyLanguage();
                widthAfterLanguage = service->mainWidth;
            }
            if (Effect::EffectService* registry = Effect::EffectService::getInstance())
                filterPluginRegistered = registry->findEffectIf(L"Test Filter") != nullptr;
            auto* layerSettings = Component::LayerSettingComponent::instance();
            if (layerSettings && Component::EditComponent::showLayerSettings) {
                if (!layerSettings->isHidden())
                    layerSettings->toggleVisible();
                Component::EditComponent::showLayerSettings();
                layerSettingsShownByTimeline = !layerSettings->isHidden();
            }
            auto* timeline = Component::EditComponent::instance();
            auto* general = Plugin::CommonPluginService::instance();
            if (timeline && timeline->objectArea && general) {
                const Window::Rect& area = timeline->objectArea->visibleRect;
                QPoint screen = timeline->hostWindow->mapToGlobal(
                    QPoint(area.x + area.width / 2, area.y + area.height / 2));
                general->callEditSectionParam(&screen, &askTimelinePoint);
            }
            auto* preview = Component::PreviewEditComponent::instance();
            previewDocked = preview && service->registry.count(Component::PreviewEditComponent::Title) == 1 &&
                            !preview->isHidden() && preview->clientRect.width > 0;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible()) {
                ++windowsSeen;
                w->close();
            }
        }
    });
}

} // namespace

TEST(Startup, OpensMainWindowAtTheSavedPlacementAndClosesCleanly)
{
    const std::filesystem::path data = System::FileName::makeExpandedPath(L"%AppData%");
    std::filesystem::create_directories(data);
    ::Test::writeFile(data / "plomer2.ini", "[Window]\r\nx=50\r\ny=40\r\nw=900\r\nh=650\r\nzoom=0\r\n");
    // A trusted filter plug-in in the plug-in folder becomes an effect.
    const std::filesystem::path plugins = System::FileName::makeExpandedPath(L"%Plugin%");
    std::filesystem::create_directories(plugins);
    std::filesystem::copy_file(TEST_FILTER_PLUGIN, plugins / "testfilter.plf2",
                               std::filesystem::copy_options::overwrite_existing);
    ::Test::writeFile(data / "module.ini", "[testfilter.plf2]\r\ntrust=1\r\n");

    qAddPreRoutine(closeMainWindowSoon);
    char name[] = "plomer2";
    char* argv[] = {name, nullptr};
    int argc = 1;
    EXPECT_EQ(Main::run(argc, argv), 0);
    EXPECT_EQ(windowsSeen, 1);
    EXPECT_EQ(placementSeen, QRect(50, 40, 900, 650));
    // Start-up has finished: the start-up text is gone again.
    EXPECT_EQ(statusSeen, L"");
    EXPECT_TRUE(footerAndAreas);
    EXPECT_FLOAT_EQ(scriptMovedX, 4.0f);
    EXPECT_TRUE(filterPluginRegistered);
    // The preview panel is docked at its place.
    EXPECT_TRUE(previewDocked);
    EXPECT_FALSE(Edit::applicationFlags().crash);
    // Every panel of start-up sits in the main window, bound to the project.
    for (const wchar_t* title : {L"シーンリスト", L"レイヤー設定", L"オブジェクトリスト", L"ログ表示",
                                 L"メディアエクスプローラー:1"})
        EXPECT_NE(std::find(panelsSeen.begin(), panelsSeen.end(), title), panelsSeen.end())
            << QString::fromStdWString(title).toStdString();
    EXPECT_TRUE(panelsBound);
    EXPECT_TRUE(layerSettingsShownByTimeline);
    EXPECT_TRUE(pluginPointInside);
    EXPECT_EQ(titleSeen, L"Plomer Gravon2");
    EXPECT_TRUE(iconShown);
    EXPECT_GT(widthAfterLanguage, 0);
    // The placement at exit is kept for the next start.
    const std::string saved = ::Test::readFile(data / "plomer2.ini");
    EXPECT_NE(saved.find("x=70"), std::string::npos) << saved;
    EXPECT_NE(saved.find("y=60"), std::string::npos) << saved;
}
