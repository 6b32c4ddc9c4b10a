// The whole editor as a new user works with it, in one process with the real
// services on the offscreen platform: the program starts on a fresh data
// folder, a project is made with the scene dialog, a movie, a picture and a
// sound are dropped on the timeline, a blur and a text object are made from
// the timeline's object menu, parameters are typed into the object settings
// window and a border filter is added there, a second is played on the
// session's own playback time, the edits are undone and redone, the project
// is saved, closed and opened again, the scene is exported to an AVI file
// that is read back, and after a crash the next start offers the recovered
// project.
#include "component/EditComponent.h"
#include "component/EditLayerObjectControl.h"
#include "component/EffectItemControls.h"
#include "component/EffectItemNumberControl.h"
#include "component/EffectSetting.h"
#include "component/LogComponent.h"
#include "component/PlayerNavigateControl.h"
#include "component/PreviewControl.h"
#include "component/PreviewEditComponent.h"
#include "component/SettingComponent.h"
#include "component/SettingHeader.h"
#include "control/EditControl.h"
#include "dialog/MessageBox.h"
#include "edit/ApplicationState.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/builtin/BokashiFilter.h"
#include "effect/builtin/GroupControl.h"
#include "effect/builtin/MovieLoad.h"
#include "effect/builtin/TextInput.h"
#include "event/EventService.h"
#include "support/EditorSettled.h"
#include "support/ProgramRun.h"
#include "support/WidgetDriver.h"
#include "media/ImageBuffer.h"
#include "media/PreviewImage.h"
#include "media/RenderBuffer.h"
#include "platform/draw2d/Bitmap.h"
#include "plugin/AviFileReader.h"
#include "plugin/OutputService.h"
#include "render/RenderService.h"
#include "render/RenderTaskType.h"
#include "system/FileName.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "undo/UndoService.h"
#include "window/WindowCanvas.h"
#include "window/WindowFloating.h"
#include "window/WindowService.h"

#include "plugin/RiffWriter.h"
#include "support/MenuBarDriver.h"
#include "support/TempDir.h"
#include "support/WidgetDriver.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The scene typed into the new-project dialog.
constexpr int SceneWidth = 160;
constexpr int SceneHeight = 90;
constexpr int VideoRate = 30;
constexpr int AudioRate = 44100;
// The dropped movie: one second of frames, smaller than the scene.
constexpr int MovieWidth = 32;
constexpr int MovieHeight = 18;
constexpr int MovieFrames = VideoRate;
// The blur's range typed into the settings window, and the text typed.
constexpr int TypedRange = 12;
const char* const TypedText = "Hello";
// The frame of the export compared with the preview's render.
constexpr int ComparedFrame = 10;
// The layers the blur and the text objects are made on, at the first frame.
constexpr int BlurLayer = 3;
constexpr int TextLayer = 4;
// The filter added to the text object from the settings window.
const wchar_t* const TextBorder = L"縁取り";
// The largest difference of a channel between the preview's 8-bit frame
// and the exported RGB frame (both are the same render, rounded once).
constexpr int PixelTolerance = 2;

// The playback time of the session: the player reads it instead of the
// machine's clock. It moves a frame when the test steps it (once the frame
// of the present time is on screen), and by a nanosecond on every reading
// as a monotonic counter does, so a loaded machine slows the session down
// but never makes its frames late.
std::atomic<int64_t> playbackNanoseconds{0};
int64_t playbackTime()
{
    return playbackNanoseconds.fetch_add(1, std::memory_order_relaxed);
}
// One frame of that time, rounded up so that a step lands on or after the
// next frame's time.
constexpr int64_t FrameNanoseconds = (1000000000 + VideoRate - 1) / VideoRate;

// What the process's two starts do: the first is the user's whole session
// ending in a crash, the second the start after it.
enum class Phase { Session, NextStart, Done };
Phase phase = Phase::Session;

struct Paths {
    fs::path movie, picture, sound, project, exported;
};

// The event loop turns until the condition holds; the time limit only ends
// a hung run, it never decides an outcome that holds in time.
bool runUntil(const std::function<bool()>& condition)
{
    return ::Test::waitUntil(condition);
}

QPoint centreOf(const Window::Rect& r)
{
    return QPoint(r.x + r.width / 2, r.y + r.height / 2);
}

// The canvas a panel draws on: the main window's, or its own window's when
// it floats.
Window::WindowCanvas* canvasOf(const Window::WindowClient& panel)
{
    Window::RenderTargetWindow* host = panel.hostTarget();
    return host ? host->window : nullptr;
}

// Answers the next file dialog with a path, typed into its name field.
void answerFileDialog(const fs::path& path, bool* opened)
{
    ::Test::whenModalOpens([path, opened](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        auto* name = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
        if (!name) {
            ADD_FAILURE() << "no file dialog";
            if (auto* other = qobject_cast<QDialog*>(window))
                other->reject();
            return;
        }
        *opened = true;
        name->setText(QString::fromStdString(path.string()));
        QTest::keyClick(name, Qt::Key_Return);
    });
}

