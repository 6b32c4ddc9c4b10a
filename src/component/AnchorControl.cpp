/*
 * Lays out, draws and hit-tests the handles of effects, and turns pointer and key input into
 * AnchorEvents for those effects. layoutAnchors gives the items their screen positions and
 * rebuilds the candidate list that hitTest searches. A press goes through startPress, which fills
 * dragEvents; dragTo sends each of them the movement, and endDrag drops them and closes the undo
 * step. The candidates and the hover record point into anchors.items, so layoutAnchors has to run
 * after that list changes and before the next hit test or hover drawing.
 */
#include "component/AnchorControl.h"

#include "component/PanelSupport.h"
#include "component/SettingComponent.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectNames.h"
#include "platform/draw2d/Brush.h"
#include "platform/draw2d/Geometry.h"
#include "platform/draw2d/RenderTarget.h"
#include "system/Exception.h"
#include "undo/UndoService.h"
#include "window/MouseCursor.h"
#include "window/StyleBrushList.h"
#include "resource/ResourceService.h"
#include "window/ToolTips.h"
#include "window/VirtualKey.h"
#include "window/WindowCanvas.h"
#include "window/WindowMouseService.h"

#include <QCursor>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Anchor {

namespace {

// Pixel sizes of the drawn handles.
constexpr float NormalWidth = 1.2f;
constexpr float HoverWidth = 2.2f;
constexpr float EdgeWidth = 2.8f;
constexpr float EdgeExtra = 0.6f;
constexpr float CrossArm = 8.0f;
constexpr float CrossCircle = 4.0f;
constexpr float KnobRadius = 5.0f;
constexpr float KnobEdgeRadius = 5.3f;
constexpr float CornerHalf = 6.0f;
constexpr float DotRadius = 3.0f;
constexpr float DotEdgeRadius = 3.3f;
// Drawn radius of the point kinds 6, 7 and 8.
float pointRadius(int32_t kind)
{
    return kind == KindFilterPoint ? 20.0f : kind == KindItemPoint ? 10.0f : 36.0f;
}

// A shape built on the spot from a painter path.
class PathShape : public Platform::Draw2D::Geometry {
public:
    explicit PathShape(QPainterPath path) : path_(std::move(path)) {}
    const QPainterPath& strokePath() const override { return path_; }
    const QPainterPath& fillPath() const override { return path_; }

private:
    QPainterPath path_;
};

} // namespace

// A layer number outside the scene's range is still passed on, with null in place of the layer, so
// the lookup never reads past the scene's layers.
std::wstring getLayerName(const Edit::Scene& scene, int32_t layer)
{
    const bool known = layer >= 0 && layer < scene.layerCount();
    return Component::layerDisplayName(known ? scene.getLayer(layer).layer.get() : nullptr, layer);
}

AnchorControl::~AnchorControl() = default;

void AnchorControl::procMouseMove(int32_t x, int32_t y)
{
    AnchorItem* item = hitTest(x, y);
    if (item != hover.item) {
        // Effect, target and flags are kept beside the pointer because layoutAnchors needs them to
        // find the same handle among rebuilt items.
        hover = item ? HoverRecord{item, item->effect, item->targetId, item->flags} : HoverRecord{};
        procPaint();
    }
    if (item)
        trackMouse();
}

void AnchorControl::procMouseDrag(int32_t dx, int32_t dy)
{
    dragTo(dx, dy);
}

void AnchorControl::procPressCancel()
{
    endDrag();
}

// Arrow keys nudge a running drag by one pixel. The offsets are totals since the press, so Right
// at (5, 2) calls dragTo(6, 2). False means the key was not used, either because no drag runs or
// because it is no arrow key.
bool AnchorControl::procPressKey(int32_t virtualKey)
{
    if (dragState == DragNone)
        return false;
    switch (virtualKey) {
    case Window::VirtualKey::Left:
        dragTo(dragX - 1, dragY);
        return true;
    case Window::VirtualKey::Up:
        dragTo(dragX, dragY - 1);
        return true;
    case Window::VirtualKey::Right:
        dragTo(dragX + 1, dragY);
        return true;
    case Window::VirtualKey::Down:
        dragTo(dragX, dragY + 1);
        return true;
    default:
        return false;
    }
}

