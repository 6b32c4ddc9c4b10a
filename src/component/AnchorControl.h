#pragma once

#include "anchor/AnchorEvent.h"
#include "anchor/AnchorList.h"
#include "edit/EditService.h"
#include "window/WindowControl.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Anchor {

// The handles of the shown preview frame over the frame image: drawn,
// hit-tested, hovered with a tip, and pressed or dragged, each drag step an
// anchor event to the handle's effect inside one edit transaction, the
// whole drag one undo step. The host sets the view rectangle and the list
// and calls layoutAnchors and drawAnchors. Main thread only.
class AnchorControl : public Window::WindowControlRenderTarget,
                      public AnchorEventOwner,
                      protected Edit::EditInstance {
public:
    enum DragState : int32_t { DragNone = 0, DragLeft = 1, DragRight = 2 };
    enum Button : int32_t { ButtonLeft = 1, ButtonRight = 2 };

    struct HoverRecord {
        AnchorItem* item = nullptr;
        std::shared_ptr<Effect::EffectBase> effect;
        int32_t targetId = 0;
        uint32_t flags = 0;
    };
    using SnapPoint = Anchor::SnapPoint;

    using WindowControlRenderTarget::WindowControlRenderTarget;
    ~AnchorControl() override;

    void procMouseMove(int32_t x, int32_t y) override;
    void procMouseDrag(int32_t dx, int32_t dy) override;
    void procPressCancel() override;
    bool procPressKey(int32_t virtualKey) override;
    void procKeyRelease() override;
    void procLButtonDown(int32_t x, int32_t y) override;
    void procRButtonDown(int32_t x, int32_t y) override;
    void procMouseLeave() override;
    void procPressEnd() override;
    void procHover() override;

    float viewWidth() const override { return viewRight - viewLeft; }
    float viewHeight() const override { return viewBottom - viewTop; }
    // During a drag: the handles and snap points of the frame shown when it
    // began, which the drag's offsets are measured from (later frames
    // already show part of the move).
    const AnchorList* shownAnchors() const override { return dragState != DragNone ? &dragAnchors : &anchors; }
    const std::vector<SnapPoint>* shownSnapPoints() const override
    {
        return dragState != DragNone ? &dragSnapPoints : &snapPoints;
    }

    void layoutAnchors();
    void drawAnchors();
    AnchorItem* hitTest(int32_t x, int32_t y);
    AnchorItem* pickObjectArea();
    void startPress(int32_t x, int32_t y, int32_t button, AnchorItem* item);
    void dragTo(int32_t dx, int32_t dy);
    void endDrag();
    // The tip of a handle; empty for none.
    std::wstring tipText(const AnchorItem& item) const;

    float viewLeft = 0.0f, viewTop = 0.0f, viewRight = 0.0f, viewBottom = 0.0f;
    AnchorList anchors;
    HoverRecord hover;
    std::vector<AnchorItem*> candidates;
    std::vector<SnapPoint> snapPoints;
    int32_t dragState = DragNone;
    int32_t dragX = 0, dragY = 0;
    std::vector<AnchorEvent> dragEvents;
    AnchorList dragAnchors;
    std::vector<SnapPoint> dragSnapPoints;

private:
    void drawItem(const AnchorItem& item, const Platform::Draw2D::Brush& brush, float width, bool hovered);
    const Platform::Draw2D::Brush& itemBrush(const AnchorItem& item);
    bool isSelectedMoveHandle(const AnchorItem& item) const;
    void beginDrag(int32_t x, int32_t y);
    // Opens the drag's undo step with the effects' values before it.
    void openDragStep(std::vector<std::shared_ptr<Effect::EffectBase>> recorded);
};

// A layer's name, or "Layer" and its number (from 1) when it has none.
std::wstring getLayerName(const Edit::Scene& scene, int32_t layer);

} // namespace Anchor