void retype(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// The scene dialog: its fields from the top, left to right (width, height,
// frame rate, sound rate, background colour), typed in but the colour,
// then OK.
void answerSceneDialog(bool* opened)
{
    ::Test::whenModalOpens([opened](QWidget* window) {
        QList<QLineEdit*> found = window->findChildren<QLineEdit*>();
        std::vector<QLineEdit*> edits(found.begin(), found.end());
        std::sort(edits.begin(), edits.end(), [](QLineEdit* a, QLineEdit* b) {
            return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
        });
        if (edits.size() != 5u) {
            ADD_FAILURE() << "scene dialog fields: " << edits.size() << " in " << window->metaObject()->className()
                          << " " << window->windowTitle().toStdString() << ": "
                          << (qobject_cast<QMessageBox*>(window) ? qobject_cast<QMessageBox*>(window)->text().toStdString()
                                                                 : std::string());
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->reject();
            return;
        }
        *opened = true;
        const QStringList values{QString::number(SceneWidth), QString::number(SceneHeight),
                                 QString::number(VideoRate), QString::number(AudioRate)};
        for (size_t i = 0; i < size_t(values.size()); ++i)
            retype(edits[i], values[int(i)]);
        ::Test::saveScreenshot(window, "scenario-scene-dialog");
        for (QPushButton* button : window->findChildren<QPushButton*>())
            if (button->text() == "OK")
                QTest::mouseClick(button, Qt::LeftButton);
    });
}

std::string readFile(const fs::path& path)
{
    return ::Test::readFile(path);
}

std::wstring wide(const fs::path& path)
{
    return System::fromUtf8(path.string());
}

// The files a user drops: a one-second uncompressed movie without sound, a
// picture and a one-second stereo sound.
Paths makeMedia(const fs::path& folder)
{
    Paths paths;
    paths.movie = folder / "clip.avi";
    paths.picture = folder / "still.png";
    paths.sound = folder / "tone.wav";
    paths.project = folder / "work.plp2";
    paths.exported = folder / "export.avi";

    RiffTest::AviLayout movie;
    movie.width = MovieWidth;
    movie.height = MovieHeight;
    movie.frames = MovieFrames;
    movie.rate = VideoRate;
    movie.audio = false;
    ::Test::writeFile(paths.movie, RiffTest::makeAvi(movie));

    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(QColor(230, 40, 20));
    picture.save(QString::fromStdString(paths.picture.string()));

    RiffTest::WavLayout sound;
    sound.sampleRate = AudioRate;
    sound.data = RiffTest::pcm16(0, AudioRate, 2);
    ::Test::writeFile(paths.sound, RiffTest::makeWav(sound));
    return paths;
}

// Drops files on the timeline at a point of its object area, as the desktop
// delivers a drag: enter, move, drop.
bool dropOnTimeline(const std::vector<fs::path>& files, QPoint at)
{
    auto* timeline = Component::EditComponent::instance();
    if (!timeline || !timeline->objectArea)
        return false;
    QMimeData data;
    QList<QUrl> urls;
    for (const fs::path& file : files)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    data.setUrls(urls);
    return ::Test::dropDataOn(canvasOf(*timeline), at, data);
}

// The window point of a frame of a layer's row in the timeline's object
// area: the middle of the frame (its left pixel when frames are narrower
// than two pixels), the middle of the row.
QPoint timelinePoint(const Edit::Scene& scene, int layer, int frame)
{
    const Component::EditLayerObjectControl& area = *Component::EditComponent::instance()->objectArea;
    const int left = Component::framePixel(frame, scene.displayFrame, scene.zoom.value);
    const int right = Component::framePixel(frame + 1, scene.displayFrame, scene.zoom.value);
    const int x = left + (right - left) / 2;
    const int y = (layer - scene.displayLayer) * area.rowHeight + area.rowHeight / 2;
    return QPoint(area.controlRect.x + x, area.controlRect.y + y);
}

void closePopups()
{
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

// Clicks the items of an open popup menu along a path of their texts: an
// item holding a submenu opens it, where the rest of the path is clicked.
// The menu holding the last item is grabbed as the screenshot named.
void clickMenuPath(QMenu* menu, std::vector<std::wstring> path, const std::string& screenshot)
{
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->text().toStdWString() == path.front())
            chosen = action;
    if (!chosen || !chosen->isEnabled()) {
        ADD_FAILURE() << "no enabled menu item " << System::toUtf8(path.front());
        closePopups();
        return;
    }
    if (chosen->menu() && path.size() > 1) {
        QPointer<QMenu> submenu = chosen->menu();
        std::vector<std::wstring> rest(path.begin() + 1, path.end());
        ::Test::whenWindowOpens([submenu]() -> QWidget* { return submenu.data(); },
                                [rest, screenshot](QWidget* opened) {
                                    clickMenuPath(static_cast<QMenu*>(opened), rest, screenshot);
                                });
    } else {
        ::Test::saveScreenshot(menu, screenshot);
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
}

// A right click on an empty row of the timeline opens its menu, where the
// entries along the path are clicked.
void chooseFromTimelineMenu(Edit::Scene& scene, int layer, int frame, std::vector<std::wstring> path,
                            const std::string& screenshot)
{
    bool opened = false;
    ::Test::whenPopupOpens([path, screenshot, &opened](QWidget* popup) {
        opened = true;
        if (auto* menu = qobject_cast<QMenu*>(popup))
            clickMenuPath(menu, path, screenshot);
        else
            closePopups();
    });
    QTest::mouseClick(canvasOf(*Component::EditComponent::instance()), Qt::RightButton, {},
                      timelinePoint(scene, layer, frame));
    EXPECT_TRUE(opened);
}

// Makes an object as a user does: a click on the empty timeline at the
// layer and frame lets go of any selection, and the right click there opens
// the object menu, whose items along the path are clicked.
Edit::ObjectPtr makeObjectFromTimeline(Edit::Scene& scene, int layer, int frame, std::vector<std::wstring> path,
                                       const std::string& screenshot)
{
    Window::WindowCanvas* canvas = canvasOf(*Component::EditComponent::instance());
    if (!canvas)
        return nullptr;
    QTest::mouseClick(canvas, Qt::LeftButton, {}, timelinePoint(scene, layer, frame));
    EXPECT_TRUE(scene.selection.empty());
    chooseFromTimelineMenu(scene, layer, frame, std::move(path), screenshot);
    const auto& objects = scene.getLayer(layer).objects;
    return objects.empty() ? nullptr : objects.front();
}

Edit::ObjectPtr objectOn(Edit::Scene& scene, int layer)
{
    const auto& objects = scene.getLayer(layer).objects;
    return objects.empty() ? nullptr : objects.front();
}

template <typename T>
T* effectOf(const Edit::ObjectPtr& object)
{
    if (!object)
        return nullptr;
    for (const auto& effect : object->effects)
        if (auto* found = dynamic_cast<T*>(effect.get()))
            return found;
    return nullptr;
}

template <typename T = Component::EffectItemBaseControl>
T* rowOf(const Effect::EffectItem& item)
{
    auto* panel = Component::SettingComponent::instance();
    if (!panel)
        return nullptr;
    for (auto& block : panel->blocks)
        if (auto* control = block->findItemControl(&item))
            return dynamic_cast<T*>(control);
    return nullptr;
}

// The frames the panels show, as the render service reports them.
struct FrameWatch {
    FrameWatch()
    {
        Event::EventService* events = System::Singleton<Event::EventService>::instance();
        events->addListener<Event::EventList::RenderedFrame>(&listener, [this](Render::RenderTaskType type,
                                                                               int frame) {
            if (type == Render::RenderTaskType::EditPreview)
                previews.push_back(frame);
            else if (type == Render::RenderTaskType::Playback)
                played.push_back(frame);
        });
    }
    Event::EventInstance listener;
    std::vector<int> previews;
    std::vector<int> played;
};

// The 8-bit frame the preview shows, after asking for the frame again.
QImage previewFrame(FrameWatch& watch, int frame)
{
    auto* preview = Component::PreviewEditComponent::instance();
    Edit::EditService* edit = Edit::EditService::instance();
    edit->setCurrentFrame(frame);
    const size_t before = watch.previews.size();
    preview->requestRendering(frame);
    if (!runUntil([&] { return watch.previews.size() > before && watch.previews.back() == frame; }))
        return {};
    if (!preview->view->bitmap)
        return {};
    return preview->view->bitmap->image().convertToFormat(QImage::Format_RGB32);
}

// The exported frame (rows of B, G, R, unused) as a picture.
QImage exportedFrame(const Media::ImageBuffer& image)
{
    QImage out(int(image.width), int(image.height), QImage::Format_RGB32);
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = image.row(y) + x * 4;
            out.setPixel(int(x), int(y), qRgb(p[2], p[1], p[0]));
        }
    return out;
}

int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// A key as the desktop delivers it to the main window: to the widget that
// holds its keyboard, else to the window itself.
void typeKeyToMainWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QWidget* frame = Window::WindowService::instance()->mainFrame();
    QWidget* target = frame->focusWidget() ? frame->focusWidget() : frame;
    QTest::keyClick(target, key, modifiers);
}

