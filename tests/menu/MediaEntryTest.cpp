// Every way a media file enters the whole editor logs an error only when the
// file cannot be read: a movie without sound, a sound, a movie with sound, a
// picture and a figure, each dropped on the timeline, on the preview, on
// the object settings, on the scene list, dragged from the media explorer,
// and named by a project opened from the File menu, and a sound that cannot
// be read. Each way meets its files as after a start (nothing open, no
// failure remembered), and the log panel's lines and the boxes shown are
// read after the frames the files ask for are drawn.
#include "EditorFixture.h"
#include "EditorInput.h"

#include "../plugin/RiffWriter.h"
#include "component/EditComponent.h"
#include "component/EffectSetting.h"
#include "component/ExplorerComponent.h"
#include "component/PreviewControl.h"
#include "component/PreviewEditComponent.h"
#include "component/SceneListComponent.h"
#include "component/SettingComponent.h"
#include "control/ExplorerControl.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "effect/EffectNames.h"
#include "plugin/InputService.h"
#include "system/LogService.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "window/RenderTargetWindow.h"
#include "window/WindowCanvas.h"
#include "window/WindowService.h"

#include "support/TempDir.h"

#include <QApplication>
#include <QDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ::Test;
using Top = Window::WindowMenuManager::TopIndex;

struct Kind {
    const char* name;
    const char* file;
    // The input effect of the object the file becomes.
    const wchar_t* effect;
};

const Kind kinds[] = {
    {"a movie without sound", "picture.avi", Effect::EffectName::Movie},
    {"a sound", "tone.wav", Effect::EffectName::Audio},
    {"a movie with sound", "take.avi", Effect::EffectName::Movie},
    {"a picture", "still.png", Effect::EffectName::Image},
    {"a figure", "figure.svg", Effect::EffectName::Figure},
};

// Writes each kind's file into the folder, and a second copy of it
// ("other-" before its name) for the ways that replace a file.
void writeMedia(const fs::path& folder)
{
    for (const char* prefix : {"", "other-"}) {
        RiffTest::AviLayout movie;
        movie.width = 16;
        movie.height = 8;
        movie.frames = 10;
        movie.rate = 30;
        movie.audio = false;
        writeFile(folder / (std::string(prefix) + "picture.avi"), RiffTest::makeAvi(movie));
        movie.audio = true;
        writeFile(folder / (std::string(prefix) + "take.avi"), RiffTest::makeAvi(movie));
        RiffTest::WavLayout sound;
        sound.sampleRate = 8000;
        sound.data = RiffTest::pcm16(0, 8000, 2);
        writeFile(folder / (std::string(prefix) + "tone.wav"), RiffTest::makeWav(sound));
        QImage still(12, 10, QImage::Format_ARGB32);
        still.fill(QColor(20, 120, 240));
        ASSERT_TRUE(still.save(QString::fromStdString((folder / (std::string(prefix) + "still.png")).string())));
        writeFile(folder / (std::string(prefix) + "figure.svg"),
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\">"
                  "<rect width=\"20\" height=\"20\" fill=\"#00f\"/></svg>");
    }
}

Window::WindowCanvas* canvasOf(Window::WindowClient& panel)
{
    // A panel the layout keeps hidden is shown, as from the Display menu.
    if (panel.isHidden())
        panel.toggleVisible();
    QApplication::processEvents();
    Window::RenderTargetWindow* host = panel.hostTarget();
    return host ? host->window : nullptr;
}

bool dropFile(QWidget* canvas, QPoint at, const fs::path& file)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    return dropDataOn(canvas, at, data);
}

// The objects of the scene, by identity.
std::set<const Edit::Object*> objectsOf(const Edit::Scene& scene)
{
    std::set<const Edit::Object*> objects;
    for (int layer = 0; layer < scene.layerCount(); ++layer)
        for (const Edit::ObjectPtr& object : scene.getLayer(layer).objects)
            objects.insert(object.get());
    return objects;
}