void AnchorControl::procKeyRelease()
{
    endDrag();
    editService_->clearSelectObjectByClick(this);
}

void AnchorControl::procLButtonDown(int32_t x, int32_t y)
{
    // A frame shown since the pointer last moved lays the handles out anew
    // and may have dropped the hover: the press takes the handle under it.
    procMouseMove(x, y);
    AnchorItem* pressed = nullptr;
    if (hover.item) {
        // With Control held, only the position handle and the value handles below it can be
        // pressed. A handle with a higher target id counts as no handle, and the code goes on to
        // the double-click test.
        if (!Window::VirtualKey::isKeyDown(Window::VirtualKey::Control)) {
            pressed = hover.item;
        } else if (hover.item->targetId == TargetPosition) {
            pressed = hover.item;
        } else if (hover.item->targetId < TargetPosition) {
            // A value handle stands for its object's move handle.
            for (AnchorItem* c : candidates)
                if (c->targetId == TargetPosition && c->object == hover.item->object &&
                    c->effect == hover.item->effect) {
                    pressed = c;
                    break;
                }
        }
    }
    if (pressed) {
        startPress(x, y, ButtonLeft, pressed);
        return;
    }
    if (mouseService && mouseService->doubleClick) {
        // Only reached when no handle took the press, so a double click beside the handles moves
        // the focus to the object of the first area item.
        if (AnchorItem* area = pickObjectArea())
            editService_->setFocusObject(area->object);
    }
}

void AnchorControl::procRButtonDown(int32_t x, int32_t y)
{
    // The hovered handle plays no part in a right press. Without an area item startPress gets null
    // and starts a drag that sends no events.
    startPress(x, y, ButtonRight, pickObjectArea());
}

void AnchorControl::procMouseLeave()
{
    if (hover.item) {
        hover = {};
        procPaint();
    }
}

void AnchorControl::procPressEnd()
{
    endDrag();
    editService_->clearSelectObjectByClick(this);
    if (hostWindow) {
        // The pointer may have left the handle during the drag, so the hover is worked out anew
        // from its current place. The subtraction turns window coordinates into the control's own:
        // window x 130 with visibleRect.x 100 gives 30.
        const QPoint at = hostWindow->mapFromGlobal(QCursor::pos());
        procMouseMove(at.x() - visibleRect.x, at.y() - visibleRect.y);
    }
}

// Returns an empty string when no tip should show, which procHover tests. The special targets and
// the size handles come first because their texts replace the usual layer and name text.
std::wstring AnchorControl::tipText(const AnchorItem& item) const
{
    if (!(item.flags & FlagInteractive) || !item.object || item.object->layer < 0 || !item.effect)
        return {};
    if (item.targetId == TargetClippingView)
        return L"クリッピングオブジェクトの視覚化";
    if (item.targetId == TargetCameraView)
        return L"カメラ制御の視点モードを切り替え\n緑色:カメラ視点\n白色:カメラ視点(編集不可)\n灰色:編集用視点(自由移動)";
    if (item.flags & FlagSizeHandle)
        return (item.flags & FlagSourceSize) ? L"サイズの変更" : L"拡大率の変更";
    const Edit::Object& object = *item.object;
    std::wstring name;
    const auto& effects = object.effects;
    const bool first = !effects.empty() && effects.front() == item.effect;
    // An effect that is neither the object's first nor its output is named by itself. The first
    // effect and the output stand for the whole object, so they show the object's name or, if that
    // is empty, the name of an effect in its list.
    if (!first && item.effect->role != Effect::RoleOutput) {
        name = item.effect->getDisplayName();
    } else if (!object.name.empty()) {
        name = object.name;
    } else if (!effects.empty()) {
        // A leading FilterObject is skipped when another effect follows it, so the tip names that
        // second effect; alone, it is named itself.
        const auto& shown = effects.front()->isNamed(Effect::EffectName::FilterObject) && effects.size() > 1 ? effects[1]
                                                                                              : effects.front();
        name = shown->getDisplayName();
    }
    return getLayerName(*editService_->currentScene(), object.layer) + L" : " + name;
}