// A press, a move past the drag threshold, the move to the goal and the
// release, on one window.
void dragOn(QWidget* canvas, QPoint from, QPoint to)
{
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    const QPoint step = from + QPoint(to.x() >= from.x() ? 6 : -6, 0);
    QTest::mouseEvent(QTest::MouseMove, canvas, Qt::NoButton, {}, step);
    QTest::mouseEvent(QTest::MouseMove, canvas, Qt::NoButton, {}, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
}

// The window point just inside the right edge of an object on the
// timeline, or inside the frame `frame` at the same height.
QPoint rightEdgePoint(const Edit::Scene& scene, const Edit::Object& object, int frameAfter)
{
    const Component::EditLayerObjectControl& area = *Component::EditComponent::instance()->objectArea;
    const int x = Component::framePixel(frameAfter, scene.displayFrame, scene.zoom.value) - 2;
    const int y = (object.layer - scene.displayLayer) * area.rowHeight + area.rowHeight / 2;
    return QPoint(area.controlRect.x + x, area.controlRect.y + y);
}

// The frame rendered now, straight from the render service (not through the
// preview), as the 8-bit copy the preview makes.
QImage freshRender(int frame)
{
    auto* render = System::Singleton<Render::RenderService>::instance();
    auto done = std::make_shared<std::promise<QImage>>();
    std::future<QImage> result = done->get_future();
    render->video.requestRenderingFrame(
        Render::RenderTaskType::OneShot, frame, [done](int32_t, Media::RenderBuffer& target, Anchor::AnchorList*) {
            Media::PreviewImage copy;
            copy.setImage(target);
            const auto& image = copy.image;
            done->set_value(QImage(image.pixels.data(), int(image.width), int(image.height), int(image.pitch),
                                   QImage::Format_RGBX8888)
                                .convertToFormat(QImage::Format_RGB32));
        });
    if (!runUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
        return {};
    return result.get();
}

// The frame as the preview panel shows it on screen: its image rectangle
// cut from the window's picture.
QImage grabbedPreview()
{
    auto* preview = Component::PreviewEditComponent::instance();
    const Component::PreviewControl::ImageRect r = preview->view->getImageRect();
    const Window::Rect& origin = preview->view->imageControl.controlRect;
    const QRect shown(origin.x + int(std::ceil(r.left)), origin.y + int(std::ceil(r.top)),
                      int(std::floor(r.right - r.left)) - 1, int(std::floor(r.bottom - r.top)) - 1);
    return canvasOf(*preview)->grab(shown).toImage().convertToFormat(QImage::Format_RGB32);
}

// Both pictures brought to one coarse grid of averaged cells: the largest
// difference of a channel between two cells. Scaling filters differ in
// detail, never in what a cell holds on average.
int coarseDifference(const QImage& a, const QImage& b)
{
    constexpr int gridWidth = 16;
    constexpr int gridHeight = 9;
    if (a.isNull() || b.isNull())
        return 255;
    const QImage ca = a.scaled(gridWidth, gridHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage cb = b.scaled(gridWidth, gridHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return largestDifference(ca, cb);
}

void screenshot(const std::string& name)
{
    if (Window::WindowService* service = Window::WindowService::instance())
        ::Test::saveScreenshot(service->mainFrame(), name);
}

// ---------------------------------------------------------------------------
// The session, run from inside the program's main loop.

// The log shown and hidden again from the Display menu: the timeline gets
// back exactly the rows it showed, also after the log opened itself on a
// script error.
void showAndHideTheLog()
{
    auto* timeline = Component::EditComponent::instance();
    ASSERT_NE(timeline, nullptr);
    const Window::Rect place = timeline->clientRect;
    const int32_t rows = timeline->visibleLayerCount;
    ASSERT_TRUE(::Test::runMenuBarItem(L"ログ表示"));
    EXPECT_FALSE(Component::LogComponent::instance()->isHidden());
    screenshot("scenario-log-shown");
    ASSERT_TRUE(::Test::runMenuBarItem(L"ログ表示"));
    EXPECT_EQ(timeline->visibleLayerCount, rows);
    EXPECT_TRUE(timeline->clientRect == place);
    Component::LogComponent::instance()->showScriptError(L"[string \"scenario\"]:1: error");
    EXPECT_FALSE(Component::LogComponent::instance()->isHidden());
    ASSERT_TRUE(::Test::runMenuBarItem(L"ログ表示"));
    EXPECT_EQ(timeline->visibleLayerCount, rows);
    EXPECT_TRUE(timeline->clientRect == place);
}

// The text object's row in the settings window: typing, the row's undo key
// and Edit > Undo each leave the row showing the item's text, so that the
// next key goes on from it. The text ends as it began.
void typeAndUndoInTheTextRow(Edit::EditService& edit, Edit::Scene& scene)
{
    const Edit::ObjectPtr textObject = objectOn(scene, TextLayer);
    auto* text = effectOf<Effect::TextInput>(textObject);
    ASSERT_NE(text, nullptr);
    const std::wstring before = text->text.text;
    edit.setFocusObject(textObject);
    QCoreApplication::processEvents();
    QWidget* settingCanvas = canvasOf(*Component::SettingComponent::instance());
    auto* row = rowOf<Component::EffectItemTextControl>(text->text);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(settingCanvas, Qt::LeftButton, {}, centreOf(row->editor->visibleRect));
    QTest::keyClick(settingCanvas, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(settingCanvas, Qt::Key_Return);
    QTest::keyClicks(settingCanvas, "second");
    // The field shows the keys at once; the object takes them once the
    // preview's frame lets go of the project.
    EXPECT_EQ(row->editor->text, before + L"\nsecond");
    ASSERT_TRUE(::Test::waitUntil([&] { return text->text.text == before + L"\nsecond"; }));
    QTest::keyClick(settingCanvas, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(settingCanvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text->text.text, before + L"\nseco");
    EXPECT_EQ(row->editor->text, text->text.text) << "the row kept the text from before the undo";
    screenshot("scenario-text-row-undone");
    // Edit > Undo takes the rest back; the rebuilt row shows it.
    for (int i = 0; i < 5 && text->text.text != before; ++i)
        ASSERT_TRUE(::Test::runMenuBarItem(L"元に戻す"));
    EXPECT_EQ(text->text.text, before);
    QCoreApplication::processEvents();
    row = rowOf<Component::EffectItemTextControl>(text->text);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->editor->text, before);
}

// A group control made on the timeline and its layer range typed into the
// settings window: the zoom typed before keeps its value, and the timeline's
// band ends at the range at once.
void editAGroupControlsRange(Edit::EditService& edit, Edit::Scene& scene)
{
    constexpr int GroupLayer = TextLayer + 1;
    const Edit::ObjectPtr groupObject = makeObjectFromTimeline(
        scene, GroupLayer, 0, {L"メディアオブジェクトを追加", L"オブジェクト制御", L"グループ制御"},
        "scenario-group-object-menu");
    auto* group = effectOf<Effect::GroupControl>(groupObject);
    ASSERT_NE(group, nullptr);
    edit.setFocusObject(groupObject);
    QCoreApplication::processEvents();
    QWidget* settingCanvas = canvasOf(*Component::SettingComponent::instance());
    const auto typeInto = [&](Control::SliderInputControl& slider, const char* typed) {
        QTest::mouseClick(settingCanvas, Qt::LeftButton, {}, centreOf(slider.bar.visibleRect));
        QTest::keyClick(settingCanvas, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(settingCanvas, typed);
        QTest::keyClick(settingCanvas, Qt::Key_Return);
        // The project takes the value once the preview's frame lets go.
        EXPECT_TRUE(::Test::waitUntil([&] { return edit.typedEdits.empty(); }));
    };
    // The layers below the group that its band reaches.
    const auto banded = [&] {
        std::vector<int> layers;
        for (int layer = GroupLayer + 1; layer < GroupLayer + 6; ++layer) {
            bool reached = false;
            scene.forEachControlRange(layer, 0, scene.lastFrame, [&](int, int, bool) { reached = true; });
            if (reached)
                layers.push_back(layer);
        }
        return layers;
    };
    EXPECT_EQ(banded().size(), 5u);
    auto* zoom = rowOf<Component::EffectItemNumberControl>(group->zoom);
    ASSERT_NE(zoom, nullptr);
    typeInto(*zoom->startSlider, "200");
    typeInto(*zoom->startSlider, "150");
    ASSERT_DOUBLE_EQ(group->zoom.getPointValue(0), 150.0);
    auto* range = rowOf<Component::EffectItemIntegerControl>(group->layerRange);
    ASSERT_NE(range, nullptr);
    typeInto(*range->slider, "2");
    ASSERT_EQ(group->layerRange.value, 2);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(group->zoom.getPointValue(0), 150.0);
    // The row found again: the range's change may have rebuilt the panel.
    zoom = rowOf<Component::EffectItemNumberControl>(group->zoom);
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->startSlider->valueText, L"150.000");
    EXPECT_EQ(banded(), (std::vector<int>{GroupLayer + 1, GroupLayer + 2}));
    screenshot("scenario-group-range");
}

struct Session {
    Paths paths;
    std::string savedText;
    std::string reopenedText;
    bool crashed = false;
};

Session* session = nullptr;

void runSession(Session& s)
{
    Window::WindowService* window = Window::WindowService::instance();
    Edit::EditService* edit = Edit::EditService::instance();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(edit, nullptr);
    FrameWatch watch;
    ASSERT_TRUE(::Test::waitUntilEditorSettled());
    // Dialogs show on the offscreen platform, each answered by the test.
    Dialog::setShowBoxesWithoutScreen(true);

    // File > New with the scene dialog.
    bool sceneDialog = false;
    answerSceneDialog(&sceneDialog);
    ASSERT_TRUE(::Test::runMenuBarItem(L"プロジェクトを新規作成"));
    ASSERT_TRUE(sceneDialog);
    Edit::Scene* scene = edit->currentScene().get();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->width, SceneWidth);
    EXPECT_EQ(scene->height, SceneHeight);
    EXPECT_EQ(scene->videoRate, VideoRate);
    EXPECT_EQ(scene->videoScale, 1);
    EXPECT_EQ(scene->audioRate, AudioRate);

    // A window large enough for every row of the settings window.
    ASSERT_TRUE(::Test::resizeMainWindow(1600, 1400));

    // The movie, the picture and the sound dropped at the timeline's left
    // edge: one object each on the layers from the first down.
    auto* timeline = Component::EditComponent::instance();
    ASSERT_NE(timeline, nullptr);
    const Window::Rect area = timeline->objectArea->visibleRect;
    ASSERT_GT(area.width, 0);
    ASSERT_GT(area.height, 0);
    const QPoint dropAt(area.x + 1, area.y + 2);
    ASSERT_TRUE(dropOnTimeline({s.paths.movie, s.paths.picture, s.paths.sound}, dropAt));
    QCoreApplication::processEvents();
    const Edit::ObjectPtr movie = objectOn(*scene, 0);
    const Edit::ObjectPtr picture = objectOn(*scene, 1);
    const Edit::ObjectPtr sound = objectOn(*scene, 2);
    ASSERT_TRUE(movie && picture && sound);
    EXPECT_TRUE(movie->effects.at(0)->isNamed(L"動画ファイル"));
    EXPECT_TRUE(picture->effects.at(0)->isNamed(L"画像ファイル"));
    EXPECT_TRUE(sound->effects.at(0)->isNamed(L"音声ファイル"));
    // The movie object lasts as long as the movie.
    EXPECT_EQ(movie->end - movie->start + 1, MovieFrames);

    // A blur filter object and a text object from the timeline's object
    // menu, opened with a right click on the empty layers below.
    const Edit::ObjectPtr blurObject = makeObjectFromTimeline(
        *scene, BlurLayer, 0, {L"フィルタオブジェクトを追加", L"ぼかし", L"ぼかし"}, "scenario-blur-object-menu");
    const Edit::ObjectPtr textObject = makeObjectFromTimeline(
        *scene, TextLayer, 0, {L"メディアオブジェクトを追加", L"テキスト"}, "scenario-text-object-menu");
    ASSERT_TRUE(blurObject && textObject);
    EXPECT_EQ(blurObject->start, 0);
    EXPECT_EQ(textObject->start, 0);
    auto* blur = effectOf<Effect::BokashiFilter>(blurObject);
    auto* text = effectOf<Effect::TextInput>(textObject);
    ASSERT_NE(blur, nullptr);
    ASSERT_NE(text, nullptr);
    const std::string beforeEdits = [&] {
        const fs::path path = s.paths.project.parent_path() / "before-edits.plp2";
        edit->saveProject(wide(path), true);
        return readFile(path);
    }();

    // The blur's range and the text typed into the object settings window.
    edit->setFocusObject(blurObject);
    QCoreApplication::processEvents();
    auto* settings = Component::SettingComponent::instance();
    ASSERT_NE(settings, nullptr);
    QWidget* settingCanvas = canvasOf(*settings);
    ASSERT_NE(settingCanvas, nullptr);
    auto* range = rowOf<Component::EffectItemNumberControl>(blur->range);
    ASSERT_NE(range, nullptr);
    QTest::mouseClick(settingCanvas, Qt::LeftButton, {}, centreOf(range->startSlider->bar.visibleRect));
    QTest::keyClick(settingCanvas, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(settingCanvas, QString::number(TypedRange));
    QTest::keyClick(settingCanvas, Qt::Key_Return);
    EXPECT_TRUE(::Test::waitUntil([&] { return edit->typedEdits.empty(); }));
    EXPECT_DOUBLE_EQ(blur->range.getPointValue(0), TypedRange);

    edit->setFocusObject(textObject);
    QCoreApplication::processEvents();
    auto* textRow = rowOf<Component::EffectItemTextControl>(text->text);
    ASSERT_NE(textRow, nullptr);
    ASSERT_GT(textRow->editor->visibleRect.height, 0);
    QTest::mouseClick(settingCanvas, Qt::LeftButton, {}, centreOf(textRow->editor->visibleRect));
    QTest::keyClicks(settingCanvas, TypedText);
    EXPECT_EQ(textRow->editor->text, System::fromUtf8(TypedText));
    EXPECT_TRUE(::Test::waitUntil([&] { return text->text.text == System::fromUtf8(TypedText); }));

    // A border around the text: the settings window's add-filter button
    // opens the filter menu, whose item adds the filter at the chain's end.
    const size_t effectsBefore = textObject->effects.size();
    bool filterMenu = false;
    ::Test::whenPopupOpens([&filterMenu](QWidget* popup) {
        filterMenu = true;
        if (auto* menu = qobject_cast<QMenu*>(popup))
            clickMenuPath(menu, {L"装飾", TextBorder}, "scenario-filter-menu");
        else
            closePopups();
    });
    QTest::mouseClick(settingCanvas, Qt::LeftButton, {}, centreOf(settings->header->addFilterButton->visibleRect));
    EXPECT_TRUE(filterMenu);
    ASSERT_EQ(textObject->effects.size(), effectsBefore + 1);
    EXPECT_TRUE(textObject->effects.back()->isNamed(TextBorder));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    screenshot("scenario-edited");

    // Undo every edit back to the objects as dropped and made, then redo
    // them all: Edit > Undo and Edit > Redo.
    const fs::path afterEditsPath = s.paths.project.parent_path() / "after-edits.plp2";
    edit->saveProject(wide(afterEditsPath), true);
    const std::string afterEdits = readFile(afterEditsPath);
    ASSERT_NE(afterEdits, beforeEdits);
    Undo::UndoService* undo = Undo::UndoService::instance();
    ASSERT_NE(undo, nullptr);
    int undone = 0;
    for (std::string now = afterEdits; now != beforeEdits && undone < 10; ++undone) {
        ASSERT_TRUE(::Test::runMenuBarItem(L"元に戻す"));
        edit->saveProject(wide(afterEditsPath), true);
        now = readFile(afterEditsPath);
    }
    edit->saveProject(wide(afterEditsPath), true);
    EXPECT_EQ(readFile(afterEditsPath), beforeEdits);
    for (int i = 0; i < undone; ++i)
        ASSERT_TRUE(::Test::runMenuBarItem(L"やり直し"));
    edit->saveProject(wide(afterEditsPath), true);
    EXPECT_EQ(readFile(afterEditsPath), afterEdits);

    // Play a second with the player bar; the sound goes to the null output
    // of a machine without a sound server, or to the machine's device.
    auto* render = System::Singleton<Render::RenderService>::instance();
    ASSERT_NE(render, nullptr);
    auto* preview = Component::PreviewEditComponent::instance();
    ASSERT_NE(preview, nullptr);
    edit->setCurrentFrame(0);
    render->player.setTimeSource(&playbackTime);
    QWidget* previewCanvas = canvasOf(*preview);
    const QPoint play = centreOf(preview->playerBar->playButton.visibleRect);
    QTest::mouseClick(previewCanvas, Qt::LeftButton, {}, play);
    ASSERT_TRUE(render->player.isPlaying());
    // The time moves a frame whenever the frame of the present time (or the
    // scene's last) has been shown, until a second of frames has been shown
    // or playback ended. Before the first frame the player starts its time
    // itself, once its buffers are full.
    const bool played = runUntil([&] {
        if ((!watch.played.empty() && watch.played.back() >= VideoRate - 1) || !render->player.isPlaying())
            return true;
        const int present = int(std::floor(render->player.clock() * VideoRate));
        if (!watch.played.empty() && watch.played.back() >= std::min(present, scene->lastFrame))
            playbackNanoseconds.fetch_add(FrameNanoseconds, std::memory_order_relaxed);
        return false;
    });
    if (render->player.isPlaying())
        QTest::mouseClick(previewCanvas, Qt::LeftButton, {}, play);
    EXPECT_FALSE(render->player.isPlaying());
    render->player.setTimeSource(nullptr);
    EXPECT_TRUE(played);
    ASSERT_FALSE(watch.played.empty());
    EXPECT_GE(watch.played.back(), VideoRate - 1);
    EXPECT_TRUE(std::is_sorted(watch.played.begin(), watch.played.end()));

    // File > Save (the save dialog for a new project), File > Close, File >
    // Open: the project's text comes back the same.
    bool saveDialog = false;
    answerFileDialog(s.paths.project, &saveDialog);
    ASSERT_TRUE(::Test::runMenuBarItem(L"プロジェクトを保存"));
    EXPECT_TRUE(saveDialog);
    ASSERT_TRUE(fs::exists(s.paths.project));
    s.savedText = readFile(s.paths.project);
    ASSERT_TRUE(::Test::runMenuBarItem(L"プロジェクトを閉じる"));
    ASSERT_TRUE(edit->currentScene());
    EXPECT_TRUE(edit->currentScene()->getLayer(0).objects.empty());
    bool openDialog = false;
    answerFileDialog(s.paths.project, &openDialog);
    ASSERT_TRUE(::Test::runMenuBarItem(L"プロジェクトを開く"));
    EXPECT_TRUE(openDialog);
    const fs::path reopenedPath = s.paths.project.parent_path() / "reopened.plp2";
    edit->saveProject(wide(reopenedPath), true);
    s.reopenedText = readFile(reopenedPath);
    EXPECT_EQ(s.reopenedText, s.savedText);
    scene = edit->currentScene().get();
    ASSERT_NE(scene, nullptr);
    auto* reopenedText = effectOf<Effect::TextInput>(objectOn(*scene, TextLayer));
    ASSERT_NE(reopenedText, nullptr);
    EXPECT_EQ(reopenedText->text.text, System::fromUtf8(TypedText));
    EXPECT_TRUE(objectOn(*scene, TextLayer)->effects.back()->isNamed(TextBorder));

    // File > Export > AVI: the save dialog, then the export on its worker.
    const QImage shown = previewFrame(watch, ComparedFrame);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), QSize(SceneWidth, SceneHeight));
    screenshot("scenario-preview");
    Plugin::OutputService* output = Plugin::OutputService::instance();
    ASSERT_NE(output, nullptr);
    bool exportDialog = false;
    answerFileDialog(s.paths.exported, &exportDialog);
    ASSERT_TRUE(::Test::runMenuBarItem(L"AVIファイル出力"));
    EXPECT_TRUE(exportDialog);
    ASSERT_TRUE(runUntil([&] { return !output->isExporting(); }));
    const int frames = scene->lastFrame + 1;
    Plugin::AviFileReader reader;
    auto input = reader.open(wide(s.paths.exported), 0);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->frameCount, frames);
    EXPECT_EQ(input->width, SceneWidth);
    EXPECT_EQ(input->height, SceneHeight);
    EXPECT_EQ(input->audioSampleCount, int64_t(frames) * AudioRate / VideoRate);
    auto image = input->readVideo(ComparedFrame);
    ASSERT_TRUE(image);
    ASSERT_EQ(int(image->width), SceneWidth);
    ASSERT_EQ(int(image->height), SceneHeight);
    const QImage exported = exportedFrame(*image);
    EXPECT_LE(largestDifference(exported, shown), PixelTolerance);
    // The frame compared is not empty: the blurred picture's red shows at
    // the centre, where the text does not reach.
    const QRgb centre = exported.pixel(SceneWidth / 2, SceneHeight / 2);
    EXPECT_GT(qRed(centre), 128);
    EXPECT_LT(qGreen(centre), 128);
    ::Test::saveScreenshot(exported, "scenario-exported-frame");

    // The movie's file row opens the file dialog as it is pressed; the
    // dialog is cancelled. The next press on the timeline, on the movie's
    // right edge, trims it by a third of a second, and Ctrl+Z typed right
    // after undoes the trim wholly: the object's length and its play range.
    {
        const Edit::ObjectPtr clip = objectOn(*scene, 0);
        ASSERT_TRUE(clip);
        auto* clipInput = effectOf<Effect::MovieLoad>(clip);
        ASSERT_NE(clipInput, nullptr);
        edit->setFocusObject(clip);
        QCoreApplication::processEvents();
        auto* fileRow = rowOf<Component::EffectItemFileControl>(clipInput->file);
        ASSERT_NE(fileRow, nullptr);
        ASSERT_GT(fileRow->label->visibleRect.height, 0);
        bool fileDialog = false;
        ::Test::whenModalOpens([&fileDialog](QWidget* window) {
            fileDialog = true;
            ::Test::saveScreenshot(window, "scenario-file-dialog");
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->reject();
        });
        QTest::mousePress(canvasOf(*Component::SettingComponent::instance()), Qt::LeftButton, {},
                          centreOf(fileRow->label->visibleRect));
        ASSERT_TRUE(runUntil([&] { return fileDialog && !QApplication::activeModalWidget(); }));

        const fs::path trimPath = s.paths.project.parent_path() / "trim.plp2";
        edit->saveProject(wide(trimPath), true);
        const std::string beforeTrim = readFile(trimPath);
        const int end = clip->end;
        constexpr int TrimmedFrames = VideoRate / 3;
        dragOn(canvasOf(*Component::EditComponent::instance()), rightEdgePoint(*scene, *clip, end + 1),
               rightEdgePoint(*scene, *clip, end + 1 - TrimmedFrames));
        EXPECT_EQ(clip->end, end - TrimmedFrames) << "the press after the file dialog did not trim";
        screenshot("scenario-trimmed");
        typeKeyToMainWindow(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(clip->end, end);
        edit->saveProject(wide(trimPath), true);
        EXPECT_EQ(readFile(trimPath), beforeTrim);
    }

    // The timeline floated with one choice of its menu and docked again with
    // one choice of the same menu in its own window.
    {
        chooseFromTimelineMenu(*scene, TextLayer + 2, 0, {L"ウィンドウ配置", L"ウィンドウを分離"},
                               "scenario-float-menu");
        ASSERT_TRUE(runUntil([] { return Component::EditComponent::instance()->isFloating(); }));
        auto* floatingTimeline = Component::EditComponent::instance();
        ASSERT_TRUE(runUntil([&] { return floatingTimeline->floating->window->isVisible(); }));
        ::Test::saveScreenshot(floatingTimeline->floating->window, "scenario-floating-timeline");
        chooseFromTimelineMenu(*scene, TextLayer + 2, 0, {L"ウィンドウ配置", L"ウィンドウを統合"},
                               "scenario-dock-menu");
        ASSERT_TRUE(runUntil([] { return !Component::EditComponent::instance()->isFloating(); }));
        EXPECT_EQ(Component::EditComponent::instance()->hostWindow, window->mainWindow);
        screenshot("scenario-docked-again");
    }

    // The window made smaller: the preview shows the current frame at its
    // new size as a fresh render of it looks. The focus object's handles
    // are not drawn over it.
    {
        edit->setFocusObject(nullptr);
        ASSERT_FALSE(previewFrame(watch, ComparedFrame).isNull());
        ASSERT_TRUE(::Test::resizeMainWindow(1200, 1000));
        const QImage fresh = freshRender(ComparedFrame);
        ASSERT_FALSE(fresh.isNull());
        // The preview repaints at its new size once the loop has turned.
        runUntil([&] { return coarseDifference(grabbedPreview(), fresh) <= PixelTolerance * 8; });
        const QImage shownNow = grabbedPreview();
        ::Test::saveScreenshot(shownNow, "scenario-preview-after-resize");
        EXPECT_LE(coarseDifference(shownNow, fresh), PixelTolerance * 8);
        // Back to the size the settings window's rows were laid out for.
        ASSERT_TRUE(::Test::resizeMainWindow(1600, 1400));
    }

    showAndHideTheLog();
    typeAndUndoInTheTextRow(*edit, *scene);
    editAGroupControlsRange(*edit, *scene);

    // Unsaved work for the crash that follows: one more character typed.
    edit->setFocusObject(objectOn(*scene, TextLayer));
    QCoreApplication::processEvents();
    auto* moreRow = rowOf<Component::EffectItemTextControl>(reopenedText->text);
    ASSERT_NE(moreRow, nullptr);
    QTest::mouseClick(canvasOf(*settings), Qt::LeftButton, {}, centreOf(moreRow->editor->visibleRect));
    QTest::keyClick(canvasOf(*settings), Qt::Key_End);
    QTest::keyClicks(canvasOf(*settings), "!");
    EXPECT_EQ(moreRow->editor->text, System::fromUtf8(TypedText) + L"!");
    EXPECT_TRUE(::Test::waitUntil([&] { return reopenedText->text.text == System::fromUtf8(TypedText) + L"!"; }));
    Dialog::setShowBoxesWithoutScreen(false);
}

void startSession()
{
    QTimer::singleShot(0, qApp, [] {
        runSession(*session);
        // A fault that reaches the main loop: the program's crash path
        // writes the exception backup and the recover file.
        Dialog::setShowBoxesWithoutScreen(false);
        session->crashed = true;
        // On a platform with a screen the fault's box shows: it is closed.
        ::Test::whenModalOpens([](QWidget* window) {
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->accept();
        });
        throw std::runtime_error("simulated crash");
    });
}

// ---------------------------------------------------------------------------
// The start after the crash.

struct NextStart {
    std::wstring question;
    std::vector<std::wstring> exitButtons;
    bool recoverFileGone = false;
    std::string restoredText;
    fs::path restoredPath;
};

NextStart* nextStart = nullptr;

// The editor closed with unsaved work: the save question shows Qt's
// buttons in the interface's language, and "いいえ" ends it without saving.
void closeAnsweringTheExitQuestion(std::vector<std::wstring>& buttons)
{
    Window::WindowService* window = Window::WindowService::instance();
    Edit::EditService* edit = Edit::EditService::instance();
    if (!window || !edit)
        return;
    Edit::EditCommand(*edit).toggleLayerLock();
    Dialog::setShowBoxesWithoutScreen(true);
    ::Test::whenModalOpens([&buttons](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            return;
        }
        ::Test::saveScreenshot(box, "scenario-exit-question");
        QAbstractButton* no = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            buttons.push_back(button->text().remove('&').toStdWString());
            if (button->text().contains(QStringLiteral("いいえ")))
                no = button;
        }
        if (no)
            QTest::mouseClick(no, Qt::LeftButton);
        else
            box->reject();
    });
    window->mainFrame()->close();
    Dialog::setShowBoxesWithoutScreen(false);
}

// Checks the restored project once the main loop runs, then closes.
void finishNextStart()
{
    Dialog::setShowBoxesWithoutScreen(false);
    nextStart->recoverFileGone =
        !fs::exists(fs::path(System::toUtf8(System::FileName::makeExpandedPath(Edit::recoverFilePath))));
    if (Edit::EditService* edit = Edit::EditService::instance()) {
        edit->saveProject(wide(nextStart->restoredPath), true);
        nextStart->restoredText = ::Test::readFile(nextStart->restoredPath);
        // Left without the save question: the work is in the backups.
        edit->closeProject();
    }
    screenshot("scenario-next-start");
    closeAnsweringTheExitQuestion(nextStart->exitButtons);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->close();
}

// Finishes the next start once its start-up has ended: a timer may also
// fire while start-up waits for a frame that reads the project, and the
// windows must not close under it.
void finishNextStartAfterStartUp()
{
    Edit::EditService* edit = Edit::EditService::instance();
    Window::WindowService* windows = Window::WindowService::instance();
    QMainWindow* main = windows ? windows->mainFrame() : nullptr;
    if (edit && (edit->waitingTransactions() > 0 || !main || !main->isVisible())) {
        QTimer::singleShot(1, qApp, finishNextStartAfterStartUp);
        return;
    }
    finishNextStart();
}

// The recovery question comes during start-up, before the main loop: the
// first loop to run is the question's own. It is answered "yes"; without a
// question by the time limit the start is closed as it is.
void startNext()
{
    QTimer::singleShot(0, qApp, [] {
        constexpr int pollMilliseconds = 5;
        constexpr auto limit = std::chrono::milliseconds(::Test::hungWaitMilliseconds);
        const auto began = std::chrono::steady_clock::now();
        auto* timer = new QTimer(qApp);
        timer->setInterval(pollMilliseconds);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, began, limit] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) {
                if (std::chrono::steady_clock::now() - began < limit)
                    return;
                ADD_FAILURE() << "no recovery question at start";
                timer->stop();
                timer->deleteLater();
                QTimer::singleShot(0, qApp, finishNextStart);
                return;
            }
            timer->stop();
            timer->deleteLater();
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                ADD_FAILURE() << "a window other than the recovery question at start";
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                QTimer::singleShot(0, qApp, finishNextStart);
                return;
            }
            nextStart->question = box->text().toStdWString();
            ::Test::saveScreenshot(box, "scenario-recovery-question");
            // Runs in the main loop, after start-up has opened the project.
            QTimer::singleShot(0, qApp, finishNextStartAfterStartUp);
            for (QAbstractButton* button : box->buttons()) {
                const QMessageBox::ButtonRole role = box->buttonRole(button);
                if (role == QMessageBox::YesRole || role == QMessageBox::AcceptRole) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return;
                }
            }
            box->accept();
        });
        timer->start();
    });
}

