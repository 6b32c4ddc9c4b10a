#pragma once

#include "edit/EditService.h"
#include "event/EventInstance.h"
#include "media/WindowTemporaryImage.h"
#include "resource/ResourceService.h"
#include "undo/UndoService.h"
#include "window/WindowControl.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform::Text {
class TextFormat;
}
namespace Window {
class BaseMenu;
}

namespace Component {

class EditComponent;

// Where a pointer is on an object.
enum ObjectZone : int32_t { ZoneBody = 0, ZoneLeftEdge = 1, ZoneRightEdge = 2, ZoneSection = 3 };

// What a press in the object area does while it is held.
enum DragMode : int32_t {
    DragNone = 0,
    DragMove = 1,
    DragLeftEdge = 2,
    DragRightEdge = 3,
    DragSection = 4,
    DragCursor = 5,
    DragRectangle = 6,
    DragPan = 7,
    DragZoom = 8,
    DragRowHeight = 9,
};

// The frame ranges of the selection when a drag began: per layer the union
// of the selected objects on it.
struct RangeSelection {
    struct Range {
        int32_t start;
        int32_t end;
    };
    int32_t minLayer = 0;
    int32_t maxLayer = -1;
    int32_t minStart = 0;
    int32_t maxEnd = 0;
    std::map<int32_t, Range> perLayer;