void AnchorControl::procHover()
{
    if (!hover.item)
        return;
    const std::wstring text = tipText(*hover.item);
    if (text.empty())
        return;
    Window::ToolTips::showAtCursor(text, 0);
}

// Rebuilds everything that depends on the item list and the view rectangle. The lists are cleared
// first because their pointers may refer to items that have been replaced.
void AnchorControl::layoutAnchors()
{
    candidates.clear();
    snapPoints.clear();
    const float cx = (viewLeft + viewRight) / 2.0f, cy = (viewTop + viewBottom) / 2.0f;
    // Half the view's width. The floor of 1 keeps the scale at 0.5 or more when the view is empty
    // or its edges are swapped.
    const float sx = std::max(1.0f, viewRight - viewLeft) / 2.0f;
    const float sy = std::max(1.0f, viewBottom - viewTop) / 2.0f;
    const float columnRight = std::min(viewRight, float(controlRect.width));
    float stacked = 0.0f;
    for (AnchorItem& item : anchors.items) {
        // Screen-fixed items ignore the view's scale and stack downwards along the right edge,
        // with points[1] holding their width and height. With viewTop at -10 and two items 24
        // high, the first starts at 0 and the second at 24.
        if (item.flags & FlagScreenFixed) {
            const float w = item.points.size() > 1 ? item.points[1][0] : 0.0f;
            const float h = item.points.size() > 1 ? item.points[1][1] : 0.0f;
            const float top = std::max(0.0f, viewTop) + stacked;
            item.screenPoints = {{columnRight - w, top}, {columnRight, top + h}};
            item.centerX = columnRight - w / 2.0f;
            item.centerY = top + h / 2.0f;
            stacked += h;
        } else {
            // The vertical scale is negated because y grows downwards on the screen.
            item.layout(cx, cy, sx, -sy);
        }
        // An item without an effect could not receive an event, so it is laid out and may be drawn
        // but never becomes a candidate.
        if (item.effect)
            candidates.push_back(&item);
        if (item.flags & FlagSnapSelected)
            for (const Point2& p : item.extraPoints)
                snapPoints.push_back({item.object.get(), p[0], p[1]});
    }
    // The frame's corners.
    snapPoints.push_back({nullptr, 1.0f, 1.0f});
    snapPoints.push_back({nullptr, -1.0f, -1.0f});
    // hover.item may still point at an item of the previous list, so it is only tested for null
    // and never read here. The first candidate with the same effect, target and flags takes its
    // place; without one the hover ends.
    if (hover.item) {
        AnchorItem* found = nullptr;
        for (AnchorItem* c : candidates)
            if (c->effect == hover.effect && c->targetId == hover.targetId && c->flags == hover.flags) {
                found = c;
                break;
            }
        if (found)
            hover.item = found;
        else
            hover = {};
    }
}

// Picks one handle among those under the point. The lower kind wins; within a kind the lower
// score, then a handle of the focused object, then the lower target id. On a full tie the earlier
// candidate stays. Null means nothing was hit.
AnchorItem* AnchorControl::hitTest(int32_t x, int32_t y)
{
    AnchorItem* best = nullptr;
    float bestScore = 0.0f;
    const Edit::ObjectPtr& focus = editService_->currentScene()->focusObject;
    for (AnchorItem* c : candidates) {
        if ((c->flags & FlagNeverHit) || !c->hitTest(x, y))
            continue;
        const float dx = c->centerX - float(x), dy = c->centerY - float(y);
        // Squared distance to the centre plus a penalty for size, so that small handles win over
        // large ones around them. A handle of radius 5 that is (3, 4) away scores 25 + 10 = 35 and
        // beats one of radius 20 hit dead centre, which scores 40.
        const float score = dx * dx + dy * dy + 2.0f * c->radius;
        if (best) {
            if (c->kind != best->kind) {
                if (c->kind > best->kind)
                    continue;
            } else if (score != bestScore) {
                if (score > bestScore)
                    continue;
            } else {
                const bool cFocus = c->object && c->object == focus;
                const bool bestFocus = best->object && best->object == focus;
                if (cFocus != bestFocus) {
                    if (!cFocus)
                        continue;
                } else if (c->targetId >= best->targetId) {
                    continue;
                }
            }
        }
        best = c;
        bestScore = score;
    }
    return best;
}