// The input effects of the objects of the current scene not in `before`,
// sorted.
std::vector<std::wstring> newInputs(const std::set<const Edit::Object*>& before)
{
    std::vector<std::wstring> inputs;
    for (const Edit::Object* object : objectsOf(scene()))
        if (!before.contains(object) && !object->effects.empty())
            inputs.emplace_back(object->effects.front()->name);
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// The layer after the last one that holds an object.
int firstLayerAfterObjects()
{
    int layer = scene().layerCount();
    while (layer > 0 && scene().getLayer(layer - 1).objects.empty())
        --layer;
    return layer;
}

// The first parameter of the effect that names a file.
Effect::EffectItem* fileItemOf(Effect::EffectBase& effect)
{
    for (Effect::EffectItem* item : effect.items)
        switch (item->kind) {
        case Effect::EffectItem::KindFile:
        case Effect::EffectItem::KindFigure:
        case Effect::EffectItem::KindMask:
        case Effect::EffectItem::KindMediaFile:
            return item;
        default:
            break;
        }
    return nullptr;
}

// The ERROR lines of the log panel since it was last emptied.
std::vector<std::string> errorLines()
{
    std::vector<std::string> lines;
    auto* log = System::Singleton<System::LogService>::instance();
    for (const System::LogService::Entry& entry : log->copyView())
        if (std::string(entry.type->name) == "ERROR")
            lines.push_back(entry.text);
    return lines;
}

// The texts of the boxes shown since the last look, each closed at once.
std::vector<std::wstring> boxesShown;

// Message boxes are noted and closed; a dialog (the new scene's) is
// accepted as it comes.
void answerWindowsAsTheyOpen()
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxesShown.push_back(box->text().toStdWString());
            box->reject();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->accept();
        }
    });
    timer->start();
}

// After the frames the way asked for are drawn: the log's ERROR lines and
// the texts of the boxes shown.
std::vector<std::string> errorsAfterTheFrames()
{
    EXPECT_TRUE(waitUntil(renderRunOut)) << "the render threads never ran out of work";
    QApplication::processEvents();
    std::vector<std::string> errors = errorLines();
    for (const std::wstring& box : boxesShown)
        errors.push_back("box: " + System::toUtf8(box));
    boxesShown.clear();
    return errors;
}

// The files of the kinds meet the editor as after a start.
void freshStart()
{
    boxesShown.clear();
    Plugin::InputService::instance()->closeAllFiles();
    System::Singleton<System::LogService>::instance()->clearView();
}