    bool empty() const { return perLayer.empty(); }
    void calc(const Edit::Selection& selection);
    void clear() { *this = RangeSelection{}; }
};

// The object area of the timeline: hit testing, hover and focus marks, the
// tips, the wheel, dropped files, the press-and-drag editing of objects, the
// context menu and the drawing of the rows. Main thread only.
class EditLayerObjectControl : public Window::WindowControlRenderTarget,
                               public Edit::EditInstance,
                               public Undo::UndoInstance,
                               public Event::EventInstance,
                               public Resource::FontResource,
                               public Resource::StrokeStyleResource {
public:
    // How far beyond an object's edges the pointer still reaches it.
    static constexpr int32_t reachPixels = 8;
    // The top of an object box inside its row.
    static constexpr int32_t boxTop = 6;
    // The snap radius in ten-thousandths of pixels (8 pixels).
    static constexpr int64_t snapReach = 80000;
    static constexpr int32_t noSnap = 2147483647;

    struct Hover {
        Edit::ObjectPtr object;
        int32_t zone = ZoneBody;
        int32_t section = -1;
    };
    // The scene's focus object as this area shows it, and the repaint of a
    // layer's row when it moves.
    struct FocusTracker {
        Edit::ObjectPtr object;
        std::function<void(int32_t)> changed;
    };
    struct SelectionRect {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        int32_t anchorX = 0, anchorY = 0;
        int32_t dx = 0, dy = 0;
    };

    EditLayerObjectControl(Window::WindowControlContainer* container, EditComponent& panel, int32_t x, int32_t y,
                           int32_t w, int32_t h);
    ~EditLayerObjectControl() override;

    // --- hit testing ---
    Edit::ObjectPtr objectAt(int32_t x, int32_t y) const;
    int32_t sectionAt(const Edit::Object& object, int32_t x) const;
    std::pair<int32_t, int32_t> zoneAt(const Edit::Object& object, int32_t x) const;
    int32_t layerAt(int32_t y) const;
    int32_t frameAt(int32_t x) const;
    int32_t pixelOf(int64_t frame) const;

    // --- input ---
    void procMouseMove(int32_t x, int32_t y) override;
    void procMouseDrag(int32_t x, int32_t y) override;
    void procPressCancel() override;
    bool procPressKey(int32_t virtualKey) override;
    void procKeyRelease() override;
    void procLButtonDown(int32_t x, int32_t y) override;
    void procRButtonDown(int32_t x, int32_t y) override;
    void procMouseLeave() override;
    void procPressEnd() override;
    void procMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void procContextMenu(int32_t x, int32_t y) override;
    bool procDragOver(int32_t x, int32_t y, Window::DropRecord* record) override;
    bool procDrop(int32_t x, int32_t y, Window::DropRecord* record) override;
    void procDragLeave() override;
    void procHover() override;

    // --- drawing ---
    void procPaint() override;
    void drawLayer(int32_t layer);
    void drawPlayerCursor();
    void drawGuideLine(int32_t frame);
    // Puts back the strip under a guide line or playback cursor.
    void restoreSavedImage();

    // --- editing helpers (also used by the menu) ---
    // The offset to the nearest boundary within the radius, or noSnap.
    int32_t findSnap(int32_t frame, int32_t radius) const;
    int32_t gridSnap(int32_t frame) const;
    int32_t snapRadius() const;
    // The frame moved onto a boundary within 8 pixels, whatever the setting.
    int32_t snapFrame(int32_t frame) const;
    void clearHover();
    // The hovered object left its layer (deleted, cut, undone): the hover
    // goes, and its tip with it.
    void dropRemovedHover();
    void setFocusTracker(const Edit::ObjectPtr& object);

    std::shared_ptr<Platform::Text::TextFormat> textFormat;
    EditComponent& panel;
    Media::WindowTemporaryImage savedImage;
    bool savedImageHeld = false;
    // The frame the player shows; -1 while not playing.
    int32_t playbackFrame = -1;
    Media::RenderTarget::Point position;
    RangeSelection rangeSelection;

    int32_t dragMode = DragNone;
    int32_t dragSide = 0;
    int32_t pressFirstLayer = 0, pressFirstFrame = 0;
    int32_t pressLayer = 0, pressFrame = 0;
    int32_t movedLayer = 0, movedFrame = 0;
    int32_t pressZoom = 0, pressRowHeight = 0;
    int32_t pressX = 0, pressY = 0;
    bool dragged = false;

    int32_t rowHeight = 1;
    int32_t nameOffset = 0;
    Hover hover;
    std::function<void(int32_t)> hoverChanged;
    FocusTracker focusTracker;
    SelectionRect selectionRect;
    std::vector<int32_t> edgeFrames;

private:
    // --- press and drag ---
    void beginPress(int32_t mode, int32_t x, int32_t y);
    void beginDrag(int32_t mode, int32_t x, int32_t y);
    void endPress(bool checkSelection);
    void endDrag();
    void selectForEdgeDrag(const Edit::ObjectPtr& object, int32_t zone);
    void stepMove(int32_t x, int32_t y);
    void applyMove(int32_t dLayer, int32_t dFrame, bool scrolled);
    void stepLeftEdge(int32_t delta);
    void stepRightEdge(int32_t delta);
    void stepSection(int32_t delta);
    void stepCursor(int32_t x);
    void stepRectangle(int32_t x, int32_t y);
    void stepRightDrag(int32_t dx, int32_t dy);
    // The drag delta moved onto a boundary when snapping applies.
    int32_t snapDelta(int32_t delta) const;
    // Whether the selection's block, moved by the total offsets from the
    // press, meets an unselected object; `clear` is then the offset that
    // puts it just past the obstacles in the search direction.
    bool collides(int32_t totalLayer, int32_t total, int32_t& clear, bool leftward) const;
    void showDragTimeTip();
    std::wstring hoverTipText() const;
    // The text of the hover tip this area showed last; the shared tip may
    // have been taken by others since.
    std::wstring shownHoverTip;
    // Adds every object of the unlocked layers that matches to the selection.
    void selectAllMatching(const std::function<bool(const Edit::Object&)>& predicate);

    // --- menu ---
    void buildEmptyMenu(Window::BaseMenu& menu, int32_t layer, int32_t frame, bool control);
    void buildObjectMenu(Window::BaseMenu& menu, const Edit::ObjectPtr& object, int32_t section, int32_t layer,
                         int32_t frame, int32_t splitFrame);

    // --- drawing ---
    void drawRow(int32_t layer);
    void drawTempoGrid(int32_t f0, int32_t f1, int32_t height);
    bool drawWaveform(const Edit::Object& object, int32_t f0, int32_t left, int32_t right, int32_t height);
    void drawSectionMark(int32_t x, int32_t left, int32_t right, const Platform::Draw2D::Brush& brush);
    int32_t lastVisibleFrame() const;
};

// "%s%02d:%02d:%02d.%02d" of a time in seconds, and "%s%02d:%02d.%02d" of a
// length in seconds.
std::wstring formatClock(double seconds);
std::wstring formatLength(double seconds);

} // namespace Component
