// Exports chosen from File > ファイル出力 in the running editor: the save
// dialog shows the writer's panel (scene information and settings text, and
// the "設定" button), the button opens the writer's settings over the
// dialog, and the export writes what was chosen there.
#include "EditorFixture.h"
#include "support/WidgetDriver.h"

#include "dialog/OutputPluginPanel.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/builtin/FigureLoad.h"
#include "plugin/OutputService.h"
#include "render/FrameFixture.h"
#include "render/RenderService.h"
#include "system/FileName.h"

#include "support/CommandOutput.h"
#include "support/EnglishWords.h"
#include "support/TempDir.h"

#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Top = Window::WindowMenuManager::TopIndex;
using namespace ::Test;
namespace fs = std::filesystem;

constexpr int SceneWidth = 64;
constexpr int SceneHeight = 48;
// Long enough for a first export render on the software device.
constexpr int ExportTimeout = 120000;

// A small scene with an object over its first frames, so that the export
// renders quickly.
void makeSmallScene()
{
    Edit::UpdateSection section(&edit());
    section.notifyScene = true;
    section.sceneId = section.scene->id;
    section.scene->width = SceneWidth;
    section.scene->height = SceneHeight;
    section.updateLayer = true;
    section.scene->createObjectWithEffect(L"図形", 0, 0, 4);
}

// The frame the still-image writers must save: the cursor's, away from
// the frame selection.
constexpr int StillCursorFrame = 3;

// A scene without background: a blue square on frames 0 and 1 (the frame
// selection) and a smaller orange circle on frames 2 to 4, so that the
// cursor's frame holds clear, edge and opaque pixels of its own.
void makeStillScene()
{
    Edit::UpdateSection section(&edit());
    section.notifyScene = true;
    section.sceneId = section.scene->id;
    Edit::Scene& scene = *section.scene;
    scene.width = SceneWidth;
    scene.height = SceneHeight;
    section.updateLayer = true;
    const auto figure = [](const Edit::ObjectPtr& object) -> Effect::FigureLoad& {
        return dynamic_cast<Effect::FigureLoad&>(*object->effects.at(0));
    };
    Effect::FigureLoad& square = figure(scene.createObjectWithEffect(L"図形", 0, 0, 1));
    square.figure.value = 2; // "四角形"
    square.color.setRGB(0x2040ff);
    Effect::FigureLoad& circle = figure(scene.createObjectWithEffect(L"図形", 0, 2, 4));
    circle.size.setValueAt(36, 0);
    circle.color.setRGB(0xff8020);
    scene.frameSelectionStart = 0;
    scene.frameSelectionEnd = 1;
    scene.cursorFrame = StillCursorFrame;
}

fs::path dataPath(const wchar_t* path)
{
    return fs::path(QString::fromStdWString(System::FileName::makeExpandedPath(path)).toStdString());
}

// What a save dialog showed of its panel.
struct PanelSeen {
    bool opened = false;
    QString title;
    QString before;     // the label as the dialog opened
    QString buttonText;
    QString after;      // the label once the settings closed
    bool settingsOverDialog = false; // the settings' owner was the save dialog
    uintptr_t dialogWindow = 0;
};

// How a writer shows its settings.
enum class SettingsShown { Dialog, Popup };

