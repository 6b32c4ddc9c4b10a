// A window a plug-in hands over, shown as a docked panel of the real window
// system on the offscreen platform: made a hidden child of the main window,
// shown at the panel's rectangle once the panel is painted while shown,
// hidden with the panel, never floated, and let go (not destroyed) when the
// panel goes.
#include "window/WindowTestServices.h"

#include "component/PluginWindowClient.h"
#include "setting/StyleValue.h"
#include "plugin/CommonPluginService.h"
#include "plugin/PluginHostFixture.h"
#include "support/ErrorText.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using ::Test::WindowSystem;

// Where the plug-in's window belongs: the panel below its title header.
QRect rectOf(const Component::PluginWindowClient& panel)
{
    const Window::Rect& r = panel.windowRect();
    return {r.x, r.y, r.width, r.height};
}

TEST(PluginWindowClient, PluginWindowBecomesAChildShownAndHiddenWithItsPanel)
{
    WindowSystem system(800, 500);
    // The plug-in's own window: a popup of its own, as plug-ins make them.
    auto* window = new QWidget(nullptr, Qt::Popup);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Qt::darkCyan);
    window->setPalette(palette);
    window->resize(60, 40);
    const WId id = window->winId();
    {
        Component::PluginWindowClient panel(L"Plugin panel", uintptr_t(id));
        EXPECT_EQ(panel.title, L"Plugin panel");
        EXPECT_EQ(panel.kind, Window::KindFixed);
        EXPECT_EQ(window->parentWidget(), system.canvas());
        EXPECT_FALSE(window->isWindow());
        EXPECT_FALSE(window->isVisible());

        // Hidden by default: painting shows nothing.
        system.service().updateLayout();
        system.canvas()->repaint();
        EXPECT_FALSE(panel.isWindowShown());
        EXPECT_FALSE(window->isVisible());

        // Shown at the next paint, at the panel's rectangle.
        panel.setVisible(true);
        system.service().updateLayout();
        system.canvas()->repaint();
        ASSERT_TRUE(panel.isWindowShown());
        EXPECT_TRUE(window->isVisible());
        EXPECT_GT(panel.clientRect.width, 0);
        EXPECT_EQ(window->geometry(), rectOf(panel));
        EXPECT_EQ(rectOf(panel).left(), panel.clientRect.x);
        EXPECT_EQ(rectOf(panel).top(), panel.clientRect.y + Setting::Style::titleHeaderHeight + 2);
        EXPECT_EQ(rectOf(panel).bottom(), panel.clientRect.y + panel.clientRect.height - 1);
        ::Test::saveScreenshot(system.service().mainFrame()->grab().toImage(), "plugin-window-client");

        // It follows the panel's size.
        system.service().mainFrame()->resize(700, 450);
        QApplication::processEvents();
        system.service().updateLayout();
        EXPECT_EQ(window->geometry(), rectOf(panel));

        panel.setVisible(false);
        EXPECT_FALSE(panel.isWindowShown());
        EXPECT_FALSE(window->isVisible());
        panel.setVisible(true);
        system.service().updateLayout();
        system.canvas()->repaint();
        EXPECT_TRUE(window->isVisible());

        const std::string error = ::Test::errorText([&] { panel.recreateClient(); });
        EXPECT_NE(error.find("not support floating window"), std::string::npos) << error;
    }
    // The window is the plug-in's: let go, hidden, still alive.
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_FALSE(window->isVisible());
    delete window;
}

TEST(PluginWindowClient, PlacementIsKeptInTheWindowsSection)
{
    WindowSystem system(800, 500);
    auto* window = new QWidget();
    {
        Component::PluginWindowClient panel(L"Kept", uintptr_t(window->winId()));
        panel.setVisible(true);
        panel.setArea(Window::AreaLeft);
    }
    auto& file = System::GlobalSetting::get();
    EXPECT_EQ(file.getOrCreateValue("Window.Kept", "area").text, "0");
    EXPECT_EQ(file.getOrCreateValue("Window.Kept", "hide").text, "0");
    delete window;
}

} // namespace

namespace {

using PluginTest::PluginHost;

// A general plug-in built from the plug-in interface headers alone hands
// its window over while it registers; start-up's panel factory docks it.
class PluginWindows : public PluginHost {
protected:
    WindowSystem system{800, 500};
};

TEST_F(PluginWindows, GeneralPluginsWindowBecomesAPanelUntilShutdown)
{
    const auto path = place("testgeneral.plx2", PluginTest::expanded(L"%Plugin%"), "testgeneral.plx2");
    auto* window = new QWidget(nullptr, Qt::Popup);
    // Loaded ahead to tell the plug-in which window to hand over; the
    // service's load then finds it loaded.
    std::string error;
    void* library = Platform::Dll::loadLibrary(PluginTest::wide(path), error);
    ASSERT_NE(library, nullptr) << error;
    auto setWindow = reinterpret_cast<void (*)(PLOMER2_WINDOW)>(Platform::Dll::getProcAddress(library, "TestSetWindow"));
    ASSERT_NE(setWindow, nullptr);
    setWindow(PLOMER2_WINDOW(window->winId()));

    Plugin::CommonPluginService::setWindowClientFactory([](const std::wstring& name, PLOMER2_WINDOW handle) {
        return std::static_pointer_cast<void>(std::make_shared<Component::PluginWindowClient>(name, handle));
    });
    {
        System::Singleton<Plugin::CommonPluginService> general;
        ASSERT_EQ(general.instance()->windowClients().size(), 1u);
        EXPECT_EQ(general.instance()->windowClients()[0].name, L"Test window");
        auto found = system.service().registry.find(L"Test window");
        ASSERT_NE(found, system.service().registry.end());
        EXPECT_EQ(window->parentWidget(), system.canvas());
        found->second.client->setVisible(true);
        system.service().updateLayout();
        system.canvas()->repaint();
        EXPECT_TRUE(window->isVisible());
    }
    // The panel went with the service; the window is let go.
    EXPECT_EQ(system.service().registry.at(L"Test window").client, nullptr);
    EXPECT_EQ(window->parentWidget(), nullptr);
    Plugin::CommonPluginService::setWindowClientFactory(nullptr);
    Platform::Dll::freeLibrary(library, error);
    delete window;
}

} // namespace
