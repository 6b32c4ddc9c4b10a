// Every command of the layer header (its click and its menu), the timeline's
// menus and the Edit menu, chosen as a user chooses it, then its undo and
// its redo: the preview's next frame draws what the project now holds (an
// object's pixels there or gone) and the object list lists the objects now
// at the cursor frame, with their names and on/off state, without the
// cursor moving first.
#include "EditorFixture.h"
#include "EditorInput.h"

#include "component/EditLayerHeaderControl.h"
#include "component/ObjectListComponent.h"
#include "component/PreviewEditComponent.h"
#include "edit/EditCommand.h"
#include "edit/UpdateSection.h"
#include "effect/EffectService.h"
#include "effect/builtin/BasicOutput.h"
#include "system/Strings.h"

#include "support/EffectMenuPath.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ::Test;
using Top = Window::WindowMenuManager::TopIndex;

constexpr wchar_t figure[] = L"図形";
constexpr int sceneWidth = 640;
constexpr int sceneHeight = 360;
// Where the objects stand: A on Layer4 to the left, B on Layer1 to the
// right, C (off the cursor frame, the clipboard's source) in the middle.
constexpr int layerA = 3;
constexpr int layerB = 0;
constexpr int layerC = 7;
constexpr int freeLayer = 1;
constexpr int offsetX = 200;
constexpr int cursorFrame = 95;
// A frame on A's bar away from its ends, where a click hits A.
constexpr int onA = 70;

struct Objects {
    Edit::ObjectPtr a, b, c;
};
Objects objects;

Edit::ObjectPtr addFigure(Edit::UpdateSection& edit, const wchar_t* name, int layer, int start, int end, int x)
{
    Edit::ObjectPtr object = edit.scene->createObjectWithEffect(figure, layer, start, end);
    object->name = name;
    dynamic_cast<Effect::BasicOutput&>(*object->effects.at(1)).x.setValueAt(x, 0);
    return object;
}

// A new project holding A (frames 10 to 99), B (0 to 99) and C (200 to
// 299), the cursor at frame 95, nothing selected, nothing to undo.
void freshProject()
{
    edit().closeProject();
    {
        Edit::UpdateSection section(&edit());
        section.updateLayer = section.notifyObject = section.notifyScene = true;
        Edit::SceneDialogValues format{L"", sceneWidth, sceneHeight, 30, 1, 44100, {0, 0, 0, 1}};
        section.scene->applyFormat(format);
        objects.a = addFigure(section, L"A", layerA, 10, 99, -offsetX);
        objects.b = addFigure(section, L"B", layerB, 0, 99, offsetX);
        objects.c = addFigure(section, L"C", layerC, 200, 299, 0);
    }
    edit().setCurrentFrame(cursorFrame);
    edit().setCurrentLayer(0);
}

// The preview's frame once every frame asked for is drawn: the probes
// whose object shows, "A" left, "M" in the middle, "B" right.
std::string previewShows()
{
    EXPECT_TRUE(waitUntil(renderRunOut));
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    Component::PreviewRecord& record = *Component::PreviewEditComponent::instance()->record;
    std::lock_guard lock(record.image.mutex);
    const Media::ImageBuffer& image = record.image.image;
    if (image.width != uint32_t(sceneWidth) || image.height != uint32_t(sceneHeight))
        return "(a frame of another size)";
    auto lit = [&](int x) {
        const uint8_t* pixel = image.pixels.data() + size_t(sceneHeight / 2) * image.pitch + size_t(x) * 4;
        return pixel[0] > 128 && pixel[1] > 128 && pixel[2] > 128;
    };
    std::string shown;
    const int centre = sceneWidth / 2;
    for (const auto& [probe, x] : std::vector<std::pair<char, int>>{
             {'A', centre - offsetX}, {'M', centre}, {'B', centre + offsetX}})
        if (lit(x))
            shown += probe;
    return shown;
}

// The object list's rows: names in row order, "-" after one switched off.
std::string listShows()
{
    std::string shown;
    for (const auto& row : Component::ObjectListComponent::instance()->rows) {
        if (!shown.empty())
            shown += ",";
        shown += row->object->name.empty() ? "new" : System::toUtf8(row->object->name);
        if (!row->enableButton->checked)
            shown += "-";
    }
    return shown;
}