// Called for every application object made (Qt may call each routine once
// per object): each start is driven once.
void onApplicationCreated()
{
    static Phase driven = Phase::Done;
    if (driven == phase)
        return;
    driven = phase;
    if (phase == Phase::Session)
        startSession();
    else if (phase == Phase::NextStart)
        startNext();
}

} // namespace

TEST(WholeEditor, ANewUsersSessionFromNewProjectToExportAndRecoveryAfterACrash)
{
    ::Test::TempDir folder("plomer2-scenario");
    Session s;
    s.paths = makeMedia(folder.path());
    session = &s;
    qAddPreRoutine(onApplicationCreated);

    // A fresh data folder (the test process's own): no settings, no
    // projects, no recover file of an earlier run.
    const fs::path data = System::toUtf8(System::FileName::makeExpandedPath(L"%AppData%"));
    EXPECT_FALSE(fs::exists(data / "plomer2.ini"));
    EXPECT_FALSE(fs::exists(System::toUtf8(System::FileName::makeExpandedPath(Edit::recoverFilePath))));

    phase = Phase::Session;
    EXPECT_EQ(::Test::runProgram(), 0);
    EXPECT_TRUE(s.crashed);
    EXPECT_FALSE(s.savedText.empty());
    // The crash left the recover file, holding the unsaved work.
    const fs::path recover = System::toUtf8(System::FileName::makeExpandedPath(Edit::recoverFilePath));
    ASSERT_TRUE(fs::exists(recover));
    const std::string recovered = ::Test::readFile(recover);
    EXPECT_NE(recovered, s.savedText);

    // The next start offers it and, accepted, opens it.
    Edit::applicationFlags().crash = false;
    NextStart next;
    next.restoredPath = folder.path() / "restored.plp2";
    nextStart = &next;
    Dialog::setShowBoxesWithoutScreen(true);
    phase = Phase::NextStart;
    // Registered again in case Qt forgot the routines with the first
    // application object; the guard in it drives each start once.
    qAddPreRoutine(onApplicationCreated);
    EXPECT_EQ(::Test::runProgram(), 0);
    phase = Phase::Done;
    Dialog::setShowBoxesWithoutScreen(false);
    EXPECT_NE(next.question.find(L"プロジェクトを復元しますか"), std::wstring::npos);
    EXPECT_TRUE(next.recoverFileGone);
    // The exit question's buttons read はい, いいえ, キャンセル.
    ASSERT_EQ(next.exitButtons.size(), 3u);
    for (const wchar_t* text : {L"はい", L"いいえ", L"キャンセル"})
        EXPECT_TRUE(std::any_of(next.exitButtons.begin(), next.exitButtons.end(),
                                [text](const std::wstring& b) { return b.find(text) != std::wstring::npos; }))
            << QString::fromStdWString(text).toStdString();
    EXPECT_EQ(next.restoredText, recovered);
    session = nullptr;
    nextStart = nullptr;
}