AnchorItem* AnchorControl::pickObjectArea()
{
    // When there are several area items, list order decides.
    for (AnchorItem* c : candidates)
        if (c->kind == KindArea)
            return c;
    return nullptr;
}

void AnchorControl::beginDrag(int32_t x, int32_t y)
{
    startDrag(x, y, &Window::MouseCursor::move);
    // Keeps the handles and snap points as they were at the press, since layoutAnchors goes on
    // replacing the live lists while the drag runs.
    dragAnchors = anchors;
    dragSnapPoints = snapPoints;
}

void AnchorControl::openDragStep(std::vector<std::shared_ptr<Effect::EffectBase>> recorded)
{
    // Behind the control changes still waiting for the edit lock (a value
    // typed just before the press), which stay steps of their own; the
    // effects are recorded as they are once those went in.
    if (!editService_)
        return;
    // The callback owns the effect pointers, so the effects stay alive until the gesture opens.
    // The gesture is keyed by this control, and endDrag closes it with the same key.
    editService_->typedEdits.openGesture(this, [recorded = std::move(recorded)](Edit::UpdateSection& edit) {
        if (Undo::UndoService* undo = edit.editService->undoService())
            for (const auto& effect : recorded)
                if (effect)
                    undo->pushEffectUpdate(effect);
    });
}

// Handles both buttons. dragState is set only on the paths that have put something into
// dragEvents; on the others, such as a press without an item or on a click-only handle, dragTo and
// endDrag do nothing. A press during a running drag is ignored.
void AnchorControl::startPress(int32_t x, int32_t y, int32_t button, AnchorItem* item)
{
    if (dragState != DragNone)
        return;
    dragX = dragY = 0;
    if (!item) {
        startDrag(x, y, mouseService ? mouseService->currentCursor : nullptr);
        return;
    }
    if (!item->effect)
        return;
    // The item may go with the next frame; the press works on copies.
    const AnchorItem pressed = *item;
    // The mode is that of a right drag at first; the left-button paths below overwrite it before
    // they send or keep the event.
    AnchorEvent event(this, pressed, AnchorEvent::ModeRightDrag);
    if (button == ButtonRight) {
        dragEvents.push_back(event);
        beginDrag(x, y);
        dragState = DragRight;
        // The drag's step stays open until the press ends, so that a key
        // pressed meanwhile counts as pressed during an edit.
        openDragStep({pressed.effect});
        return;
    }
    // A click-only handle gets a single press event and neither a drag nor an undo step from here.
    if (pressed.flags & FlagClickOnly) {
        event.mode = AnchorEvent::ModePress;
        pressed.effect->anchorEvent(event);
        return;
    }
    const Edit::EditSettings& settings = editService_->settings;
    const bool doubleClick = mouseService && mouseService->doubleClick;
    // The setting decides which click moves the focus: when it is on, a single click does and a
    // double click does not; when it is off, the other way round. Control suppresses both.
    if (!Window::VirtualKey::isKeyDown(Window::VirtualKey::Control) && pressed.object &&
        (settings.singleClickFocusAnchorObject ? !doubleClick : doubleClick))
        editService_->setFocusObject(pressed.object);
    if (doubleClick) {
        event.mode = AnchorEvent::ModeDoubleClick;
        // An effect that returns true has used up the double click, and no drag begins. Otherwise
        // the press goes on as a normal drag.
        if (pressed.effect->anchorEvent(event))
            return;
    } else {
        // The selection is changed before the press event and before the test further down that
        // chooses between a group drag and a single one.
        if ((pressed.flags & FlagObjectHandle) && pressed.object)
            editService_->selectObject(this, pressed.object, settings.clickAnchorObjectSelectGroup != 0);
        event.mode = AnchorEvent::ModePress;
        pressed.effect->anchorEvent(event);
    }
    beginDrag(x, y);
    const Edit::ScenePtr& scene = editService_->currentScene();
    // With a selection, pressing an object handle drags the position handles of all selected
    // objects that have one among the candidates. The pressed handle gets drag events only if it
    // is one of them.
    if (!scene->selection.empty() && (pressed.flags & FlagObjectHandle)) {
        std::vector<AnchorItem*> moved;
        for (AnchorItem* c : candidates)
            if ((c->flags & FlagObjectHandle) && c->targetId == TargetPosition && c->object && c->object->selected)
                moved.push_back(c);
        if (moved.empty())
            return;
        dragState = DragLeft;
        std::vector<std::shared_ptr<Effect::EffectBase>> recorded;
        // Each moved handle gets an event of its own, as every event keeps its own last position,
        // while all their effects go into one undo step.
        for (AnchorItem* c : moved) {
            dragEvents.emplace_back(this, *c, AnchorEvent::ModeDrag);
            recorded.push_back(c->effect);
        }
        openDragStep(std::move(recorded));
        return;
    }
    event.mode = AnchorEvent::ModeDrag;
    dragEvents.push_back(event);
    dragState = DragLeft;
    std::vector<std::shared_ptr<Effect::EffectBase>> recorded{pressed.effect};
    // A source-size handle on the output effect also puts the object's first effect into the step,
    // so that its state before the drag is recorded too.
    if ((pressed.flags & FlagSourceSize) && pressed.effect->role == Effect::RoleOutput && pressed.object &&
        !pressed.object->effects.empty())
        recorded.push_back(pressed.object->effects.front());
    openDragStep(std::move(recorded));
}