// Chooses the item of the popup that opens next by the texts of its path,
// sub-menus first.
void choose(std::vector<std::wstring> path)
{
    whenPopupOpens([path](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            // An item and a sub-menu may share a text: the path says which.
            if (plainText(action).toStdWString() != path.front() || (path.size() > 1 && !action->menu()))
                continue;
            if (!action->isEnabled()) {
                ADD_FAILURE() << "greyed menu item " << System::toUtf8(path.front());
                QTest::keyClick(popup, Qt::Key_Escape);
                return;
            }
            menu->setActiveAction(action);
            if (action->menu() && path.size() > 1) {
                choose(std::vector<std::wstring>(path.begin() + 1, path.end()));
                QTest::keyClick(popup, Qt::Key_Right);
            } else {
                QTest::keyClick(popup, Qt::Key_Return);
            }
            return;
        }
        ADD_FAILURE() << "no menu item " << System::toUtf8(path.front());
        QTest::keyClick(popup, Qt::Key_Escape);
    });
}

QPoint headerPoint(int layer)
{
    const Component::EditLayerHeaderControl& header = *timeline().header;
    return QPoint(header.controlRect.x + header.controlRect.width / 2,
                  header.controlRect.y + (layer - scene().displayLayer) * header.rowHeight + header.rowHeight / 2);
}

// A click on the main window. The window counts a second press of a button
// at the very same point soon after as a double click: each click here
// stands a pixel lower or higher than the one before, inside its row.
void clickAt(Qt::MouseButton button, QPoint point, Qt::KeyboardModifiers keys = {})
{
    static int nudge = 0;
    QTest::mouseClick(mainCanvas(), button, keys, point + QPoint(0, nudge++ % 2));
}

void headerMenu(int layer, std::vector<std::wstring> path)
{
    choose(std::move(path));
    clickAt(Qt::RightButton, headerPoint(layer));
}

// With Ctrl held the click keeps the selection it meets.
void timelineMenu(int layer, int frame, std::vector<std::wstring> path, Qt::KeyboardModifiers keys = {})
{
    choose(std::move(path));
    clickAt(Qt::RightButton, rowPoint(layer, frame), keys);
}

// The next dialog gets the text in its field (the n-th, counted from 0)
// and is confirmed.
void answerDialog(const QString& text, int field = 0)
{
    whenModalOpens([text, field](QWidget* dialog) {
        const QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
        ASSERT_GT(fields.size(), field);
        QLineEdit* line = fields[field];
        QTest::mouseClick(line, Qt::LeftButton);
        line->selectAll();
        QTest::keyClicks(line, text);
        if (auto* ok = dialog->findChild<QPushButton*>("OK"))
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            QTest::keyClick(line, Qt::Key_Return);
    });
}

// A and the other objects as the targets of the Edit menu: A clicked.
void clickA()
{
    clickAt(Qt::LeftButton, rowPoint(layerA, onA));
}

void select(std::initializer_list<Edit::ObjectPtr> chosen)
{
    for (const Edit::ObjectPtr& object : chosen)
        edit().addSelectObject(object, true);
}

void copyC()
{
    select({objects.c});
    Edit::EditCommand(edit()).copyObject();
    edit().clearSelectObject(true);
}

void frameRange(int start, int end)
{
    timeline().setFrameSelection(start, end);
}

struct CommandCase {
    const char* what;
    // What the command needs first (a clipboard, a selection, a range).
    std::function<void()> setup;
    // The command, through the menus.
    std::function<void()> run;
    std::string preview;
    std::string list;
    // The command makes one undo step.
    bool undoable = true;
    // Where the command leaves the cursor: closing a cut range before it
    // pulls it back to the range's start.
    int cursor = cursorFrame;
};

const std::string startPreview = "AB";
const std::string startList = "B,A";