// The next save dialog: its panel is read, the settings button pressed
// (`settings` drives the dialog or popup menu that opens, null when nothing
// opens), the label read again, then `name` typed and Enter pressed, or the
// dialog cancelled for an empty name. A dialog without the panel is
// cancelled.
void driveSaveDialog(PanelSeen& seen, const fs::path& name, std::function<void(QWidget*)> settings,
                     SettingsShown shown = SettingsShown::Dialog)
{
    whenModalOpens([&seen, name, settings, shown](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        auto* label = window->findChild<QLabel*>(Dialog::OutputPluginPanel::LabelName);
        auto* button = window->findChild<QPushButton*>(Dialog::OutputPluginPanel::SettingButtonName);
        auto* field = window->findChild<QLineEdit*>("fileNameEdit");
        if (!dialog || !label || !button || !field) {
            ADD_FAILURE() << "no save dialog with the settings panel";
            if (auto* other = qobject_cast<QDialog*>(window))
                other->reject();
            return;
        }
        seen.opened = true;
        seen.title = dialog->windowTitle();
        seen.before = label->text();
        seen.buttonText = button->text();
        seen.dialogWindow = static_cast<uintptr_t>(dialog->winId());
        if (settings && shown == SettingsShown::Popup)
            whenPopupOpens(settings);
        else if (settings) {
            whenModalOpens([&seen, settings, dialog](QWidget* settingsDialog) {
                seen.settingsOverDialog = settingsDialog->parentWidget() == dialog;
                settings(settingsDialog);
            });
        }
        // Returns once the settings closed.
        QTest::mouseClick(button, Qt::LeftButton);
        seen.after = label->text();
        saveScreenshot(dialog, "export-save-dialog");
        if (name.empty()) {
            dialog->reject();
            return;
        }
        field->setText(QString::fromStdString(name.string()));
        QTest::keyClick(field, Qt::Key_Return);
    });
}

