#pragma once

#include "effect/EffectBase.h"
#include "effect/OutputView.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Anchor {
struct AnchorEvent;
struct AnchorItem;
class AnchorList;
} // namespace Anchor
namespace Edit {
class Object;
}

namespace Effect {

class EffectItemNumber;
class EffectItemNumberGroup;

// The common part of effects that place an object in space and offer
// handles for it on the edit preview: the number group that holds the
// position (X, Y and, for the three-axis forms, Z; all reads go through its
// members). Anchors are built on the render thread of a preview frame into
// the context's anchor list; building moves the context's frame and time
// to the points it shows, and the hook puts them back.
class AnchorEffectBase : public EffectBase {
public:
    using Vector4 = std::array<float, 4>;

    // The point a stored start point reaches when moved by (dx, dy) pixels of
    // the event's view at its own depth through the drag matrix.
    static Vector4 unprojectMoveDelta(const Anchor::AnchorEvent& event, const Vector4& position,
                                      const Matrix4& matrix, int32_t dx, int32_t dy);

    // Anchor flag bits this part sets.
    enum : uint32_t {
        FlagObjectHandle = 0x10000,
        FlagSectionPoint = 0x80000,
        FlagSnapPoints = 0x6000000,
        FlagNotDrawn = 0x20000000,
    };

    using EffectBase::EffectBase;

    // The hook the render context calls with the object's image size:
    // nothing for a locked effect or layer, an effect the object does not
    // hold, or a filter of an object other than the scene's focus object.
    void outputAnchor(Render::RenderObjectContext& context, int32_t width, int32_t height) override;
    // A drag step moves the position; a press selects (selectAnchorSection);
    // a double click on a section point moves the edit cursor to that
    // point's frame.
    bool anchorEvent(Anchor::AnchorEvent& event) override;
    // One drag step: the handle's start point moved by the event's pixel
    // offset at its depth, less the part already applied, added to X and Y.
    virtual void dragAnchor(Anchor::AnchorEvent& event);
    // A click on a handle: the clipping-view icon switches that view; a
    // section point shows its section in the object settings window.
    void selectAnchorSection(const Anchor::AnchorEvent& event);

    // The effect's anchors; `effect` is its own shared reference.
    virtual void addAnchors(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect,
                            int32_t width, int32_t height) = 0;
    // The handle of the current position.
    virtual void setCurrentAnchor(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect,
                                  int32_t id, uint32_t flags);
    // The handle of a section point's stored value.
    virtual void setSectionAnchor(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect,
                                  int32_t point, uint32_t flags);
    // The clip-space point the movement path passes at a time.
    virtual Vector4 getAnchorPosition(Render::RenderObjectContext& context, double time) = 0;

    // A point handle: kind 6 for filters, kind 8 for the others.
    Anchor::AnchorItem& addPointAnchor(Anchor::AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                                       const std::shared_ptr<EffectBase>& effect, int32_t id, const Vector4& position,
                                       const Matrix4& matrix, uint32_t flags);
    // The same, storing the drag matrix and the position the drag starts
    // from.
    Anchor::AnchorItem& addStoredPointAnchor(Anchor::AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                                             const std::shared_ptr<EffectBase>& effect, int32_t id,
                                             const Vector4& position, const Matrix4& matrix, const Matrix4& drag,
                                             uint32_t flags);
    // The cross of an unmoving focus object at its position.
    void addCenterAnchor(Anchor::AnchorList& list, const Vector4& position, const Matrix4& matrix);
    // The outline of the object's image with the drag data.
    void addBoxAnchor(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect, int32_t id,
                      uint32_t flags, int32_t width, int32_t height, const Vector4& position, const Matrix4& matrix,
                      const Matrix4& drag);
    // The outline of an image laid out in pieces around the origin of the
    // view's local matrix: upright and unscaled in the space the object is
    // placed in.
    void addLocalBoxAnchor(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect,
                           int32_t id, uint32_t flags, int32_t width, int32_t height, const Vector4& position,
                           const Matrix4& local, const Matrix4& matrix, const Matrix4& drag);
    // The movement path of the focus object, sampled through
    // getAnchorPosition.
    void drawTrajectory(Render::RenderObjectContext& context);