std::vector<CommandCase> everyCommand()
{
    const auto none = [] {};
    const auto layerMenu = [](std::vector<std::wstring> path) {
        return [path] { headerMenu(layerA, path); };
    };
    const auto objectMenu = [](std::vector<std::wstring> path, int frame = onA) {
        return [path, frame] { timelineMenu(layerA, frame, path); };
    };
    const auto emptyMenu = [](std::vector<std::wstring> path, int frame = 90) {
        return [path, frame] { timelineMenu(freeLayer, frame, path); };
    };
    const auto editMenu = [](const wchar_t* item) { return [item] { clickItem(Top::Edit, item); }; };
    const auto withDialog = [](QString text, std::function<void()> run, int field = 0) {
        return [text, run, field] {
            answerDialog(text, field);
            run();
        };
    };
    const auto sectionAt = [](int frame) {
        return [frame] { Edit::EditCommand(edit()).createSection(objects.a, frame); };
    };
    const auto grouped = [] {
        select({objects.a, objects.b});
        Edit::EditCommand(edit()).setGroup();
        edit().clearSelectObject(true);
    };
    const auto aOnly = [] { clickA(); };
    // The frame-length dialog's second field counts frames.
    constexpr int framesField = 1;
    return {
        // The layer header on Layer4: a plain click shows or hides it.
        {"header: click", none, [] { clickAt(Qt::LeftButton, headerPoint(layerA)); }, "B", "B,A"},
        // Its menu.
        {"header: lock the layer", none, layerMenu({L"レイヤーのロック"}), "AB", "B,A"},
        {"header: hide the layer", none, layerMenu({L"レイヤーの表示"}), "B", "B,A"},
        {"header: settings of the layer", none, layerMenu({L"レイヤーを設定"}), "AB", "B,A", false},
        {"header: rename the layer", none, withDialog("Named", layerMenu({L"レイヤー名を変更"})), "AB", "B,A"},
        {"header: hide the other layers", none, layerMenu({L"他のレイヤーを表示/非表示"}), "A", "B,A"},
        {"header: insert a layer", none, layerMenu({L"レイヤーを挿入"}), "AB", "B,A"},
        {"header: delete the layer", none, layerMenu({L"レイヤーを削除"}), "B", "B"},
        {"header: the row height it has", none,
         [] {
             for (const Component::LayerHeightEntry& entry : timeline().layerHeightMenu)
                 if (entry.height == timeline().layerHeight)
                     headerMenu(layerA, {L"レイヤーの表示", entry.name});
         },
         "AB", "B,A", false},
        // The timeline's menu on A.
        {"object: cut", none, objectMenu({L"切り取り"}), "B", "B"},
        {"object: copy", none, objectMenu({L"コピー"}), "AB", "B,A", false},
        // With A selected, the menu of empty space is the object menu too.
        {"object: paste C", [] { copyC(); clickA(); }, emptyMenu({L"貼り付け"}), "AMB", "B,new,A"},
        {"object: delete", none, objectMenu({L"削除"}), "B", "B"},
        // Copies and the pieces of a split hold no name.
        {"object: duplicate", none, objectMenu({L"複製"}), "AB", "B,A,new"},
        {"object: split", none, objectMenu({L"分割"}), "AB", "B,new"},
        {"object: close the gap on the left", none, objectMenu({L"左側に詰める"}), "B", "B"},
        {"object: cut and close the gap", none, objectMenu({L"切り取りして詰める"}), "B", "B"},
        {"object: trim to the frame range", [] { frameRange(20, 60); }, objectMenu({L"切り出し"}), "B", "B"},
        {"object: change the length", none, withDialog("10", objectMenu({L"長さを変更"}), framesField), "B", "B"},
        {"object: rename", none, withDialog("Renamed", objectMenu({L"オブジェクト名を変更"})), "AB", "B,Renamed"},
        {"object: add a section point", none, objectMenu({L"中間点を追加"}), "AB", "B,A"},
        {"object: remove a section point", sectionAt(onA), objectMenu({L"中間点を削除"}), "AB", "B,A"},
        {"object: group", [] { select({objects.a, objects.b}); },
         [] { timelineMenu(layerA, onA, {L"グループ化"}, Qt::ControlModifier); }, "AB", "B,A"},
        {"object: ungroup", grouped, objectMenu({L"グループ解除"}), "AB", "B,A"},
        // The timeline's menu on empty space.
        {"empty: add a figure", none, emptyMenu(effectMenuPath(L"メディアオブジェクトを追加", figure)), "AMB", "B,new,A"},
        {"empty: add a filter object", none, emptyMenu(effectMenuPath(L"フィルタオブジェクトを追加", L"ぼかし")), "AB",
         "B,new,A"},
        {"empty: add a filter effect", none, emptyMenu(effectMenuPath(L"フィルタ効果を追加", L"ぼかし")), "AB", "B,new,A"},
        {"empty: paste C", copyC, emptyMenu({L"貼り付け"}), "AMB", "B,new,A"},
        {"empty: insert empty frames", none, withDialog("90", emptyMenu({L"空のフレームを挿入"}, 5), framesField),
         "B", "B"},
        {"empty: cut the frame range", [] { frameRange(90, 99); }, emptyMenu({L"選択範囲を切り取り"}, 150), "", ""},
        {"empty: cut the frame range and close it", [] { frameRange(90, 99); },
         emptyMenu({L"選択範囲を切り取りして詰める"}, 150), "", "", true, 90},
        // The Edit menu on A.
        {"edit: cut", aOnly, editMenu(L"オブジェクトを切り取り"), "B", "B"},
        {"edit: copy", aOnly, editMenu(L"オブジェクトをコピー"), "AB", "B,A", false},
        {"edit: paste C", [] { copyC(); edit().setCurrentLayer(freeLayer); }, editMenu(L"オブジェクトを貼り付け"),
         "AMB", "B,new,A"},
        {"edit: delete", aOnly, editMenu(L"オブジェクトを削除"), "B", "B"},
        {"edit: duplicate", aOnly, editMenu(L"オブジェクトを複製"), "AB", "B,A,new"},
        {"edit: split", aOnly, editMenu(L"オブジェクトを分割"), "AB", "B,new"},
        {"edit: close the gap on the left", aOnly, editMenu(L"オブジェクトを左側に詰める"), "B", "B"},
        {"edit: cut and close the gap", aOnly, editMenu(L"オブジェクトを切り取りして詰める"), "B", "B"},
        {"edit: trim to the frame range", [] { clickA(); frameRange(20, 60); }, editMenu(L"オブジェクトを切り出し"),
         "B", "B"},
        {"edit: change the length", aOnly, withDialog("10", editMenu(L"オブジェクトの長さを変更"), framesField), "B",
         "B"},
        {"edit: rename", aOnly, withDialog("Renamed", editMenu(L"オブジェクト名を変更")), "AB", "B,Renamed"},
        {"edit: cut the frame range", [] { frameRange(90, 99); }, editMenu(L"選択範囲を切り取り"), "", ""},
        {"edit: cut the frame range and close it", [] { frameRange(90, 99); },
         editMenu(L"選択範囲を切り取りして詰める"), "", "", true, 90},
        {"edit: add a section point", aOnly, editMenu(L"オブジェクトの中間点を追加"), "AB", "B,A"},
        {"edit: remove a section point", [sectionAt] { sectionAt(cursorFrame)(); clickA(); },
         editMenu(L"オブジェクトの中間点を削除"), "AB", "B,A"},
        {"edit: group", [] { select({objects.a, objects.b}); }, editMenu(L"オブジェクトのグループ化"), "AB", "B,A"},
        {"edit: ungroup", [grouped] { grouped(); clickA(); }, editMenu(L"オブジェクトのグループ解除"), "AB", "B,A"},
        {"edit: switch the object off", aOnly, editMenu(L"オブジェクトの表示・非表示"), "B", "B,A-"},
        {"edit: clear the cache", none, editMenu(L"キャッシュを破棄"), "AB", "B,A", false},
    };
}

