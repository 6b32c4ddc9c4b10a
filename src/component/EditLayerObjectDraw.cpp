// The drawing of the timeline's object area: row backgrounds, layer-range
// bands, the tempo grid, the end of the scene, object boxes by kind with
// their overlays, waveforms, labels and section marks, the hover, drag and
// focus marks, the current frame, the selection rectangle, and the two marks
// drawn straight onto the window (the playback cursor and the guide line).
#include "component/EditComponent.h"
#include "component/EditLayerHeaderControl.h"
#include "component/EditLayerObjectControl.h"
#include "edit/EffectManager.h"
#include "effect/EffectBase.h"
#include "effect/EffectNames.h"
#include "media/WaveformBuffer.h"
#include "render/ObjectSectionTime.h"
#include "render/RenderObjectContext.h"
#include "resource/StrokeStyleList.h"
#include "window/StyleBrushList.h"

#include <algorithm>
#include <cmath>

namespace Component {

namespace {

using Window::StyleBrush;

// Unselected (gradient) and selected (solid) colours of the object kinds
// 1 to 9.
struct KindColours {
    StyleBrush plain;
    StyleBrush selected;
};

// Kinds 1 and 3, like any value without a case of its own, take the plain video colours from the
// default branch.
KindColours coloursOf(int kind)
{
    switch (kind) {
    case 2:
        return {StyleBrush::ObjectAudio, StyleBrush::ObjectAudioSelect};
    case 4:
    case 6:
        return {StyleBrush::ObjectVideoFilter, StyleBrush::ObjectVideoFilterSelect};
    case 5:
        return {StyleBrush::ObjectAudioFilter, StyleBrush::ObjectAudioFilterSelect};
    case 7:
    case 9:
        return {StyleBrush::ObjectVideoEffect, StyleBrush::ObjectVideoEffectSelect};
    case 8:
        return {StyleBrush::ObjectAudioEffect, StyleBrush::ObjectAudioEffectSelect};
    default:
        return {StyleBrush::ObjectVideo, StyleBrush::ObjectVideoSelect};
    }
}

// For an object whose first effect is not a filter, that first effect alone decides, whatever the
// later ones say. For a filter object one effect left on is enough. An object without effects
// counts as disabled.
bool isEnabled(const Edit::Object& object)
{
    if (object.effects.empty())
        return false;
    if (object.effects.front()->role != Effect::RoleFilter)
        return !object.effects.front()->disabled;
    return std::any_of(object.effects.begin(), object.effects.end(), [](const auto& e) { return !e->disabled; });
}

// Whether a video-and-sound input carries sound.
bool carriesSound(const Edit::Object& object)
{
    // The second effect is read below, so an object with a single effect has to leave here.
    if (object.effects.size() < 2)
        return false;
    const Effect::EffectBase& first = *object.effects[0];
    const Effect::EffectBase& second = *object.effects[1];
    return first.role == Effect::RoleInput && first.media == Effect::MediaVideoAudio &&
           second.media == Effect::MediaVideoAudio && object.effects[0]->queryMedia(0) != 0;
}

} // namespace

// The zoom is in pixels per 10000 frames, so the width is turned into frames and one more is added
// to cover a frame cut by the right edge. With displayFrame 100, width 1000 and zoom 20000 the
// result is 100 + 1 + 500 = 601. The cap leaves room for callers to add 1 without overflowing an
// int32_t.
int32_t EditLayerObjectControl::lastVisibleFrame() const
{
    const Edit::Scene& scene = *editService_->currentScene();
    return static_cast<int32_t>(std::min<int64_t>(
        static_cast<int64_t>(scene.displayFrame) + 1 + static_cast<int64_t>(controlRect.width) * 10000 /
                                                           std::max<int>(scene.zoom.value, 1),
        INT32_MAX - 1));
}

void EditLayerObjectControl::procPaint()
{
    if (!canPaint())
        return;
    // Comes before the loop because drawRow looks up the layer of each visible row.
    panel.ensureLayerSlots();
    ControlScope scope(*this);
    const Edit::Scene& scene = *editService_->currentScene();
    for (int32_t row = 0; row < panel.visibleLayerCount; ++row)
        drawRow(scene.displayLayer + row);
    const SelectionRect& r = selectionRect;
    // Both extents must be non-zero, so a rectangle dragged purely sideways or purely downwards is
    // not drawn.
    if (r.dx != 0 && r.dy != 0)
        drawRectangle(r.left, r.top, r.right, r.bottom, (*styleBrushes)[StyleBrush::BorderSelect], 2,
                      strokeStyles->get(Resource::StrokeStyleList::Dash).get());
    // The strip saved under the last mark predates this repaint. Dropping the flag turns the next
    // restoreSavedImage into a no-op instead of pasting old pixels over the new rows.
    savedImageHeld = false;
}

// Repaints a single row in its own paint group. Layers scrolled out of view are ignored, so
// callers may pass any layer number.
void EditLayerObjectControl::drawLayer(int32_t layer)
{
    if (!canPaint() || layer < 0)
        return;
    const Edit::Scene& scene = *editService_->currentScene();
    if (layer < scene.displayLayer || layer >= scene.displayLayer + panel.visibleLayerCount)
        return;
    PaintGroup group(*this);
    drawRow(layer);
    savedImageHeld = false;
}

// Paints back to front, each step covering the ones before: background, range bands, tempo grid,
// the part after the scene's end, objects, hover, focus, current frame. Changing the order changes
// what stays visible. Coordinates after the DrawScope are relative to the row's top left corner.
void EditLayerObjectControl::drawRow(int32_t layer)
{
    const Edit::Scene& scene = *editService_->currentScene();
    const int32_t row = layer - scene.displayLayer;
    if (layer < 0 || row < 0 || row >= panel.visibleLayerCount)
        return;
    const int32_t width = controlRect.width;
    const int32_t height = rowHeight;
    const int32_t top = controlRect.y + row * rowHeight;
    // The bottom is held to the visible rectangle, since the last row may reach below it.
    DrawScope scope(*this, controlRect.x, top, controlRect.x + width,
                    std::min(top + rowHeight, visibleRect.y + visibleRect.height), true);
    const int64_t zoom = std::max<int>(scene.zoom.value, 1);
    const int32_t f0 = scene.displayFrame;
    const int32_t f1 = lastVisibleFrame();
    auto x = [&](int64_t frame) { return framePixel(frame, f0, zoom); };
    const Edit::LayerObjectList& slot = scene.getLayer(layer);
    const Edit::Layer& record = *slot.layer;
    // Without a header the value is -1, which matches no row because negative layers have already
    // returned.
    const int32_t headerHover = panel.header ? panel.header->hoverLayer : -1;

    // The cursor's layer takes precedence over the hidden state: a hidden layer under the cursor
    // gets the selection colour.
    StyleBrush background = StyleBrush::Layer;
    if (layer == scene.cursorLayer)
        background = StyleBrush::LayerSelect;
    else if (record.hide)
        background = StyleBrush::LayerDisable;
    fillRectangle(0, 0, static_cast<float>(width), static_cast<float>(height), (*styleBrushes)[background]);
    // The hover colour is translucent: it goes over the row's own background,
    // never over what the row showed before (an object since moved away).
    if (layer == headerHover)
        fillRectangle(0, 0, static_cast<float>(width), static_cast<float>(height),
                      (*styleBrushes)[StyleBrush::LayerHover]);

    if (panel.displayLayerRange) {
        scene.forEachControlRange(layer, f0, f1, [&](int start, int end, bool last) {
            const int32_t x0 = x(start);
            // The range's end is inclusive, so its right edge is the start of the next frame.
            // Limiting it to f1, which lies at or past the right edge of the view, keeps a distant
            // end from giving huge coordinates. The sum is made in 64 bits so an end at the
            // int32_t maximum cannot overflow.
            const int32_t x1 = x(std::min<int64_t>(static_cast<int64_t>(end) + 1, f1));
            fillRectangle(static_cast<float>(x0), 0, static_cast<float>(x1), static_cast<float>(height),
                          (*styleBrushes)[StyleBrush::LayerRange]);
            const auto& frame = (*styleBrushes)[StyleBrush::LayerRangeFrame];
            drawLine(x0 + 1, 0, x0 + 1, height, frame, 2);
            drawLine(x1 - 1, 0, x1 - 1, height, frame, 2);
            // The bottom line is drawn just for the row flagged as last, so a range over several
            // layers reads as one frame. It is inset by 2 pixels at each side to meet the side
            // lines.
            if (last)
                drawLine(x0 + 2, height - 1, x1 - 2, height - 1, frame, 2);
        });
    }
    if (panel.tempoGrid)
        drawTempoGrid(f0, f1, height);

    // lastFrame still belongs to the scene, so the area after it begins one frame later. This fill
    // covers the grid and the bands but comes before the objects, which therefore stay visible
    // past the end.
    const int32_t endX = x(static_cast<int64_t>(scene.lastFrame) + 1);
    if (endX <= width) {
        fillRectangle(static_cast<float>(endX), 0, static_cast<float>(width), static_cast<float>(height),
                      (*styleBrushes)[layer == scene.cursorLayer ? StyleBrush::LayerSelect : StyleBrush::LayerDisable]);
        drawLine(endX, 1, endX, height, (*styleBrushes)[StyleBrush::GuideLine]);
    }
    drawLine(-1, 0, width + 1, 0, (*styleBrushes)[StyleBrush::Border]);

    // Right edge of the last object that had to be widened to one pixel. When zoomed out, several
    // objects can fall on the same pixel: after one widened to 1..2, a neighbour at 1..1 is
    // skipped and one at 1..4 is drawn from 2. The starting value affects nothing but edges more
    // than 100000 pixels left of the view.
    int32_t pushed = -100000;
    for (size_t i = slot.lowerBoundByEnd(f0); i < slot.objects.size(); ++i) {
        const Edit::Object& object = *slot.objects[i];
        if (object.layer != layer || object.end < f0)
            continue;
        // Stopping here relies on the list being in ascending order of start; an object out of
        // order behind this one would not be drawn.
        if (object.start > f1)
            break;
        int32_t x0 = x(object.start);
        int32_t x1 = x(static_cast<int64_t>(object.end) + 1);
        if (x0 < pushed) {
            if (x1 <= pushed)
                continue;
            x0 = pushed;
        }
        // An object narrower than a pixel still gets one, so it does not vanish at low zoom.
        if (x0 == x1) {
            x1 = x0 + 1;
            pushed = x1;
        }
        if (object.effects.empty())
            continue;
        // EffectManager takes a non-const object, hence the cast; the object is just asked for its
        // kind here.
        const int kind = Edit::EffectManager(const_cast<Edit::Object&>(object)).getObjectType();
        const KindColours colours = coloursOf(kind);
        if (object.selected) {
            fillRectangle(static_cast<float>(x0), boxTop, static_cast<float>(x1), static_cast<float>(height),
                          (*styleBrushes)[colours.selected]);
        } else {
            fillGradientRect(x0, boxTop, x1, height, styleBrushes->gradient(colours.plain));
            // The fades cover the lower part of the box and are left out on selected objects. In a
            // row 35 pixels high the sound fade runs from 21 to 35 and the clipping fade from 31
            // to 35, over the sound one.
            if (carriesSound(object))
                fillVerticalGradientRect(x0, (height + 5) / 2 + 1, x1, height,
                                         styleBrushes->gradient(StyleBrush::ObjectAudioFade));
            if (object.clipping)
                fillVerticalGradientRect(x0, 3 * (height + 5) / 4 + 1, x1, height,
                                         styleBrushes->gradient(StyleBrush::ClippingObjectFade));
        }
        // A box under 6 pixels wide keeps its colour but gets no waveform, label or section marks.
        if (x1 - x0 < 6)
            continue;
        const Effect::EffectBase& first = *object.effects.front();
        const bool enabled = isEnabled(object);
        bool hideName = false;
        // Wider than carriesSound: a pure audio input counts too, and so does a video-and-sound
        // input whose second effect is audio only.
        const bool sound = first.role == Effect::RoleInput &&
                           (first.media == Effect::MediaAudio ||
                            (first.media == Effect::MediaVideoAudio && object.effects.size() > 1 &&
                             (object.effects[1]->media == Effect::MediaAudio ||
                              object.effects[1]->media == Effect::MediaVideoAudio) &&
                             object.effects[0]->queryMedia(0) != 0));
        // Drawn before the label because the result decides whether the label appears at all.
        if (panel.displayWaveform && sound && !record.hide && enabled)
            hideName = drawWaveform(object, f0, x0, x1, height);
        int32_t left = x0 + 4;
        // Keeps the name readable when the object begins left of the view: with x0 at -200 the
        // text starts at 1 instead of -196.
        if (panel.displayObjectNameFromHead)
            left = std::max(x0 + 4, 1);
        if (x1 - left > 0 && !hideName) {
            std::wstring label = object.name;
            // An unnamed object shows its first effect's name. A filter object shows its second
            // effect instead, as the first is merely the filter object entry itself.
            if (label.empty()) {
                const bool filterObject = first.isNamed(Effect::EffectName::FilterObject) && object.effects.size() > 1;
                label = (filterObject ? *object.effects[1] : first).getDisplayName();
            }
            // Cuts a long name off at the right edge of the box. Inside this scope the text
            // position starts again at 0, 0.
            DrawScope clip(*this, left, nameOffset, x1, height, false);
            drawText(label, textFormat,
                     (*styleBrushes)[!record.hide && enabled ? StyleBrush::Text : StyleBrush::TextDisable], 0, 0,
                     x1 - left, height - nameOffset);
        }
        // Section starts are stored relative to the object's start. The mark sits on the middle of
        // the frame, which is what doubling and adding 1 does: 10 frames right of the view's start
        // at zoom 20000 gives 21 * 20000 / 20000 = 21, the middle of pixels 20 to 22.
        for (int point : object.sectionStarts) {
            const int64_t f = static_cast<int64_t>(object.start) + point;
            const int32_t centre = static_cast<int32_t>(((f - f0) * 2 + 1) * zoom / 20000);
            drawSectionMark(centre, x0, x1, (*styleBrushes)[StyleBrush::ObjectSection]);
        }
    }

    // Done after the loop over the objects, so that a neighbour's box cannot cover the outline.
    if (hover.object && hover.object->layer == layer && hover.object->end >= f0 && hover.object->start <= f1) {
        const Edit::Object& object = *hover.object;
        const int32_t x0 = x(object.start);
        const int32_t xe = x(static_cast<int64_t>(object.end) + 1);
        // xr is the last pixel inside the box, never left of x0. x1 is widened by one when the
        // object takes up no pixel, as in the loop above.
        const int32_t xr = std::max(x0, xe - 1);
        const int32_t x1 = x0 == xe ? xe + 1 : xe;
        const auto& select = (*styleBrushes)[StyleBrush::BorderSelect];
        // An unselected object gets a full outline. A selected one already stands out by its
        // colour, so just the edge being dragged is marked.
        if (!object.selected) {
            drawRectangle(x0, boxTop, x1, height, (*styleBrushes)[StyleBrush::ObjectHover], 2);
        } else if (dragMode == DragLeftEdge) {
            drawLine(x0, boxTop, x0, height, select, 2);
        } else if (dragMode == DragRightEdge) {
            drawLine(xr, boxTop, xr, height, select, 2);
        }
        if (hover.zone == ZoneSection) {
            const int32_t k = hover.section;
            // Boundary 0 is the object's start, 1 to n are the section starts, and a higher number
            // is the frame after the end. For an object from 100 to 199 with one section start of
            // 40, the boundaries 0, 1 and 2 lie at 100, 140 and 200.
            int64_t frame = static_cast<int64_t>(object.end) + 1;
            if (k <= 0)
                frame = object.start;
            else if (k <= static_cast<int32_t>(object.sectionStarts.size()))
                frame = static_cast<int64_t>(object.start) + object.sectionStarts[static_cast<size_t>(k - 1)];
            const int32_t centre = static_cast<int32_t>(((frame - f0) * 2 + 1) * zoom / 20000);
            if (x1 - x0 >= 4)
                drawSectionMark(centre, x0, x1, select);
            if (dragMode == DragSection && object.selected)
                drawLine(centre, boxTop, centre, height, select, 2);
        }
    }
    // A selected focus object gets no dotted outline, as the selection colour already shows it.
    if (const Edit::ObjectPtr& focus = focusTracker.object;
        focus && focus->layer == layer && !focus->selected && focus->end >= f0 && focus->start <= f1) {
        const int32_t x0 = x(focus->start);
        int32_t x1 = x(static_cast<int64_t>(focus->end) + 1);
        if (x1 == x0)
            ++x1;
        // The half-pixel offsets put the thin line on pixel centres, inside the box.
        const float points[] = {x0 + 0.5f, boxTop + 0.5f, x1 - 0.5f, boxTop + 0.5f,
                                x1 - 0.5f, height - 0.5f, x0 + 0.5f, height - 0.5f};
        drawPath(points, 4, (*styleBrushes)[StyleBrush::BorderSelect], 1.2f,
                 strokeStyles->get(Resource::StrokeStyleList::Dot).get());
    }
    // Drawn last so that objects do not hide the current frame. A frame wider than one pixel is
    // filled over its whole width, otherwise a single line stands for it.
    const int32_t cursor = scene.cursorFrame;
    if (cursor >= f0 && cursor <= f1) {
        const int32_t c0 = x(cursor);
        const int32_t c1 = x(static_cast<int64_t>(cursor) + 1);
        if (c1 - c0 > 1)
            fillRectangle(static_cast<float>(c0), 1, static_cast<float>(c1), static_cast<float>(height),
                          (*styleBrushes)[StyleBrush::FrameCursorWide]);
        else
            drawLine(c0, 1, c0, height, (*styleBrushes)[StyleBrush::FrameCursor]);
    }
}

// A small triangle pointing down, with its tip at y 6, where the object box begins. Its upper
// corners are held within left and right so the mark does not spill onto a neighbouring object;
// the tip keeps its place.
void EditLayerObjectControl::drawSectionMark(int32_t x, int32_t left, int32_t right,
                                             const Platform::Draw2D::Brush& brush)
{
    const float points[] = {static_cast<float>(std::max(left, x - 4)), 2.0f, static_cast<float>(std::min(right, x + 5)),
                            2.0f, x + 0.5f, 6.0f};
    fillPath(points, brush);
}

// d / e is the number of frames per beat and off the offset in frames, so beat i lies at i * d / e
// + off. At 30 frames per second and 120 beats per minute that is 1800 / 120 = 15 frames.
void EditLayerObjectControl::drawTempoGrid(int32_t f0, int32_t f1, int32_t height)
{
    const Edit::Scene& scene = *editService_->currentScene();
    const int64_t zoom = std::max<int>(scene.zoom.value, 1);
    auto x = [&](int64_t frame) { return framePixel(frame, f0, zoom); };
    double d = static_cast<double>(scene.videoRate) * 60;
    const double e = static_cast<double>(static_cast<float>(scene.videoScale) * scene.tempoBpm);
    const double off = static_cast<double>(static_cast<float>(scene.videoRate) * scene.tempoOffset /
                                           static_cast<float>(std::max(scene.videoScale, 1)));
    int32_t bar = scene.tempoBeat;
    auto spacing = [&] { return x(static_cast<int64_t>(d / e + off)) - x(static_cast<int64_t>(off)); };
    // spacing() divides by e, so the sign tests have to come first. When beats are closer than 6
    // pixels the grid falls back to whole bars: with 4 beats the step grows from 15 to 60 frames,
    // and bar = 1 makes every line a bar line. If bars are too dense as well, nothing is drawn.
    if (!(d > 0 && e > 0 && spacing() >= 6)) {
        if (scene.tempoBeat < 2)
            return;
        d *= scene.tempoBeat;
        bar = 1;
        if (!(d > 0 && e > 0 && spacing() >= 6))
            return;
    }
    // The conversion rounds towards zero, so the first or last line may fall just outside the
    // view, where the row's scope cuts it off.
    const int64_t first = static_cast<int64_t>((f0 - off) * e / d);
    const int64_t last = static_cast<int64_t>((f1 - off) * e / d);
    const auto* dashed = strokeStyles->get(Resource::StrokeStyleList::Dash).get();
    for (int64_t i = first; i <= last; ++i) {
        const int32_t at = x(static_cast<int64_t>(static_cast<double>(i) * d / e + off));
        // A beat count of 0 means no bar lines, and testing it first avoids a division by zero.
        // Beats before the offset have negative numbers, and the remainder test holds for them
        // too.
        const bool barLine = bar != 0 && i % bar == 0;
        drawLine(at, 1, at, height, (*styleBrushes)[barLine ? StyleBrush::Border : StyleBrush::GuideLine], 1, dashed);
    }
}

// Draws one vertical bar per pixel column from the first effect's waveform. The result tells
// drawRow to leave out the name: it is true when the waveform is drawn in the emphasised colour,
// and false when there is nothing to draw or the name should stay on top.
bool EditLayerObjectControl::drawWaveform(const Edit::Object& object, int32_t f0, int32_t left, int32_t right,
                                          int32_t height)
{
    const Edit::Scene& scene = *editService_->currentScene();
    const int32_t c0 = std::max(left, 0);
    // Each bar is filled from c + 0.5 to c + 1.5, so the last column is left out to stay inside
    // the box. The test below also keeps the division for perColumn away from zero.
    const int32_t ce = std::min(controlRect.width, right) - 1;
    if (c0 >= ce)
        return false;
    const std::shared_ptr<Effect::EffectBase>& effect = object.effects.front();
    const std::shared_ptr<Media::WaveformBuffer> waveform = effect->getWaveform();
    if (!waveform || waveform->columns == 0)
        return false;
    const bool emphasised = panel.hideObjectNameWaveform || hover.object.get() == &object;
    const auto& brush = (*styleBrushes)[emphasised ? StyleBrush::ObjectWaveformFirst : StyleBrush::ObjectWaveformSecond];
    const int64_t zoom = std::max<int>(scene.zoom.value, 1);
    auto frameOf = [&](int32_t c) { return static_cast<double>(c) * 10000 / static_cast<double>(zoom) + f0; };
    const double perColumn = (frameOf(ce) - frameOf(c0)) / (ce - c0);
    double f = frameOf(c0);
    // While the left edge of a single selected object is dragged, sampling is shifted by the
    // distance the edge has moved since the drag began. An edge taken from 100 to 110 reads 10
    // frames further on.
    if (dragMode == DragLeftEdge && object.selected && scene.selection.objects.size() == 1)
        f += object.start - rangeSelection.minStart;
    // Maps the 256 sample levels onto the box height, the row less the 6 pixels above it. In a row
    // of 38 pixels k is 0.125, so the middle level 128 lies 16 pixels above the bottom.
    const double k = (height - 6) / 256.0;
    const uint8_t* bytes = static_cast<const uint8_t*>(waveform->bytes.data());
    const int64_t lastEntry = static_cast<int64_t>(waveform->columns) - 1;
    // Each entry is two bytes, the minimum first and the maximum second; part 0 asks for the
    // maximum. Past the end the middle level 128 is returned, which the interpolation needs when
    // it reads i + 1 at the last entry.
    auto entry = [&](int64_t i, int part) -> double {
        if (i > lastEntry)
            return 128.0;
        return bytes[i * 2 + (part == 0 ? 1 : 0)];
    };
    Render::RenderObjectContext context;
    context.scene = &scene;
    Edit::ObjectPtr owner;
    // bindObject is given the shared pointer, but this method has just a reference, so the pointer
    // is looked up by address in the object's layer. An object that is not in that list gets no
    // waveform.
    for (const Edit::ObjectPtr& candidate : scene.getLayer(object.layer).objects)
        if (candidate.get() == &object)
            owner = candidate;
    if (!owner)
        return false;
    context.bindObject(owner);
    // Converts a timeline frame to a position in the waveform's entries, going through the
    // object's section time. The shared context is rewritten by each call.
    auto position = [&](double frame) {
        context.frame = static_cast<int32_t>(frame);
        context.time = frame;
        Render::getObjectSectionTime(context.sectionTime, object, context.frame, frame);
        return effect->getWaveformPosition(context);
    };
    double p = position(f);
    // The end position of one column is the start of the next, so the position is worked out once
    // per column and no gap arises between them.
    for (int32_t c = c0; c < ce; ++c) {
        const double q = p;
        f += perColumn;
        p = position(f);
        const int64_t i = static_cast<int64_t>(q);
        const int64_t j = static_cast<int64_t>(p);
        // Columns whose sound lies outside the waveform stay blank, but p and f have already moved
        // on for the next one.
        if (i < 0 || j < 0 || i > lastEntry || j > lastEntry)
            continue;
        double maximum = 0, minimum = 0;
        // Less than one entry per column: blend the two neighbours. Position 10.25 takes three
        // quarters of entry 10 and one quarter of entry 11.
        if (std::fabs(q - p) < 1) {
            const double t = q - static_cast<double>(i);
            maximum = entry(i, 0) + (entry(i + 1, 0) - entry(i, 0)) * t;
            minimum = entry(i, 1) + (entry(i + 1, 1) - entry(i, 1)) * t;
        } else {
            // Several entries per column: take the extremes of four evenly spaced ones. From 100
            // to 140 these are 100, 110, 120 and 130; entry 140 opens the next column. The step is
            // negative when the position runs backwards.
            const double step = static_cast<double>(j - i) * 0.25;
            maximum = 0;
            minimum = 255;
            for (int n = 0; n < 4; ++n) {
                const int64_t at = i + static_cast<int64_t>(std::round(step * n));
                if (at < 0 || at > lastEntry)
                    continue;
                maximum = std::max(maximum, entry(at, 0));
                minimum = std::min(minimum, entry(at, 1));
            }
        }
        // The absolute form grows from the bottom, with the larger distance from 128 doubled to
        // use the full height. Levels 168 and 108 are 40 and 20 away, giving a bar from 0 to 80.
        if (panel.displayAbsoluteWaveform) {
            maximum = 2 * std::max(std::fabs(maximum - 128), std::fabs(minimum - 128));
            minimum = 0;
        }
        fillRectangle(c + 0.5f, static_cast<float>(height - maximum * k), c + 1.5f,
                      static_cast<float>(height - minimum * k), brush);
    }
    return emphasised;
}

// Works once per saved strip: the flag is cleared, so a second call does nothing until another
// mark is drawn.
void EditLayerObjectControl::restoreSavedImage()
{
    if (!savedImageHeld)
        return;
    savedImageHeld = false;
    savedImage.popImage();
}

// Does not put back an earlier strip itself, unlike drawGuideLine. When the cursor moves,
// restoreSavedImage has to run before this, or the old mark stays on the window.
void EditLayerObjectControl::drawPlayerCursor()
{
    if (!canPaint() || playbackFrame < 0)
        return;
    const Edit::Scene& scene = *editService_->currentScene();
    const int32_t p = playbackFrame;
    if (p < scene.displayFrame || p > lastVisibleFrame())
        return;
    const int32_t x0 = pixelOf(p);
    const int32_t x1 = pixelOf(static_cast<int64_t>(p) + 1);
    const int32_t height = controlRect.height;
    position = {controlRect.x, controlRect.y};
    // The strip is taken before anything is drawn, so it holds the picture without the cursor. It
    // is one pixel wider than the frame, which leaves room for the line when the frame takes up no
    // whole pixel.
    savedImage.pushImage(&position, this, x0, x1 - x0 + 1, height);
    savedImageHeld = true;
    PaintGroup group(*this);
    DrawScope scope(*this, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                    controlRect.y + height, true);
    if (x1 - x0 > 1)
        fillRectangle(static_cast<float>(x0), 1, static_cast<float>(x1), static_cast<float>(height),
                      (*styleBrushes)[StyleBrush::PlayerCursor]);
    else
        drawLine(x0, 1, x0, height, (*styleBrushes)[StyleBrush::PlayerCursor]);
}

void EditLayerObjectControl::drawGuideLine(int32_t frame)
{
    if (!canPaint())
        return;
    // Comes before the range test, so a frame outside the view still removes the previous line.
    restoreSavedImage();
    const Edit::Scene& scene = *editService_->currentScene();
    if (frame < scene.displayFrame || frame > lastVisibleFrame())
        return;
    const int32_t x0 = pixelOf(frame);
    // The line goes through the middle of the frame: between pixels 20 and 30 it is drawn at 25.
    // The strip saved below is 2 pixels wide to cover it.
    const int32_t middle = x0 + (pixelOf(static_cast<int64_t>(frame) + 1) - x0) / 2;
    const int32_t height = controlRect.height;
    position = {controlRect.x, controlRect.y};
    savedImage.pushImage(&position, this, middle, 2, height);
    savedImageHeld = true;
    PaintGroup group(*this);
    DrawScope scope(*this, controlRect.x, controlRect.y, controlRect.x + controlRect.width,
                    controlRect.y + height, true);
    drawLine(middle, 1, middle, height, (*styleBrushes)[StyleBrush::GuideLine]);
}

} // namespace Component
