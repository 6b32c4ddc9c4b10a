#pragma once

#include "media/ComResource.h"
#include "platform/draw2d/Brush.h"
#include "platform/draw2d/Bitmap.h"

#include <array>
#include <cstddef>
#include <memory>

namespace Media {
class RenderTarget;
}

namespace Window {

// The style brushes of one top-level window, by place; each is made from its
// style.conf [Color] key on first use and kept for the window's life, so a
// colour read then stays until the window goes.
enum class StyleBrush : size_t {
    Background, WindowBorder, WindowSeparator, Grouping, GroupingHover, GroupingSelect, Border, BorderFocus,
    BorderSelect, BorderHalf, Footer, FooterProgressFirst, FooterProgressSecond, TitleHeader, Text, TextDisable,
    TextSelect, ButtonBody, ButtonBodyHover, ButtonBodyPress, ButtonBodyDisable, ButtonBodySelect, SliderCursor,
    TrackBarRange, ZoomGauge, ZoomGaugeHover, ZoomGaugeOff, ZoomGaugeOffHover, Layer, LayerHeader, LayerHover,
    LayerDisable, LayerSelect, LayerRange, LayerRangeFrame, ObjectVideo, ObjectVideoSelect, ObjectVideoFilter,
    ObjectVideoFilterSelect, ObjectVideoEffect, ObjectVideoEffectSelect, ObjectAudio, ObjectAudioSelect,
    ObjectAudioFilter, ObjectAudioFilterSelect, ObjectAudioEffect, ObjectAudioEffectSelect, ObjectControl,
    ObjectControlSelect, ObjectAudioFade, ClippingObjectFade, ClippingObjectMask, ObjectHover, ObjectSection,
    ObjectWaveformFirst, ObjectWaveformSecond, FrameRangeSelect, FrameRangeOutside, FrameCursor, FrameCursorWide,
    PlayerCursor, GuideLine, GridLine, Anchor, AnchorLine, AnchorIn, AnchorOut, AnchorSelect, AnchorHover,
    AnchorEdge, HandleX, HandleY, HandleZ, HandleXHover, HandleYHover, HandleZHover, OutsideDisplay,
    LevelMeterRedFirst, LevelMeterRedSecond, LevelMeterYellowFirst, LevelMeterYellowSecond, LevelMeterGreenFirst,
    LevelMeterGreenSecond,
    Count,
};

inline constexpr size_t styleBrushCount = static_cast<size_t>(StyleBrush::Count);
static_assert(styleBrushCount == 83);

// How an entry is made from its key's colour list.
enum class StyleBrushKind {
    Solid,       // the single colour
    SolidFirst,  // the first colour of the list
    SolidSecond, // the second colour (the last when there is one only)
    Gradient,    // from the first to the last colour
    Fade,        // from the last colour to the same colour fully transparent
    Half,        // the colour at half its opacity
};

struct StyleBrushEntry {
    const char* key;
    StyleBrushKind kind;
};

// The key and kind of every entry, in list order.
const std::array<StyleBrushEntry, styleBrushCount>& styleBrushEntries();

class StyleBrushList {
public:
    // `holder` is the window's target the brushes are made for.
    explicit StyleBrushList(const Media::RenderTarget* holder);

    // The entry's brush, made on first use; a missing or malformed colour
    // throws from here.
    const Platform::Draw2D::Brush& operator[](StyleBrush index);
    // A gradient or fade entry, whose end points the drawing code sets.
    Platform::Draw2D::LinearGradientBrush& gradient(StyleBrush index);
    // Whether the entry was made already.
    bool isMade(StyleBrush index) const;

private:
    const Media::RenderTarget* holder_;
    std::array<std::shared_ptr<Platform::Draw2D::Brush>, styleBrushCount> brushes_;
};

// The style bitmaps of one window (32 x 32 PNG pictures of the program), by
// place; made on first use.
enum class StyleBitmap : size_t {
    CameraGreen, CameraWhite, CameraGrey, ArrowUp, ArrowDown, Loop, Speaker, ZoomIn, LockClosed, LockOpen,
    ClipWhite, ClipGrey, LinkWhite, LinkGrey, Film, Picture, Gear, Sparkle, LetterT, Eyedropper, Clock, Colors,
    Stack, Magnifier,
    Count,
};

inline constexpr size_t styleBitmapCount = static_cast<size_t>(StyleBitmap::Count);
static_assert(styleBitmapCount == 24);

// The program resource id of each bitmap entry.
const std::array<int, styleBitmapCount>& styleBitmapResources();

class StyleBitmapList {
public:
    explicit StyleBitmapList(const Media::RenderTarget* holder);

    const Platform::Draw2D::Bitmap& operator[](StyleBitmap index);

private:
    const Media::RenderTarget* holder_;
    std::array<std::shared_ptr<Platform::Draw2D::Bitmap>, styleBitmapCount> bitmaps_;
};

} // namespace Window
