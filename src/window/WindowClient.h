#pragma once

#include "media/RenderTarget.h"
#include "system/Config.h"
#include "system/PanelPlacements.h"
#include "window/WindowMouse.h"

#include <memory>
#include <optional>
#include <string>

class QMenu;

namespace Window {

class RenderTargetWindow;
class StyleBrushList;
class StyleBitmapList;
class WindowFloating;
class WindowGroupTab;
class WindowService;

// Where a panel sits while its placement section has no values yet.
using WindowClientPlacement = System::PanelPlacement;

// Docking areas.
enum DockArea : int32_t { AreaLeft = 0, AreaRight = 1, AreaTop = 2, AreaBottom = 3, AreaCenter = 4, AreaCount = 5 };

// Whether a panel may leave the main window.
enum ClientKind : int32_t {
    KindFixed = 0,     // cannot be detached
    KindFloatable = 1, // can be detached
    KindSetting = 2,   // can be detached; its window has no caption
};

// One dockable panel: a title, a placement kept in its own section of the
// settings file, a place in the docked layout of the main window or a
// window of its own, membership in a tab group, and the placement menu.
// Main thread only.
class WindowClient : public WindowMouse {
public:
    // The rectangle of a hidden client.
    static constexpr Rect hiddenRect{65536, 65536, 0, 0};

    WindowClient(const std::wstring& title, const char* sectionName, const WindowClientPlacement& placement,
                 int32_t kind);
    ~WindowClient() override;

    void procContextMenu(int32_t x, int32_t y) override;

    virtual void procPaint() = 0;
    virtual void procMove() {}
    // Adds the "ウィンドウ配置" submenu; panels call it after their own items.
    virtual void buildContextMenu(QMenu& menu);
    virtual std::wstring getTitle();
    // The tab text of a grouped client.
    virtual std::wstring getShortTitle() { return getTitle(); }
    virtual void setVisible(bool visible);
    // Destroys and builds the panel again in place, so that its constructor
    // docks it or gives it its window. Never called from inside one of the
    // panel's own handlers: the window service posts it.
    virtual void recreateClient() = 0;

    void updateClientRect(bool notify);
    void updateGroupTab(int32_t& top, int32_t bottom);

    // Placement commands, each followed by a relayout.
    void setArea(int32_t area);
    void setFloating(bool floating);
    void moveToFirst();
    void moveUp();
    void moveDown();
    void moveToLast();
    void toggleVisible();

    bool isHidden() const { return hide != 0; }
    bool isFloating() const { return floating != nullptr; }
    bool isGrouped() const { return group != 0; }
    // The drawing target of the window the client lives in.
    RenderTargetWindow* hostTarget() const;

    WindowService* service;
    Rect clientRect{};
    std::wstring title;
    std::unique_ptr<WindowFloating> floating;
    std::unique_ptr<WindowGroupTab> groupTab;
    int32_t kind;
    // The edge on the separator being dragged and the opposite edge.
    int32_t separatorEdges[2] = {0, 0};

    System::Config::Section section;
    // Left, top, right, bottom, addressable by edge number.
    float edges[4] = {0, 0, 1, 1};
    int32_t area = 0;
    int32_t hide = 0;
    int32_t group = 0;
    int32_t floatingFlag = 0;
    int32_t floatX = 0, floatY = 0, floatWidth = 0, floatHeight = 0;
    int32_t floatZoom = 0;

private:
    System::Config::Float leftParameter;
    System::Config::Float topParameter;
    System::Config::Float rightParameter;
    System::Config::Float bottomParameter;
    System::Config::Int areaParameter;
    System::Config::Int hideParameter;
    System::Config::Int groupParameter;
    System::Config::Int floatingParameter;
    System::Config::Int xParameter;
    System::Config::Int yParameter;
    System::Config::Int wParameter;
    System::Config::Int hParameter;
    System::Config::Int zoomParameter;
    // Saves the placement; ended where the panel goes.
    std::optional<System::Config::SectionBinding> sectionBinding_;
    void swapWithNeighbour(int step);
    void moveToEnd(bool last);
};

// A panel that draws with the target and style of its window.
class WindowClientRenderTarget : public WindowClient, public Media::RenderTarget {
public:
    WindowClientRenderTarget(const std::wstring& title, const char* sectionName,
                             const WindowClientPlacement& placement, int32_t kind);

    StyleBrushList* styleBrushes;
    StyleBitmapList* styleBitmaps;

protected:
    // A drawing level clipped to the client rectangle, with its corner as
    // origin; nothing is drawn while the client is hidden.
    class ClientScope : public DrawScope {
    public:
        explicit ClientScope(WindowClientRenderTarget& client);
    };
    bool canPaint() const;
};

} // namespace Window