    // The world and camera matrices of a view: where the object's local
    // points land in clip space.
    static Matrix4 getObjectMatrix(const OutputView& view);
    // The frame of a section point: the start, a section start, or the end.
    static int32_t getPointFrame(const Edit::Object& object, int32_t point);

    EffectItemNumberGroup* positionGroup = nullptr;

protected:
    static bool isFocusObject(const Render::RenderObjectContext& context);
    // The effect's own shared reference when the context collects anchors
    // it may show: null without an anchor list or object, for a locked
    // effect or layer, and for an effect the object does not hold.
    std::shared_ptr<EffectBase> anchorSelf(const Render::RenderObjectContext& context) const;
    // Whether any position item holds more than one value.
    bool positionMoves() const;
    // Moves the context to a time: its frame, time and section time.
    static void moveContextTo(Render::RenderObjectContext& context, double time);
    // The value index each position item shows at a section point, or
    // false when the point shows nothing.
    bool sectionValueIndices(const Render::RenderObjectContext& context, int32_t point,
                             std::array<int32_t, 3>& indices) const;
};

// Effects positioned by X, Y and Z plus a size and drawn as an image box
// (the outputs, the group and camera controls).
class MoveEffect : public AnchorEffectBase {
public:
    // World units from the object to the far end of an axis handle.
    static constexpr float AxisHandleUnits = 40.0f;

    using AnchorEffectBase::AnchorEffectBase;

    void addAnchors(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect, int32_t width,
                    int32_t height) override;
    Vector4 getAnchorPosition(Render::RenderObjectContext& context, double time) override;
    // X, Y and Z follow the drag; an axis handle moves its own axis only.
    void dragAnchor(Anchor::AnchorEvent& event) override;
    // Moves a dragged position (world units) so that a snap point of the
    // dragged object within 8 pixels of one of another object (or of the
    // frame's corners) meets it, in x and in y apart.
    static void snapMovePosition(const Anchor::AnchorEvent& event, Vector4& moved, int32_t sceneWidth,
                                 int32_t sceneHeight);

    // The number the size handles change: an output's source effect's
    // "サイズ" while it does not move, else the effect's own size item.
    EffectItemNumber* getSizeItem(const Edit::Object& object) const;
    // One step of a drag on an axis handle: the object moves along that
    // axis only, by the pointer's offset along the handle as seen.
    void dragAxisAnchor(Anchor::AnchorEvent& event);
    // One step of a drag on a corner size handle: the box grows or shrinks
    // about the opposite corner, never below 16 units along its diagonal.
    void dragSizeAnchor(Anchor::AnchorEvent& event);

    // The effect's own number that scales the object; none for the camera.
    EffectItemNumber* sizeItem = nullptr;
    // Copied from the edit setting every time the anchors are built: the
    // path and points follow the rotation centre, not the image's centre.
    uint8_t centerAnchor = 0;

private:
    void addCurrentAnchors(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect,
                           int32_t width, int32_t height, uint32_t flags);
    // The handles of the section the object settings window edits (the
    // one holding the edit cursor): the axis handles under a camera and
    // the corner size handles.
    void addEditHandles(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect,
                        int32_t width, int32_t height);
    void addSectionPointAnchor(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect,
                               int32_t point, int32_t width, int32_t height, uint32_t flags);
    bool isBoxAnchorShown(const Render::RenderObjectContext& context) const;
};

// Effects positioned by an X and a Y only (the centre of a clip, a mask).
class MoveXYAnchorEffect : public AnchorEffectBase {
public:
    using AnchorEffectBase::AnchorEffectBase;

    void addAnchors(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect, int32_t width,
                    int32_t height) override;
    void setCurrentAnchor(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect, int32_t id,
                          uint32_t flags) override;
    void setSectionAnchor(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect,
                          int32_t point, uint32_t flags) override;
    Vector4 getAnchorPosition(Render::RenderObjectContext& context, double time) override;
};

// The coordinate transform's X, Y and Z; the transform builds its own
// anchors.
class MoveXYZAnchorEffect : public AnchorEffectBase {
public:
    using AnchorEffectBase::AnchorEffectBase;
};

} // namespace Effect
