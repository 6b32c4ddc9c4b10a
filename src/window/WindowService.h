#pragma once

#include "sync/WaitObjectList.h"
#include "system/Config.h"
#include "window/RenderTargetWindow.h"
#include "window/WindowFooter.h"
#include "window/WindowMouse.h"
#include "window/WindowProc.h"
#include "window/WindowStatusLink.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QMainWindow;
class QMenuBar;


namespace Window {

class WindowCanvas;
class WindowClient;

// The root of the user interface: the main window with its menu bar and
// status line, the registry of dockable panels and their docked layout, the
// window procedure of the main window, and the main loop, which also waits
// on handles other services register. It is also the receiver of pointer
// input on the bare background, where the separators between panels are
// dragged. One instance (System::Singleton), created at start-up right after
// the event service; main thread only.
class WindowService : public WindowMouse, public WindowProcHook, public RenderTargetWindow {
public:
    struct ClientReference {
        WindowClient* client = nullptr;
        // Entries in the registry when this one was made: panels keep the
        // order of their first registration.
        int32_t order = 0;
    };

    WindowService();
    ~WindowService() override;
    WindowService(const WindowService&) = delete;
    WindowService& operator=(const WindowService&) = delete;

    static WindowService* instance();

    intptr_t windowProc(WindowMessage& message) override;

    // The main loop; returns when the main window has gone. An exception
    // caught inside the loop is thrown again from here.
    void processMessage();
    // Runs the callback on the main thread each time the descriptor is
    // signalled; a descriptor registered already keeps its first callback.
    void addWaitObject(Platform::Sync::Descriptor& handle, std::function<void()> callback);
    void removeWaitObject(Platform::Sync::Descriptor& handle);

    void updateLayout();
    void resizeMainArea(int32_t width, int32_t height);
    // Lays out and repaints for the main window's current client size.
    void relayout();
    void showClient(WindowClient* client);
    void registerClient(WindowClient* client);
    void unregisterClient(WindowClient* client);
    void setInputEnabled(bool enabled, std::function<bool(WindowMessage&)> filter);
    // Rebuilds the client once the handler running now has returned, then
    // lays the windows out again.
    void postRecreate(WindowClient* client);
    // Paints everything of the main window.
    void paint();

    // Docking layout.
    void layoutClients();
    void normalizeLayout();
    void layoutArea(int32_t area, std::array<float, 4>& remaining);
    void stackAreaClients(std::vector<WindowClient*>& list, const std::array<float, 4>& strip);
    std::vector<WindowClient*> collectAreaClients(int32_t area) const;
    std::vector<WindowClient*> sortedAreaClients(int32_t area) const;
    // Left, top, right, bottom of the visible clients that satisfy the
    // predicate; all 0 when there is none or the box is empty.
    std::array<float, 4> clientBounds(const std::function<bool(WindowClient*)>& predicate) const;
    bool findSeparator(int32_t x, int32_t y);
    bool extendSeparator();
    void dragSeparator(int32_t dx, int32_t dy);
    void swapAtSeparator(bool backward);
    WindowClient* findClientAtEdge(int32_t edgeA, float valueA, int32_t edgeB, float valueB,
                                   const WindowClient* excluded) const;
    // Before `client` enters its area: the room it takes, from the panels
    // of its area or, when it opens the area, from the neighbouring area.
    void makeRoomForClient(WindowClient* client);
    // Before `client` leaves its area (hidden, floated, moved): its room
    // goes to the other panels of its area, or, when it was the area's last
    // panel, back to the neighbouring area it is taken from when the area
    // opens.
    void giveBackRoomOfClient(WindowClient* client);
    void takeGroupPlace(WindowClient* client);
    void setClientGrouped(WindowClient* client, bool grouped);
    void paintSeparators();
    void paintEmptyArea();
    int32_t separatorSize() const;

    void procMouseMove(int32_t x, int32_t y) override;
    void procMouseDrag(int32_t dx, int32_t dy) override;
    void procLButtonDown(int32_t x, int32_t y) override;
    void procPressEnd() override;

    QMainWindow* mainFrame() const { return frame_; }
    QMenuBar* menuBar() const;
    WindowFooter& footer() { return *footer_; }

    // The main window's canvas.
    WindowCanvas* mainWindow = nullptr;
    std::wstring title = L"Plomer Gravon2";
    std::unordered_map<std::wstring, ClientReference> registry;
    std::vector<WindowClient*> clients;
    int32_t mainWidth = 0;
    int32_t mainHeight = 0;
    std::vector<WindowClient*> dragSet;
    bool dragHorizontal = false;
    float separatorPosition = 0.0f;

    // The handles the main loop waits on besides the window messages.
    Sync::WaitObjectList waitObjectList;
    // What the edit service and the player reach of the status line.
    WindowStatusLink statusLink{*this};

    // The "Window" section: the main window's placement.
    System::Config::Section placementSection{"Window"};
    int32_t placementX = 0, placementY = 0, placementWidth = 1280, placementHeight = 720, placementZoom = 0;

private:
    // Takes the room `client` needs entering (gives back the room it leaves)
    // from (to) the area that shares its edge; false when there is none.
    bool shareWithNeighbour(WindowClient* client, bool entering);
    void createWindowManager();
    void onWindowPosChanged(const WindowPosition& position);
    const MouseCursor* resizeCursor() const;

    System::Config::Int xParameter{placementSection, "x", &placementX, 0};
    System::Config::Int yParameter{placementSection, "y", &placementY, 0};
    System::Config::Int wParameter{placementSection, "w", &placementWidth, 1280};
    System::Config::Int hParameter{placementSection, "h", &placementHeight, 720};
    System::Config::Int zoomParameter{placementSection, "zoom", &placementZoom, 0};
    // Saves the placement; ended before the window goes.
    std::optional<System::Config::SectionBinding> placementBinding_;

    QMainWindow* frame_ = nullptr;
    std::unique_ptr<WindowFooter> footer_;
};

} // namespace Window