// Takes the total offset since the press, not the movement since the last call. Pointer moves and
// arrow keys both end up here, and the totals are kept so that the next arrow key can go on from
// them.
void AnchorControl::dragTo(int32_t dx, int32_t dy)
{
    if (dragState == DragNone)
        return;
    dragX = dx;
    dragY = dy;
    int32_t lockedX = dx, lockedY = dy;
    // Shift keeps the axis with the larger movement and zeroes the other. On a tie the horizontal
    // one stays: (7, -7) becomes (7, 0).
    if (Window::VirtualKey::isKeyDown(Window::VirtualKey::Shift)) {
        if (std::abs(dx) >= std::abs(dy))
            lockedY = 0;
        else
            lockedX = 0;
    }
    // One section spans the whole loop, so the changes of all dragged handles belong to the same
    // update.
    Edit::UpdateSection edit(editService_);
    edit.refreshSetting = true;
    edit.refreshTimeSetting = true;
    edit.refreshColorSetting = true;
    edit.notifyObject = true;
    const bool shift = Window::VirtualKey::isKeyDown(Window::VirtualKey::Shift);
    const bool control = Window::VirtualKey::isKeyDown(Window::VirtualKey::Control);
    bool refused = false;
    for (AnchorEvent& event : dragEvents) {
        event.shift = shift;
        event.control = control;
        // Handles with FlagFreeDrag follow the pointer on both axes even while Shift is held.
        const bool free = (event.flags & FlagFreeDrag) != 0;
        const int32_t x = free ? dx : lockedX;
        const int32_t y = free ? dy : lockedY;
        // Effects get the difference from the previous step: totals of 5 and then 8 give a delta
        // of 3. The locked values are what is remembered, so pressing Shift in mid-drag takes the
        // other axis back: with lastY at 4 and y now 0, deltaY is -4.
        event.deltaX = x - event.lastX;
        event.deltaY = y - event.lastY;
        event.lastX = x;
        event.lastY = y;
        event.refused = false;
        if (event.effect)
            event.effect->anchorEvent(event);
        // One refusing handle is enough to show the forbidden pointer for the whole group. The
        // flag is cleared before each event, so an earlier refusal does not carry over to later
        // steps.
        refused = refused || event.refused;
    }
    // A drag that cannot edit here says so by the pointer, step by step.
    if (mouseService)
        mouseService->currentCursor = refused ? &Window::MouseCursor::forbidden : &Window::MouseCursor::move;
}

