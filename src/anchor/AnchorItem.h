#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Edit {
class Object;
}
namespace Effect {
class EffectBase;
}

namespace Anchor {

using Point2 = std::array<float, 2>;
using Vector4 = std::array<float, 4>;
// Rows first; points are row vectors (p' = p * M).
using Matrix4 = std::array<float, 16>;

// Kinds of handle.
enum Kind : int32_t {
    KindImage = 1,
    KindCross = 2,
    KindColorCross = 3,
    KindLine = 4,
    KindCorner = 5,
    KindFilterPoint = 6,
    KindItemPoint = 7,
    KindPoint = 8,
    KindPolygon = 9,
    KindColorPolyline = 10,
    KindPolyline = 11,
    KindPathMarker = 12,
    KindGuide = 13,
    KindArea = 14,
};

// Flag bits.
enum : uint32_t {
    FlagAxisX = 0x4,
    FlagAxisY = 0x8,
    FlagAxisZ = 0x10,
    FlagInteractive = 0x8000,
    FlagObjectHandle = 0x10000,
    // Placed in the column at the view's top right instead of projected.
    FlagScreenFixed = 0x20000,
    // A left press sends a press event and never starts a drag.
    FlagClickOnly = 0x40000,
    FlagSectionPoint = 0x80000,
    FlagAxisHandle = 0x100000,
    FlagSizeHandle = 0x200000,
    FlagSourceSize = 0x400000,
    FlagSnap = 0x2000000,
    FlagSnapSelected = 0x4000000,
    FlagSnapPoints = FlagSnap | FlagSnapSelected,
    FlagNeverDrawn = 0x8000000,
    FlagNeverHit = 0x10000000,
    FlagNotDrawn = 0x20000000,
    // A drag ignores the Shift axis lock.
    FlagFreeDrag = 0x40000000,
};

// Target ids that are not an effect's own index.
enum : int32_t {
    TargetPosition = 100000000,
    TargetClippingView = 200000000,
    TargetCameraView = 200000001,
};

// The pictures of icon buttons (kind 1): the camera control's view modes
// and the clipping view switched on or off.
enum ImageKind : int32_t {
    ImageCameraFreeView = 0,
    ImageCameraEditable = 1,
    ImageCameraLocked = 2,
    ImageClippingShown = 3,
    ImageClippingHidden = 4,
};

// One on-screen handle of a preview frame. Points are in normalised device
// coordinates (x and y from -1 to 1, y upward).
struct AnchorItem {
    AnchorItem() = default;
    AnchorItem(int32_t kind, uint32_t flags, std::shared_ptr<Edit::Object> object,
               std::shared_ptr<Effect::EffectBase> effect, int32_t targetId);

    int32_t kind = 0;
    std::shared_ptr<Edit::Object> object;
    // Receives the handle's events; none: the handle is not interactive.
    std::shared_ptr<Effect::EffectBase> effect;
    int32_t targetId = 0;
    uint32_t flags = 0;
    // Groups handles: the effect's address, or the object's for the path,
    // cross and marker items.
    const void* owner = nullptr;
    std::array<float, 4> color{};
    int32_t imageKind = 0;
    std::vector<Point2> points;
    // Snap points of the item.
    std::vector<Point2> extraPoints;
    Matrix4 matrix{};
    Vector4 position{};
    Vector4 currentPosition{};
    Vector4 handleA{};
    Vector4 handleB{};
    Vector4 anchorPosition{};
    std::string name;
    int32_t index = 0;

    // Filled on the main thread by the control that shows the handle:
    // the points in pixels of the control, their mean, and (polygons) the
    // largest distance from the mean to a point.
    std::vector<Point2> screenPoints;
    float centerX = 0.0f, centerY = 0.0f;
    float radius = 0.0f;

    // Maps the points into pixels: (cx + x sx, cy + y sy), sy negative
    // because pixels run downward; then fits the hit shape of the kind. An
    // axis handle seen end-on (a few pixels long) is marked neither drawn
    // nor hit.
    void layout(float cx, float cy, float sx, float sy);
    // Whether a pixel point lies on the handle's hit area.
    bool hitTest(int32_t x, int32_t y) const;
};

} // namespace Anchor