TEST(CommandRefresh, PreviewAndObjectListShowEveryCommandAndItsUndoAtOnce)
{
    runEditor([] {
        for (const CommandCase& c : everyCommand()) {
            SCOPED_TRACE(c.what);
            freshProject();
            ASSERT_EQ(previewShows(), startPreview);
            ASSERT_EQ(listShows(), startList);
            c.setup();
            const size_t steps = scene().undoSteps.steps.size();
            c.run();
            EXPECT_EQ(cancelWindowWaits(), 0) << "a menu or dialog the command needs did not open";
            const bool stepMade = scene().undoSteps.steps.size() == steps + 1;
            EXPECT_EQ(stepMade, c.undoable) << "undo steps";
            EXPECT_EQ(scene().cursorFrame, c.cursor) << "the cursor";
            EXPECT_EQ(previewShows(), c.preview) << "preview after the command";
            EXPECT_EQ(listShows(), c.list) << "object list after the command";
            if (!c.undoable || !stepMade)
                continue;
            clickItem(Top::Edit, L"元に戻す");
            EXPECT_EQ(previewShows(), startPreview) << "preview after its undo";
            EXPECT_EQ(listShows(), startList) << "object list after its undo";
            clickItem(Top::Edit, L"やり直し");
            EXPECT_EQ(previewShows(), c.preview) << "preview after its redo";
            EXPECT_EQ(listShows(), c.list) << "object list after its redo";
        }
        objects = {};
    });
}

} // namespace