// Press end, cancel and key release all come here, possibly one after another. The state test
// makes a second call do nothing, so the gesture is closed once per drag.
void AnchorControl::endDrag()
{
    if (dragState == DragNone)
        return;
    dragEvents.clear();
    dragState = DragNone;
    dragAnchors.clear();
    dragSnapPoints.clear();
    if (editService_)
        editService_->typedEdits.closeGesture(this);
}

bool AnchorControl::isSelectedMoveHandle(const AnchorItem& item) const
{
    return item.targetId == TargetPosition && (item.flags & FlagObjectHandle) && item.object && item.object->selected;
}

// Chooses the colour for the normal drawing pass; drawAnchors picks the hover and selection
// colours itself. Whatever matches no special case gets the plain Anchor brush.
const Platform::Draw2D::Brush& AnchorControl::itemBrush(const AnchorItem& item)
{
    using Window::StyleBrush;
    auto& brushes = *styleBrushes;
    if (item.kind == KindLine) {
        if (item.flags & FlagAxisX)
            return brushes[StyleBrush::HandleX];
        if (item.flags & FlagAxisY)
            return brushes[StyleBrush::HandleY];
        if (item.flags & FlagAxisZ)
            return brushes[StyleBrush::HandleZ];
    }
    // The handles of a moving value's section points show which section the
    // object settings window edits: its first point "in"; when that window
    // shows the section as a range, its second point "out".
    if ((item.kind == KindPoint || item.kind == KindPolygon) && item.targetId < TargetPosition) {
        if (const Component::SettingComponent* setting = Component::SettingComponent::instance()) {
            // For value handles the target id is the index of a section point. With currentSection
            // at 2, handle 2 is drawn as "in" and, in range view, handle 3 as "out".
            if (item.targetId == setting->currentSection)
                return brushes[StyleBrush::AnchorIn];
            if (setting->options.sectionViewMode == Component::SectionViewRange &&
                item.targetId == setting->currentSection + 1)
                return brushes[StyleBrush::AnchorOut];
        }
    }
    return brushes[StyleBrush::Anchor];
}

