// The check marks of the Display menu say what the editor shows: every
// panel ticked is on the screen and every one not ticked is not, and every
// display switch ticked is on where it is drawn, on a fresh profile and
// after a restart with the state the user left.
#include "EditorFixture.h"

#include "component/EditComponent.h"
#include "component/PreviewEditComponent.h"
#include "render/RenderService.h"
#include "support/TempDir.h"
#include "system/FileName.h"
#include "system/Singleton.h"
#include "window/WindowCanvas.h"
#include "window/WindowClient.h"
#include "window/WindowFloating.h"
#include "window/WindowService.h"

#include <QApplication>
#include <QMenu>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ::Test;
using Top = Window::WindowMenuManager::TopIndex;

// The smallest panel a user can see and use, in pixels.
constexpr int visibleExtent = 8;

std::string narrow(const QString& text)
{
    return text.toStdString();
}

// Whether the panel can be seen: shown, with an area of its own inside the
// main window, or in its own window on the screen.
bool onScreen(Window::WindowClient& client)
{
    if (client.isHidden())
        return false;
    if (client.floating)
        return client.floating->window && client.floating->window->isVisible();
    const Window::Rect& r = client.clientRect;
    const QRect main = Window::WindowService::instance()->mainWindow->rect();
    return r.width >= visibleExtent && r.height >= visibleExtent && main.contains(QRect(r.x, r.y, r.width, r.height));
}

// What each display switch turns on, as its owner draws it.
bool switchState(const QString& text)
{
    auto* timeline = Component::EditComponent::instance();
    auto* render = System::Singleton<Render::RenderService>::instance();
    auto* preview = Component::PreviewEditComponent::instance();
    const std::wstring name = text.toStdWString();
    if (name == L"グリッド(BPM)の表示")
        return timeline->tempoGrid != 0;
    if (name == L"音声波形の表示")
        return timeline->displayWaveform != 0;
    if (name == L"グリッド(XY軸)の表示")
        return render->video.gridXY != 0;
    if (name == L"グリッド(カメラ制御)の表示")
        return render->video.cameraGrid != 0;
    if (name == L"編集視点(カメラ制御)表示")
        return render->video.cameraFreeView != 0;
    if (name == L"クリッピングオブジェクトの視覚化")
        return render->video.visibleClippingObject != 0;
    if (name == L"音量レベルメーターの表示")
        return preview->levelMeter->shown && preview->levelMeter->visibleRect.width > 0;
    ADD_FAILURE() << "no state known for " << narrow(text);
    return false;
}

struct Mark {
    QString text;
    bool checked = false;
    bool state = false;
};

// Every checkable item of the open Display menu and its submenus, with the
// state of what it names.
void readMarks(QMenu* menu, std::vector<Mark>& marks)
{
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            readMarks(action->menu(), marks);
            continue;
        }
        if (!action->isCheckable())
            continue;
        const QString text = plainText(action);
        Mark mark{text, action->isChecked(), false};
        Window::WindowClient* client = nullptr;
        for (const auto& [name, reference] : Window::WindowService::instance()->registry)
            if (reference.client && QString::fromStdWString(reference.client->title) == text)
                client = reference.client;
        mark.state = client ? onScreen(*client) : switchState(text);
        marks.push_back(mark);
    }
}

std::vector<Mark> displayMarks()
{
    std::vector<Mark> marks;
    // Layouts waiting in the queue first, as the user sees the editor.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    withOpenMenu(Top::Display, [&](QMenu* menu) { readMarks(menu, marks); });
    return marks;
}

void expectAgreement(const std::vector<Mark>& marks, const char* when)
{
    EXPECT_GE(marks.size(), 18u) << when;
    for (const Mark& mark : marks)
        EXPECT_EQ(mark.checked, mark.state) << when << ": " << narrow(mark.text)
                                            << (mark.checked ? " ticked but not shown" : " shown but not ticked");
}

TEST(DisplayMenu, EveryCheckMarkSaysWhatIsShownOnAFreshProfileAndAfterARestart)
{
    std::filesystem::path settingsFile;
    runEditor([&] { settingsFile = System::FileName::makeExpandedPath(L"%AppData%/plomer2.ini"); });
    std::filesystem::remove(settingsFile);

    std::vector<Mark> fresh, changed, restarted;
    runEditor([&] {
        fresh = displayMarks();
        // Every item chosen once: each panel and switch the other way.
        for (const Mark& mark : fresh)
            clickItem(Top::Display, mark.text.toStdWString());
        changed = displayMarks();
    });
    runEditor([&] { restarted = displayMarks(); });
    // The panels switched stay out of the tests after this one.
    std::filesystem::remove(settingsFile);

    expectAgreement(fresh, "fresh profile");
    expectAgreement(changed, "after choosing each item");
    expectAgreement(restarted, "after a restart");
    ASSERT_EQ(fresh.size(), changed.size());
    for (size_t i = 0; i < fresh.size(); ++i)
        EXPECT_NE(fresh[i].checked, changed[i].checked) << narrow(fresh[i].text);
    ASSERT_EQ(changed.size(), restarted.size());
    for (size_t i = 0; i < changed.size(); ++i)
        EXPECT_EQ(changed[i].checked, restarted[i].checked) << narrow(changed[i].text);
}

} // namespace