// Types into the field after emptying it.
void retype(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// Confirms the dialog with its OK button, or with Enter when it has none.
void pressOk(QWidget* dialog)
{
    if (auto* ok = dialog->findChild<QPushButton*>("OK"))
        QTest::mouseClick(ok, Qt::LeftButton);
    else
        QTest::keyClick(dialog, Qt::Key_Return);
}

// Settings that click the popup menu's item with the text.
std::function<void(QWidget*)> clickPopupItem(const std::wstring& text)
{
    return [text](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        QAction* item = menu ? findItem(menu, text) : nullptr;
        if (!item) {
            ADD_FAILURE() << "no popup item " << QString::fromStdWString(text).toStdString();
            popup->close();
            return;
        }
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    };
}

// Settings of one integer: typed into the dialog's field, then OK.
std::function<void(QWidget*)> typeInteger(const QString& value)
{
    return [value](QWidget* dialog) {
        retype(dialog->findChild<QLineEdit*>(), value);
        pressOk(dialog);
    };
}

// Steps the list's choice down `steps` rows with the keyboard.
void stepDown(QComboBox* list, int steps)
{
    list->setFocus();
    for (int i = 0; i < steps; ++i)
        QTest::keyClick(list, Qt::Key_Down);
}

std::string probeStreams(const fs::path& file)
{
    std::string out;
    EXPECT_TRUE(runCommand("ffprobe -v error -show_entries stream=codec_type,codec_name,codec_tag_string,pix_fmt,"
                           "sample_fmt,width,height,channels -of default=noprint_wrappers=1 '" +
                               file.string() + "'",
                           out));
    return out;
}

TEST(ExportDialog, AviSettingsChosenInTheSaveDialogShapeTheWrittenFile)
{
    ASSERT_TRUE(haveFfmpeg()) << "ffprobe and ffmpeg are needed (tools/install-deps.sh)";
    TempDir folder("export-dialog");
    PanelSeen seen;
    QString videoChosen, audioChosen;
    bool exported = false;
    fs::path settingsFile;
    runEditor([&] {
        makeSmallScene();
        settingsFile = dataPath(L"%AppData%/plomer2.ini");
        // Typed without extension.
        driveSaveDialog(seen, folder / "typed", [&](QWidget* settings) {
            const QList<QComboBox*> lists = settings->findChildren<QComboBox*>();
            if (lists.size() != 2) {
                ADD_FAILURE() << "the AVI settings hold " << lists.size() << " lists";
                qobject_cast<QDialog*>(settings)->reject();
                return;
            }
            // RGB24bit, RGBA32bit, YUY2; PCM16bit, PCM(float)32bit.
            stepDown(lists[0], 2);
            stepDown(lists[1], 1);
            videoChosen = lists[0]->currentText();
            audioChosen = lists[1]->currentText();
            saveScreenshot(settings, "export-avi-settings");
            pressOk(settings);
        });
        clickItem(Top::File, L"AVIファイル出力");
        Plugin::OutputService* output = Plugin::OutputService::instance();
        ASSERT_TRUE(::Test::waitUntil([&] { return bool(!output->isExporting()); }, ExportTimeout));
        exported = true;
    });
    ASSERT_TRUE(seen.opened);
    ASSERT_TRUE(exported);
    EXPECT_EQ(seen.title, "AVIファイル出力");
    EXPECT_EQ(seen.buttonText, "設定");
    // The scene information, then the settings.
    EXPECT_TRUE(seen.before.startsWith("64x48 / ")) << seen.before.toStdString();
    EXPECT_TRUE(seen.before.contains("fps / ")) << seen.before.toStdString();
    EXPECT_TRUE(seen.before.endsWith(QString::fromStdWString(L" / 映像:RGB24bit / 音声:PCM16bit")))
        << seen.before.toStdString();
    EXPECT_EQ(videoChosen, "YUY2");
    EXPECT_EQ(audioChosen, "PCM(float)32bit");
    // The settings opened over the save dialog; afterwards the label shows
    // the new settings alone.
    EXPECT_TRUE(seen.settingsOverDialog);
    EXPECT_EQ(seen.after, QString::fromStdWString(L"映像:YUY2 / 音声:PCM(float)32bit"));

    // The name typed without extension was written with it.
    EXPECT_FALSE(fs::exists(folder / "typed"));
    ASSERT_TRUE(fs::exists(folder / "typed.avi"));
    const std::string streams = probeStreams(folder / "typed.avi");
    for (const char* line : {"codec_type=video", "codec_tag_string=YUY2", "pix_fmt=yuyv422", "width=64", "height=48",
                             "codec_type=audio", "codec_name=pcm_f32le", "sample_fmt=flt", "channels=2"})
        EXPECT_NE(streams.find(std::string(line) + "\n"), std::string::npos) << line << " in\n" << streams;

    // The choice is kept in the writer's section of the settings file.
    const std::string settings = readFile(settingsFile);
    const size_t section = settings.find("[Output.AVIファイル出力]");
    ASSERT_NE(section, std::string::npos) << settings;
    EXPECT_NE(settings.find("VideoType=YUY2", section), std::string::npos) << settings;
    EXPECT_NE(settings.find("AudioType=PCM(float)32bit", section), std::string::npos) << settings;
}

// An 8-bit channel of a rendered (premultiplied) value.
int byteOf(float value)
{
    return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// The still-image writers chosen from File > ファイル出力 save the frame
// under the cursor, not the frame selection, as the render worker draws it.
// A PNG with transparency keeps the alpha: premultiplied again, every
// channel is within one 8-bit step of the rendered frame. A PNG without
// transparency has no alpha and holds the colours over black, likewise
// within one step. The JPEG (quality 90) holds the colours over black
// within what a standard encoder loses at that quality with 2 x 2 colour
// subsampling (ImageMagick: 7 steps in a block's mean and 51 in a pixel, at
// the circle's edge): each 8 x 8 block's mean within 8 steps of the
// rendered block's, every pixel within 56.
TEST(ExportDialog, StillImageWritersSaveTheFrameUnderTheCursorAsRendered)
{
    constexpr int Block = 8;
    struct Case {
        const wchar_t* writer;
        SettingsShown shown;
        std::function<void(QWidget*)> choose;
        const char* file;
        bool alpha;
        double blockMean;
        int pixel;
    };
    // The settings file is the program's for the whole test program: the
    // writers are left with their defaults, transparency and quality 90.
    const std::vector<Case> cases = {
        {L"PNGファイル出力", SettingsShown::Popup, clickPopupItem(L"PNGファイル(透過無し)"), "opaque.png", false, 1,
         1},
        {L"PNGファイル出力", SettingsShown::Popup, clickPopupItem(L"PNGファイル(透過付き)"), "still.png", true, 1, 1},
        {L"JPEGファイル出力", SettingsShown::Dialog, typeInteger("90"), "still.jpg", false, 8, 56},
    };
    TempDir folder("export-still");
    std::vector<PanelSeen> seen(cases.size());
    std::vector<FrameFixture::Pixel> rendered;
    runEditor([&] {
        makeStillScene();
        Plugin::OutputService* output = Plugin::OutputService::instance();
        for (size_t i = 0; i < cases.size(); ++i) {
            driveSaveDialog(seen[i], folder / cases[i].file, cases[i].choose, cases[i].shown);
            clickItem(Top::File, cases[i].writer);
            ASSERT_TRUE(::Test::waitUntil([&] { return bool(!output->isExporting()); }, ExportTimeout));
        }
        auto frame = FrameFixture::renderOneShot(System::Singleton<Render::RenderService>::instance()->video,
                                                 StillCursorFrame);
        ASSERT_TRUE(::Test::waitUntil(
            [&] { return frame.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, ExportTimeout));
        rendered = frame.get();
    });
    ASSERT_EQ(rendered.size(), size_t(SceneWidth * SceneHeight));
    const auto at = [&](int x, int y) { return rendered[size_t(y * SceneWidth + x)]; };
    // The frame has clear corners, a partly covered edge and an opaque
    // orange middle.
    ASSERT_EQ(byteOf(at(0, 0)[3]), 0);
    ASSERT_EQ(byteOf(at(SceneWidth / 2, SceneHeight / 2)[3]), 255);
    ASSERT_GT(byteOf(at(SceneWidth / 2, SceneHeight / 2)[0]), 200);
    ASSERT_TRUE(std::any_of(rendered.begin(), rendered.end(),
                            [](const FrameFixture::Pixel& p) { return byteOf(p[3]) > 0 && byteOf(p[3]) < 255; }));

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_TRUE(seen[i].opened) << c.file;
        const QImage written(QString::fromStdString((folder / c.file).string()));
        ASSERT_FALSE(written.isNull()) << c.file << " was not written or does not decode";
        ASSERT_EQ(written.size(), QSize(SceneWidth, SceneHeight)) << c.file;
        EXPECT_EQ(written.hasAlphaChannel(), c.alpha) << c.file;
        // Premultiplied, as the frame is; without alpha every pixel is opaque
        // and only the colours count.
        const QImage pixels = written.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        const int channels = c.alpha ? 4 : 3;
        int worst = 0;
        QPoint worstAt;
        double blockWorst = 0;
        for (int by = 0; by < SceneHeight; by += Block)
            for (int bx = 0; bx < SceneWidth; bx += Block)
                for (int channel = 0; channel < channels; ++channel) {
                    double sum = 0;
                    for (int y = by; y < by + Block; ++y)
                        for (int x = bx; x < bx + Block; ++x) {
                            const int difference =
                                pixels.constScanLine(y)[x * 4 + channel] - byteOf(at(x, y)[size_t(channel)]);
                            sum += difference;
                            if (std::abs(difference) > worst) {
                                worst = std::abs(difference);
                                worstAt = QPoint(x, y);
                            }
                        }
                    blockWorst = std::max(blockWorst, std::abs(sum) / (Block * Block));
                }
        EXPECT_LE(worst, c.pixel) << c.file << " at " << worstAt.x() << "," << worstAt.y();
        EXPECT_LE(blockWorst, c.blockMean) << c.file;
    }
}

// A scene at 30000/1001 frames per second shows the rate as the rest of
// the editor does.
TEST(ExportDialog, ThePanelWritesTheFrameRateAsTheEditorDoes)
{
    QString label;
    runEditor([&] {
        makeSmallScene();
        {
            Edit::UpdateSection section(&edit());
            section.notifyScene = true;
            section.sceneId = section.scene->id;
            section.scene->videoRate = 30000;
            section.scene->videoScale = 1001;
        }
        whenModalOpens([&](QWidget* window) {
            if (auto* shown = window->findChild<QLabel*>(Dialog::OutputPluginPanel::LabelName))
                label = shown->text();
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->reject();
        });
        clickItem(Top::File, L"AVIファイル出力");
    });
    EXPECT_TRUE(label.startsWith("64x48 / 29.97fps / ")) << label.toStdString();
}

// What each built-in writer's save dialog shows of its own (title, panel
// line, button, file types) is Japanese: no English words beside the
// format names, units and file patterns.
TEST(ExportDialog, TheWritersPanelsAndFileTypesSpeakJapanese)
{
    const wchar_t* writers[] = {L"AVIファイル出力", L"PNGファイル出力", L"JPEGファイル出力", L"連番ファイル出力"};
    std::vector<QStringList> shown;
    runEditor([&] {
        makeSmallScene();
        for (const wchar_t* writer : writers) {
            QStringList& texts = shown.emplace_back();
            whenModalOpens([&texts](QWidget* window) {
                texts << window->windowTitle();
                if (auto* label = window->findChild<QLabel*>(Dialog::OutputPluginPanel::LabelName))
                    texts << label->text();
                if (auto* button = window->findChild<QPushButton*>(Dialog::OutputPluginPanel::SettingButtonName))
                    texts << button->text();
                if (auto* types = window->findChild<QComboBox*>("fileTypeCombo"))
                    for (int i = 0; i < types->count(); ++i)
                        texts << types->itemText(i);
                if (auto* dialog = qobject_cast<QDialog*>(window))
                    dialog->reject();
            });
            clickItem(Top::File, writer);
        }
    });
    ASSERT_EQ(shown.size(), std::size(writers));
    for (size_t i = 0; i < shown.size(); ++i) {
        const QStringList& texts = shown[i];
        // Title, panel line, button and at least one file type.
        ASSERT_GE(texts.size(), 4) << texts.join(" | ").toStdString();
        for (const QString& text : texts)
            EXPECT_TRUE(englishWords(text).isEmpty())
                << text.toStdString() << ": " << englishWords(text).join(",").toStdString();
    }
    // The AVI line names its two settings (whatever an earlier test chose).
    EXPECT_TRUE(shown[0][1].contains(QRegularExpression(QString::fromStdWString(L" / 映像:\\S+ / 音声:\\S+$"))))
        << shown[0][1].toStdString();
}

// An output plug-in in the plug-in folder, trusted without a question;
// removed again when the object goes.
class InstalledPlugin {
public:
    InstalledPlugin(const fs::path& built, const std::string& name) : path_(dataPath(L"%Plugin%") / name)
    {
        fs::create_directories(path_.parent_path());
        fs::copy_file(built, path_, fs::copy_options::overwrite_existing);
        std::ofstream(dataPath(L"%AppData%/module.ini"), std::ios::app) << "\r\n[" << name << "]\r\ntrust=1\r\n";
    }
    ~InstalledPlugin() { fs::remove(path_); }
    InstalledPlugin(const InstalledPlugin&) = delete;
    InstalledPlugin& operator=(const InstalledPlugin&) = delete;

private:
    fs::path path_;
};

// An output plug-in with settings: the button calls its func_config with the
// save dialog's window and the plug-in's module, and its
// func_get_config_text fills the label. One without func_config gets a plain
// save dialog.
TEST(ExportDialog, PluginSettingsAreCalledWithTheDialogWindowAndTheirTextShown)
{
    TempDir folder("export-plugin");
    InstalledPlugin withSettings(TEST_CONFIG_OUTPUT_PLUGIN, "configoutput.plo2");
    InstalledPlugin plain(TEST_OUTPUT_PLUGIN, "testoutput.plo2");

    PanelSeen seen;
    bool exported = false;
    runEditor([&] {
        makeSmallScene();
        driveSaveDialog(seen, folder / "result", nullptr);
        clickItem(Top::File, L"Test Output Config");
        Plugin::OutputService* output = Plugin::OutputService::instance();
        ASSERT_TRUE(::Test::waitUntil([&] { return bool(!output->isExporting()); }, ExportTimeout));
        exported = true;
    });
    bool plainOpened = false, plainHasPanel = true;
    runEditor([&] {
        whenModalOpens([&](QWidget* window) {
            plainOpened = qobject_cast<QFileDialog*>(window) != nullptr;
            plainHasPanel = window->findChild<QWidget*>("FileDialogPanel") != nullptr ||
                            window->findChild<QPushButton*>(Dialog::OutputPluginPanel::SettingButtonName) != nullptr;
            qobject_cast<QDialog*>(window)->reject();
        });
        clickItem(Top::File, L"Test Output");
    });
    EXPECT_TRUE(plainOpened);
    EXPECT_FALSE(plainHasPanel);
    ASSERT_TRUE(seen.opened);
    ASSERT_TRUE(exported);
    EXPECT_EQ(seen.title, "Test Output Config");
    EXPECT_TRUE(seen.before.startsWith("64x48 / ")) << seen.before.toStdString();
    EXPECT_TRUE(seen.before.endsWith(" / calls=0 owner=0 module=0")) << seen.before.toStdString();
    ASSERT_NE(seen.dialogWindow, 0u);
    EXPECT_EQ(seen.after, QString("calls=1 owner=%1 module=1").arg(qulonglong(seen.dialogWindow)));
    // The plug-in wrote the export to the name completed with its filter's
    // extension.
    ASSERT_TRUE(fs::exists(folder / "result.txt"));
    EXPECT_EQ(readFile(folder / "result.txt").rfind("size=64x48 ", 0), 0u);
}

// The image writers' settings, each chosen through the panel of its save
// dialog (which is then cancelled), show in the label at once and are kept
// in the writer's section of the settings file.
TEST(ExportDialog, ImageWritersSettingsChosenInThePanelAreKept)
{
    struct Case {
        const wchar_t* writer;
        SettingsShown shown;
        std::function<void(QWidget*)> choose;
        const char* before;
        const char* after;
        std::vector<std::string> stored;
    };
    const std::vector<Case> cases = {
        {L"PNGファイル出力", SettingsShown::Popup, clickPopupItem(L"PNGファイル(透過無し)"),
         "64x48 / PNGファイル(透過付き)", "PNGファイル(透過無し)", {"transparent=0"}},
        {L"JPEGファイル出力", SettingsShown::Dialog, typeInteger("75"), "64x48 / JPEG品質:90", "JPEG品質:75",
         {"quality=75"}},
        {L"連番ファイル出力", SettingsShown::Dialog,
         [](QWidget* dialog) {
             // "なし" above the preselected "あり", then the quality.
             auto* list = dialog->findChild<QComboBox*>();
             list->setFocus();
             QTest::keyClick(list, Qt::Key_Up);
             retype(dialog->findChild<QLineEdit*>(), "60");
             pressOk(dialog);
         },
         "", "PNG透明色なし / JPEG品質:60", {"transparent=0", "quality=60"}},
    };
    std::vector<PanelSeen> seen(cases.size());
    fs::path settingsFile;
    // One editor run for each writer: the settings file written at the end
    // of one run is read by the next.
    for (size_t i = 0; i < cases.size(); ++i) {
        runEditor([&] {
            makeSmallScene();
            settingsFile = dataPath(L"%AppData%/plomer2.ini");
            driveSaveDialog(seen[i], {}, cases[i].choose, cases[i].shown);
            clickItem(Top::File, cases[i].writer);
        });
    }
    const std::string settings = readFile(settingsFile);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string name = QString::fromStdWString(c.writer).toStdString();
        EXPECT_TRUE(seen[i].opened) << name;
        if (*c.before)
            EXPECT_EQ(seen[i].before, c.before) << name;
        else
            EXPECT_TRUE(seen[i].before.startsWith("64x48 / ")) << name << ": " << seen[i].before.toStdString();
        EXPECT_EQ(seen[i].after, c.after) << name;
        if (c.shown == SettingsShown::Dialog) {
            EXPECT_TRUE(seen[i].settingsOverDialog) << name;
        }
        const size_t section = settings.find("[Output." + name + "]");
        ASSERT_NE(section, std::string::npos) << name << " in\n" << settings;
        const size_t next = settings.find("\n[", section + 1);
        for (const std::string& line : c.stored) {
            const size_t at = settings.find(line, section);
            EXPECT_TRUE(at != std::string::npos && at < next) << name << ": " << line << " in\n" << settings;
        }
    }
}

} // namespace