// Strokes most shapes twice, a wider edge first and the coloured line on top, so that they stand
// out on a picture of any colour. The width argument only matters for the corner, point, polygon
// and coloured polyline kinds; the others use fixed widths.
void AnchorControl::drawItem(const AnchorItem& item, const Platform::Draw2D::Brush& brush, float width, bool hovered)
{
    using Platform::Draw2D::PointF;
    auto& brushes = *styleBrushes;
    const auto& edge = brushes[Window::StyleBrush::AnchorEdge];
    Platform::Draw2D::RenderTarget& out = *target;
    const float ox = float(origin.x), oy = float(origin.y);
    const auto& pts = item.screenPoints;
    auto at = [&](size_t i) { return PointF{pts[i][0] + ox, pts[i][1] + oy}; };
    auto circle = [&](size_t i, float r) {
        QPainterPath path;
        path.addEllipse(QPointF(pts[i][0] + ox, pts[i][1] + oy), r, r);
        return PathShape(path);
    };
    auto polyline = [&](bool closed) {
        QPainterPath path;
        for (size_t i = 0; i < pts.size(); ++i) {
            if (i == 0)
                path.moveTo(pts[i][0] + ox, pts[i][1] + oy);
            else
                path.lineTo(pts[i][0] + ox, pts[i][1] + oy);
        }
        if (closed)
            path.closeSubpath();
        return PathShape(path);
    };
    const Platform::Draw2D::StrokeStyle* dotted = nullptr;
    // The move handle of an object keeps a solid outline; for other handles the point, polygon and
    // coloured polyline kinds use the dotted style.
    if (!(item.targetId == TargetPosition && (item.flags & FlagObjectHandle)))
        dotted = Resource::ResourceService::Get().strokeStyles.get(Resource::StrokeStyleList::Dot).get();
    // The helpers above index the points without a check. This test covers the kinds that need one
    // point; those that need two test for it in their own case.
    if (pts.empty())
        return;
    switch (item.kind) {
    case KindImage: {
        if (pts.size() < 2)
            return;
        // The hover pass comes after the normal one, so it adds only a frame and does not paint
        // the bitmap a second time.
        if (hovered) {
            const Platform::Draw2D::RectF r{pts[0][0] + ox, pts[0][1] + oy, pts[1][0] + ox, pts[1][1] + oy};
            out.drawRectangle(r, edge, EdgeWidth);
            out.drawRectangle(r, brush, HoverWidth);
            return;
        }
        // Indexed by the item's imageKind, so the order of the entries must not change. A value
        // outside the table throws.
        static constexpr Window::StyleBitmap images[] = {Window::StyleBitmap::CameraGrey,
                                                         Window::StyleBitmap::CameraGreen,
                                                         Window::StyleBitmap::CameraWhite,
                                                         Window::StyleBitmap::ClipWhite, Window::StyleBitmap::ClipGrey};
        if (item.imageKind < 0 || item.imageKind >= int32_t(std::size(images)))
            throw System::Exception::message("Anchor::AnchorItem::getImageBitmap", "invalid anchor image");
        out.drawBitmap((*styleBitmaps)[images[item.imageKind]],
                       {pts[0][0] + ox, pts[0][1] + oy, pts[1][0] + ox, pts[1][1] + oy}, 1.0f,
                       Platform::Draw2D::InterpolationMode::Linear);
        return;
    }
    case KindCross:
    case KindColorCross: {
        QPainterPath path;
        const QPointF c(pts[0][0] + ox, pts[0][1] + oy);
        // The coloured variant leaves out the arms and draws just the circle, in the item's own
        // colour, so the brush passed in has no effect on it.
        if (item.kind == KindCross) {
            path.moveTo(c - QPointF(CrossArm, 0));
            path.lineTo(c + QPointF(CrossArm, 0));
            path.moveTo(c - QPointF(0, CrossArm));
            path.lineTo(c + QPointF(0, CrossArm));
        }
        path.addEllipse(c, CrossCircle, CrossCircle);
        PathShape shape(path);
        out.drawGeometry(shape, edge, EdgeWidth);
        if (item.kind == KindColorCross) {
            Platform::Draw2D::SolidColorBrush own({item.color[0], item.color[1], item.color[2], item.color[3]});
            out.drawGeometry(shape, own, HoverWidth);
        } else {
            out.drawGeometry(shape, brush, HoverWidth);
        }
        return;
    }
    case KindLine:
        if (pts.size() < 2)
            return;
        // Both edge shapes go down before the coloured ones. Drawn later, the knob's edge would
        // cover the end of the coloured line.
        out.drawLine(at(0), at(1), edge, EdgeWidth);
        out.fillGeometry(circle(1, KnobEdgeRadius), edge);
        out.drawLine(at(0), at(1), brush, HoverWidth);
        out.fillGeometry(circle(1, KnobRadius), brush);
        return;
    case KindCorner: {
        const Platform::Draw2D::RectF r{pts[0][0] + ox - CornerHalf, pts[0][1] + oy - CornerHalf,
                                        pts[0][0] + ox + CornerHalf, pts[0][1] + oy + CornerHalf};
        // The corner is a square of 12 pixels around its point, filled while hovered and outlined
        // otherwise.
        if (hovered) {
            out.fillRectangle(r, brush);
        } else {
            out.drawRectangle(r, edge, width + EdgeExtra);
            out.drawRectangle(r, brush, width);
        }
        return;
    }
    case KindFilterPoint:
    case KindItemPoint:
    case KindPoint: {
        PathShape shape = circle(0, pointRadius(item.kind));
        out.drawGeometry(shape, edge, width + EdgeExtra);
        out.drawGeometry(shape, brush, width, dotted);
        return;
    }
    case KindPolygon: {
        PathShape shape = polyline(true);
        out.drawGeometry(shape, edge, width + EdgeExtra);
        out.drawGeometry(shape, brush, width, dotted);
        return;
    }
    case KindColorPolyline: {
        PathShape shape = polyline(false);
        // The colour comes from the item, so hovering shows only as a wider line.
        Platform::Draw2D::SolidColorBrush own({item.color[0], item.color[1], item.color[2], item.color[3]});
        out.drawGeometry(shape, edge, width + EdgeExtra);
        out.drawGeometry(shape, own, width, dotted);
        return;
    }
    case KindPolyline: {
        PathShape shape = polyline(false);
        out.drawGeometry(shape, edge, EdgeWidth);
        // Uses its own brush and a fixed width, so this kind looks the same in the normal and the
        // hover pass.
        out.drawGeometry(shape, brushes[Window::StyleBrush::AnchorLine], HoverWidth);
        return;
    }
    case KindPathMarker:
        out.fillGeometry(circle(0, DotEdgeRadius), edge);
        out.fillGeometry(circle(0, DotRadius), brush);
        return;
    // Guides are a single thin line without an edge, and hovering does not change them.
    case KindGuide:
        if (pts.size() >= 2)
            out.drawLine(at(0), at(1), brushes[Window::StyleBrush::GridLine], 1.0f);
        return;
    default:
        return;
    }
}