TEST(MediaEntry, EveryWayAFileEntersLogsAnErrorOnlyForAFileThatCannotBeRead)
{
    TempDir folder;
    writeMedia(folder.path());
    const fs::path project = folder / "media.plp2";
    runEditor([&] {
        answerWindowsAsTheyOpen();
        Window::WindowCanvas* timelineCanvas = canvasOf(timeline());
        ASSERT_NE(timelineCanvas, nullptr);
        constexpr int frame = 5;

        // On the timeline, a layer each; the object settings rows below
        // take these objects' files.
        std::vector<Edit::ObjectPtr> placed;
        for (size_t k = 0; k < std::size(kinds); ++k) {
            const Kind& kind = kinds[k];
            SCOPED_TRACE(std::string("timeline: ") + kind.name);
            freshStart();
            const int layer = static_cast<int>(k);
            ASSERT_TRUE(dropFile(timelineCanvas, rowPoint(layer, frame), folder / kind.file));
            EXPECT_EQ(errorsAfterTheFrames(), std::vector<std::string>{});
            const auto& objects = scene().getLayer(layer).objects;
            ASSERT_EQ(objects.size(), 1u);
            EXPECT_EQ(std::wstring(objects.front()->effects.front()->name), kind.effect);
            placed.push_back(objects.front());
        }

        // On the preview: at the current frame, on the first free layer.
        auto* preview = Component::PreviewEditComponent::instance();
        Window::WindowCanvas* previewCanvas = canvasOf(*preview);
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string("preview: ") + kind.name);
            freshStart();
            const std::set<const Edit::Object*> before = objectsOf(scene());
            ASSERT_TRUE(dropFile(previewCanvas, centreOf(preview->view->imageControl.visibleRect), folder / kind.file));
            EXPECT_EQ(errorsAfterTheFrames(), std::vector<std::string>{});
            EXPECT_EQ(newInputs(before), std::vector<std::wstring>{kind.effect});
        }

        // Dragged from the media explorer onto the timeline.
        Component::ExplorerComponent* explorer = nullptr;
        for (const auto& [name, reference] : Window::WindowService::instance()->registry)
            if (auto* found = dynamic_cast<Component::ExplorerComponent*>(reference.client))
                explorer = found;
        ASSERT_NE(explorer, nullptr);
        canvasOf(*explorer);
        ASSERT_TRUE(explorer->explorer->browseTo(System::fromUtf8(folder.path().string())));
        QFileSystemModel* model = explorer->explorer->model();
        ASSERT_NE(model, nullptr);
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string("media explorer: ") + kind.name);
            freshStart();
            const QModelIndex index = model->index(QString::fromStdString((folder / kind.file).string()));
            ASSERT_TRUE(index.isValid());
            const std::unique_ptr<QMimeData> dragged(model->mimeData({index}));
            ASSERT_NE(dragged, nullptr);
            const int layer = firstLayerAfterObjects();
            // The layer's row in sight, as the user scrolls to it.
            timeline().setScrollLayer(layer, true);
            QApplication::processEvents();
            const QPoint at = rowPoint(layer, frame);
            const Window::Rect& area = timeline().objectArea->controlRect;
            ASSERT_TRUE(layer >= scene().displayLayer && at.y() < area.y + area.height) << layer;
            ASSERT_TRUE(dropDataOn(timelineCanvas, at, *dragged));
            EXPECT_EQ(errorsAfterTheFrames(), std::vector<std::string>{});
            const auto& objects = scene().getLayer(layer).objects;
            ASSERT_EQ(objects.size(), 1u);
            EXPECT_EQ(std::wstring(objects.front()->effects.front()->name), kind.effect);
        }

        // On the object settings of an object of its kind: the other file of
        // that kind takes the place of its own.
        auto* settings = Component::SettingComponent::instance();
        for (size_t k = 0; k < std::size(kinds); ++k) {
            const Kind& kind = kinds[k];
            SCOPED_TRACE(std::string("object settings: ") + kind.name);
            freshStart();
            edit().setFocusObject(placed[k]);
            Window::WindowCanvas* settingsCanvas = canvasOf(*settings);
            Effect::EffectItem* item = fileItemOf(*placed[k]->effects.front());
            ASSERT_NE(item, nullptr);
            // The block of the object's input effect takes a file dropped
            // anywhere on it into its file row.
            Component::EffectSetting* block = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                for (const auto& each : settings->blocks)
                    if (each->findItemControl(item) && each->visibleRect.height > 0)
                        block = each.get();
                return block != nullptr;
            }));
            const fs::path other = folder / (std::string("other-") + kind.file);
            const Window::Rect& r = block->visibleRect;
            ASSERT_TRUE(dropFile(settingsCanvas, QPoint(r.x + r.width / 2, r.y + std::min(r.height - 1, 4)), other));
            // The project takes it once the frame being drawn is done.
            EXPECT_TRUE(waitUntil([&] { return System::toUtf8(item->getFilePath()) == other.string(); }))
                << System::toUtf8(item->getFilePath());
            EXPECT_EQ(errorsAfterTheFrames(), std::vector<std::string>{});
        }

        // On the scene list: a new scene of the file.
        auto* scenes = Component::SceneListComponent::instance();
        Window::WindowCanvas* sceneCanvas = canvasOf(*scenes);
        ASSERT_NE(sceneCanvas, nullptr);
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string("scene list: ") + kind.name);
            freshStart();
            const int sceneId = edit().currentScene()->id;
            ASSERT_TRUE(dropFile(sceneCanvas, centreOf(scenes->clientRect), folder / kind.file));
            EXPECT_EQ(errorsAfterTheFrames(), std::vector<std::string>{});
            ASSERT_NE(edit().currentScene()->id, sceneId);
            EXPECT_EQ(newInputs({}), std::vector<std::wstring>{kind.effect});
            Edit::UpdateSection section(&edit());
            section.notifyScene = true;
            section.sceneId = sceneId;
            edit().setCurrentScene(section, sceneId);
        }

        // Named by a project opened from the File menu's recent projects.
        const std::vector<std::wstring> saved = newInputs({});
        ASSERT_TRUE(edit().saveProject(System::fromUtf8(project.string()), false));
        edit().closeProject();
        freshStart();
        // The newest of the list, numbered 1.
        clickItem(Top::File, L"&1 " + System::fromUtf8(project.string()));
        ASSERT_TRUE(waitUntil([&] { return !objectsOf(scene()).empty(); }));
        EXPECT_EQ(errorsAfterTheFrames(), std::vector<std::string>{});
        EXPECT_EQ(newInputs({}), saved);

        // A sound that cannot be read is logged, and told; nothing is placed.
        writeFile(folder / "broken.wav", "not a sound");
        freshStart();
        const std::set<const Edit::Object*> before = objectsOf(scene());
        dropFile(timelineCanvas, rowPoint(0, frame), folder / "broken.wav");
        const std::vector<std::string> errors = errorsAfterTheFrames();
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& line) {
            return line.find("[ERROR]") != std::string::npos && line.find("broken.wav") != std::string::npos;
        })) << ::testing::PrintToString(errors);
        EXPECT_EQ(newInputs(before), std::vector<std::wstring>{});
    });
}

} // namespace
