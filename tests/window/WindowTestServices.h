#pragma once

#include "resource/DrawingTestServices.h"
#include "support/WidgetDriver.h"
#include "system/GlobalSetting.h"
#include "window/WindowCanvas.h"
#include "window/WindowClient.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include <QApplication>
#include <QMainWindow>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Test {

// A panel that fills itself with the background colour and counts its paints.
class TestPanel : public Window::WindowClientRenderTarget {
public:
    using Rebuild = std::function<void(TestPanel*)>;

    TestPanel(const std::wstring& title, std::string section, const Window::WindowClientPlacement& placement,
              int32_t kind, Rebuild rebuild)
        : WindowClientRenderTarget(title, section.c_str(), placement, kind), sectionName(std::move(section)),
          placement(placement), rebuild(std::move(rebuild))
    {
        contextMenu = true;
    }

    void procPaint() override
    {
        if (!canPaint())
            return;
        ClientScope scope(*this);
        fillRectangle(0, 0, static_cast<float>(clientRect.width), static_cast<float>(clientRect.height),
                      (*styleBrushes)[Window::StyleBrush::Background]);
        ++paints;
    }
    void recreateClient() override { rebuild(this); }

    std::string sectionName;
    Window::WindowClientPlacement placement;
    Rebuild rebuild;
    int paints = 0;
};

// The window system as start-up builds it (drawing services, mouse service,
// window service with its main window), plus panels made on request and
// rebuilt in place as the program's panels are.
class WindowSystem {
public:
    explicit WindowSystem(int width = 1000, int height = 700)
    {
        auto& file = System::GlobalSetting::get();
        file.getOrCreateValue("Window", "w").text = std::to_string(width);
        file.getOrCreateValue("Window", "h").text = std::to_string(height);
        file.getOrCreateValue("Window", "zoom").text = "0";
        window = std::make_unique<System::Singleton<Window::WindowService>>();
        service().mainWindow->setFocus();
        QApplication::processEvents();
    }
    ~WindowSystem()
    {
        panels.clear();
        window.reset();
        QApplication::processEvents();
        // The main window asked the application to quit as it went. No main
        // loop runs in a test to take that request, so it would end the
        // next test's nested loops (popups, dialogs, waits) at once.
        clearQuitRequest();
    }

    Window::WindowService& service() { return *Window::WindowService::instance(); }
    Window::WindowCanvas* canvas() { return service().mainWindow; }

    TestPanel* addPanel(const std::wstring& title, const Window::WindowClientPlacement& placement,
                        int32_t kind = Window::KindFloatable)
    {
        const std::string section = "Test." + std::to_string(sections++);
        panels.push_back(std::make_unique<TestPanel>(title, section, placement, kind,
                                                     [this](TestPanel* old) { rebuild(old); }));
        return panels.back().get();
    }
    // The live panel of a title (rebuilding replaces the object).
    TestPanel* panel(const std::wstring& title)
    {
        auto found = service().registry.find(title);
        return found == service().registry.end() ? nullptr : static_cast<TestPanel*>(found->second.client);
    }
    void rebuild(TestPanel* old)
    {
        auto slot = std::find_if(panels.begin(), panels.end(), [old](const auto& p) { return p.get() == old; });
        const std::wstring title = old->title;
        const std::string section = old->sectionName;
        const auto placement = old->placement;
        const int32_t kind = old->kind;
        slot->reset();
        *slot = std::make_unique<TestPanel>(title, section, placement, kind, [this](TestPanel* p) { rebuild(p); });
    }

    DrawingServices drawing;
    Window::WindowMouseService mouse;
    std::unique_ptr<System::Singleton<Window::WindowService>> window;
    std::vector<std::unique_ptr<TestPanel>> panels;
    static inline int sections = 0;
};

} // namespace Test