void AnchorControl::drawAnchors()
{
    if (anchors.items.empty())
        return;
    ControlScope scope(*this);
    std::vector<const AnchorItem*> drawn;
    for (const AnchorItem& item : anchors.items)
        if (!(item.flags & FlagNeverDrawn))
            drawn.push_back(&item);
    // Lower kinds are drawn first and higher ones over them, while items of one kind keep their
    // list order. Sorting pointers leaves anchors.items in place, which the candidates and
    // hover.item rely on.
    std::stable_sort(drawn.begin(), drawn.end(),
                     [](const AnchorItem* a, const AnchorItem* b) { return a->kind < b->kind; });
    const bool hideOthers = editService_->settings.mouseHoverHideOtherAnchor && hover.item;
    for (const AnchorItem* item : drawn) {
        // Tested before the other conditions, so the move handle of a selected object stays
        // visible with FlagNotDrawn set and while the handles of other owners are hidden.
        if (isSelectedMoveHandle(*item)) {
            drawItem(*item, (*styleBrushes)[Window::StyleBrush::AnchorSelect], HoverWidth, false);
            continue;
        }
        if (item->flags & FlagNotDrawn)
            continue;
        // While a handle is hovered and the setting is on, only items of the same owner and the
        // screen-fixed ones remain.
        if (hideOthers && item->owner != hover.item->owner && !(item->flags & FlagScreenFixed))
            continue;
        drawItem(*item, itemBrush(*item), NormalWidth, false);
    }
    // The hovered handle is drawn once more on top of everything. The drawing flags are not tested
    // here, so a handle with FlagNotDrawn appears while the pointer is on it.
    if (hover.item) {
        const AnchorItem& item = *hover.item;
        using Window::StyleBrush;
        StyleBrush brush = StyleBrush::AnchorHover;
        // Axis lines keep their own colour family when hovered, and a selected move handle keeps
        // the selection colour instead of the hover one.
        if (item.kind == KindLine && (item.flags & FlagAxisX))
            brush = StyleBrush::HandleXHover;
        else if (item.kind == KindLine && (item.flags & FlagAxisY))
            brush = StyleBrush::HandleYHover;
        else if (item.kind == KindLine && (item.flags & FlagAxisZ))
            brush = StyleBrush::HandleZHover;
        else if (isSelectedMoveHandle(item))
            brush = StyleBrush::AnchorSelect;
        drawItem(item, (*styleBrushes)[brush], HoverWidth, true);
    }
}

} // namespace Anchor
