// What the timeline's object area draws, read as pixels of the real panel:
// box colours by object kind, the layer-range band of a control object, the
// tempo grid, the shading after the scene's end, the sound waveform, the
// translucent hover colour over a row's own background, the object labels
// and objects thinner than a pixel.
#include "TimelineFixture.h"

#include "edit/EffectManager.h"
#include "effect/builtin/AudioLoad.h"
#include "effect/builtin/GroupControl.h"
#include "media/WaveformBuffer.h"
#include "render/RenderObjectContext.h"
#include "setting/SettingService.h"
#include "support/Screenshots.h"

#include <cstring>
#include <functional>
#include <sstream>

namespace TimelineTest {
namespace {

using TimelineDraw = TimelineFixture;

// Frames a second of the fixture's scene.
constexpr int Rate = 30;
// The top of the object boxes in a row.
constexpr int BoxTop = 6;

// One colour of a style.conf value ("rrggbb" or "rrggbbaa", a list of them
// separated by commas), with straight alpha.
QRgb styleColour(const char* key, size_t index = 0)
{
    std::stringstream list(System::Singleton<Setting::SettingService>::instance()->color.value(key).text);
    std::vector<std::string> colours;
    for (std::string entry; std::getline(list, entry, ',');)
        colours.push_back(entry);
    const std::string& hex = colours.at(std::min(index, colours.size() - 1));
    const auto value = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
    if (hex.size() == 8)
        return qRgba(int(value >> 24), int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
    return 0xFF000000u | value;
}
QRgb lastStyleColour(const char* key)
{
    return styleColour(key, 1000);
}

// `over` (straight alpha) put over an opaque colour.
QRgb blendOver(QRgb under, QRgb over)
{
    const int a = qAlpha(over);
    auto mix = [a](int u, int o) { return (o * a + u * (255 - a) + 127) / 255; };
    return qRgb(mix(qRed(under), qRed(over)), mix(qGreen(under), qGreen(over)), mix(qBlue(under), qBlue(over)));
}

::testing::AssertionResult near(QRgb actual, QRgb expected, int tolerance)
{
    if (std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
        std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
        std::abs(qBlue(actual) - qBlue(expected)) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << actual << " is not " << (expected | 0xFF000000u);
}

// A sound whose waveform is given: loud (full scale) for its first second,
// silent after, at one waveform entry per 1/128 s of the object's time.
class FixedWaveformSound : public Effect::AudioLoad {
public:
    FixedWaveformSound()
    {
        waveform->allocateBlocks(2);
        auto* bytes = static_cast<uint8_t*>(waveform->bytes.data());
        for (uint32_t i = 0; i < waveform->columns; ++i) {
            const bool loud = i < Media::WaveformBuffer::ColumnsPerBlock;
            bytes[i * 2] = loud ? 0 : 128;       // minimum
            bytes[i * 2 + 1] = loud ? 255 : 128; // maximum
        }
    }
    std::shared_ptr<Media::WaveformBuffer> getWaveform() override { return waveform; }
    double getWaveformPosition(Render::RenderObjectContext& context) override
    {
        return (context.time - context.object->start) / Rate * Media::WaveformBuffer::ColumnsPerBlock;
    }

    std::shared_ptr<Media::WaveformBuffer> waveform = std::make_shared<Media::WaveformBuffer>();
};

class TimelinePicture : public TimelineDraw {
protected:
    TimelinePicture()
    {
        scene().videoRate = Rate;
        scene().videoScale = 1;
        // The current layer is out of the way; its row has its own colour.
        scene().cursorLayer = 12;
        resetDisplayOptions();
    }
    // The options are saved with the panel: the next test starts from the
    // defaults again.
    ~TimelinePicture() override { resetDisplayOptions(); }

    void resetDisplayOptions()
    {
        Component::EditComponent& p = panel();
        p.displayLayerRange = 1;
        p.tempoGrid = 0;
        p.displayObjectNameFromHead = 0;
        p.displayWaveform = 1;
        p.hideObjectNameWaveform = 0;
        p.displayAbsoluteWaveform = 0;
    }

    // An object on a row below the view makes the scene this long.
    void extendScene(int lastFrame) { addObject(30, 0, lastFrame); }

    QImage picture()
    {
        // The current frame's cursor at the scene's start, away from what
        // the tests look at.
        scene().cursorFrame = 0;
        panel().procPaint();
        return canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The window point of a pixel of a layer's row, `x` from the area's
    // left edge and `y` from the row's top.
    QPoint rowPoint(int layer, int x, int y)
    {
        const auto& a = area();
        return QPoint(a.controlRect.x + x, a.controlRect.y + (layer - scene().displayLayer) * a.rowHeight + y);
    }
    int frameX(int frame) { return Component::framePixel(frame, scene().displayFrame, scene().zoom.value); }
    int rowHeight() { return area().rowHeight; }
};

TEST_F(TimelinePicture, BoxesTakeTheColoursOfTheirKindSelectedOnesSolid)
{
    struct Case {
        const wchar_t* effect;
        int kind;
        const char* colour;
        bool selected;
    };
    const Case cases[] = {
        {figure, 1, "ObjectVideo", false},
        {figure, 1, "ObjectVideoSelect", true},
        {L"音声ファイル", 2, "ObjectAudio", false},
        {L"フィルタオブジェクト", 6, "ObjectVideoFilter", false},
        {L"ぼかし", 7, "ObjectVideoEffect", false},
        {L"グループ制御", 9, "ObjectVideoEffect", false},
        {L"グループ制御", 9, "ObjectVideoEffectSelect", true},
    };
    extendScene(299);
    std::vector<Edit::ObjectPtr> objects;
    for (size_t i = 0; i < std::size(cases); ++i) {
        Edit::ObjectPtr object = addObject(int(i), 10, 29, cases[i].effect);
        if (cases[i].selected)
            scene().selectObject(object);
        if (auto* group = dynamic_cast<Effect::GroupControl*>(object->effects.front().get())) {
            group->layerRange.value = 1; // only the next row
            scene().layers.at(i)->needRangeIndex = true;
        }
        objects.push_back(object);
    }
    scene().updateLayers();
    const QImage shown = picture();
    ::Test::saveScreenshot(shown, "timeline-kinds");
    const int x0 = frameX(10), x1 = frameX(30);
    const int y = rowHeight() - 2;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.colour);
        ASSERT_EQ(Edit::EffectManager(*objects[i]).getObjectType(), c.kind);
        if (c.selected) {
            // One colour across the box.
            EXPECT_TRUE(near(shown.pixel(rowPoint(int(i), x0 + 1, y)), styleColour(c.colour), 0));
            EXPECT_TRUE(near(shown.pixel(rowPoint(int(i), x1 - 2, y)), styleColour(c.colour), 0));
        } else {
            // From the first colour at the start to the last at the end.
            EXPECT_TRUE(near(shown.pixel(rowPoint(int(i), x0, y)), styleColour(c.colour), 2));
            EXPECT_TRUE(near(shown.pixel(rowPoint(int(i), x1 - 1, y)), lastStyleColour(c.colour), 2));
        }
        // Above the box the row's own background (the rows under a group
        // control show its band there).
        if (i <= 5) {
            EXPECT_TRUE(near(shown.pixel(rowPoint(int(i), x0 + 2, BoxTop - 2)), styleColour("Layer"), 0));
        }
    }
}

TEST_F(TimelinePicture, LayerRangeBandCoversTheControlledRowsAndClosesOnTheLast)
{
    extendScene(299);
    Edit::ObjectPtr group = addObject(3, 20, 39, L"グループ制御");
    dynamic_cast<Effect::GroupControl&>(*group->effects.front()).layerRange.value = 2;
    scene().layers.at(3)->needRangeIndex = true;
    scene().updateLayers();
    const QImage shown = picture();
    ::Test::saveScreenshot(shown, "timeline-layer-range");
    const int x0 = frameX(20), x1 = frameX(40), middle = (x0 + x1) / 2, h = rowHeight();
    const QRgb layer = styleColour("Layer");
    const QRgb band = blendOver(layer, styleColour("LayerRange"));
    const QRgb frame = styleColour("LayerRangeFrame");
    for (int row : {4, 5}) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(near(shown.pixel(rowPoint(row, middle, h / 2)), band, 1));
        // Two-pixel side lines, their left pixel one in from the band's edges.
        EXPECT_TRUE(near(shown.pixel(rowPoint(row, x0 + 1, h / 2)), frame, 0));
        EXPECT_TRUE(near(shown.pixel(rowPoint(row, x1 - 1, h / 2)), frame, 0));
        // Outside the band the plain row.
        EXPECT_TRUE(near(shown.pixel(rowPoint(row, x0 - 3, h / 2)), layer, 0));
        EXPECT_TRUE(near(shown.pixel(rowPoint(row, x1 + 3, h / 2)), layer, 0));
    }
    // The bottom line closes the band on the last row only.
    EXPECT_TRUE(near(shown.pixel(rowPoint(4, middle, h - 1)), band, 1));
    EXPECT_TRUE(near(shown.pixel(rowPoint(5, middle, h - 1)), frame, 0));
    // Neither above the control object nor past its reach.
    EXPECT_TRUE(near(shown.pixel(rowPoint(2, middle, h / 2)), layer, 0));
    EXPECT_TRUE(near(shown.pixel(rowPoint(6, middle, h / 2)), layer, 0));
}

TEST_F(TimelinePicture, TempoGridDrawsBeatsAndBarsAndFallsBackToBars)
{
    // 120 beats a minute at 30 frames a second: a beat every 15 frames, 75
    // pixels; four beats a bar.
    scene().tempoBpm = 120;
    scene().tempoBeat = 4;
    scene().tempoOffset = 0;
    panel().tempoGrid = 1;
    extendScene(599);
    const int h = rowHeight(), row = 2;
    const QRgb layer = styleColour("Layer");
    // How many pixels of a column of the row have the colour.
    auto count = [&](const QImage& shown, int x, QRgb colour) {
        int n = 0;
        for (int y = 1; y < h; ++y)
            n += near(shown.pixel(rowPoint(row, x, y)), colour, 1) ? 1 : 0;
        return n;
    };
    const QRgb beatLine = blendOver(layer, styleColour("GuideLine"));
    const QRgb barLine = styleColour("Border");
    QImage shown = picture();
    ::Test::saveScreenshot(shown, "timeline-tempo-beats");
    for (int beat = 1; beat <= 7; ++beat) {
        SCOPED_TRACE(beat);
        const int x = frameX(beat * 15);
        // A dashed line: a good part of the column.
        EXPECT_GT(count(shown, x, beat % 4 == 0 ? barLine : beatLine), h / 5);
        EXPECT_EQ(count(shown, x + 3, layer), h - 1);
    }

    // At 240 beats a minute beats are 7.5 frames apart; at 0.5 pixels a
    // frame that is under 6 pixels, and only the bars show, all in the bar
    // colour: one every 30 frames, 15 pixels.
    Edit::FrameZoom narrow = scene().zoom;
    narrow.setValue(5000);
    panel().setFrameZoom(narrow, 0, true);
    scene().tempoBpm = 240;
    shown = picture();
    for (int bar = 1; bar <= 4; ++bar) {
        SCOPED_TRACE(bar);
        EXPECT_GT(count(shown, frameX(bar * 30), barLine), h / 5);
        EXPECT_EQ(count(shown, frameX(bar * 30 + 15), beatLine), 0);
    }
    // Bars too close as well: no grid.
    narrow.setValue(1000);
    panel().setFrameZoom(narrow, 0, true);
    shown = picture();
    for (int bar = 1; bar <= 4; ++bar)
        EXPECT_EQ(count(shown, frameX(bar * 30), barLine), 0);
}

TEST_F(TimelinePicture, AreaAfterTheSceneEndIsShadedWithAGuideLine)
{
    addObject(1, 0, 59);
    const int end = frameX(scene().lastFrame + 1);
    ASSERT_LT(end + 20, area().controlRect.width);
    const QImage shown = picture();
    ::Test::saveScreenshot(shown, "timeline-scene-end");
    const int h = rowHeight();
    const QRgb disable = styleColour("LayerDisable");
    for (int row : {0, 2, 5}) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(near(shown.pixel(rowPoint(row, end + 5, h / 2)), disable, 0));
        EXPECT_TRUE(near(shown.pixel(rowPoint(row, end, h / 2)), blendOver(disable, styleColour("GuideLine")), 1));
    }
    EXPECT_TRUE(near(shown.pixel(rowPoint(2, end - 3, h / 2)), styleColour("Layer"), 0));
    // The current layer's row is shaded in its own colour.
    EXPECT_TRUE(near(shown.pixel(rowPoint(scene().cursorLayer, end + 5, h / 2)), styleColour("LayerSelect"), 0));
}

// The clipping overlay fades in from nothing at its top to the clipping
// colour at its middle and keeps that colour down to the box's bottom.
TEST_F(TimelinePicture, ClippingOverlayFadesInDownwardsOverTheLowestQuarter)
{
    extendScene(299);
    addObject(1, 10, 49);
    const Edit::ObjectPtr clipped = addObject(2, 10, 49);
    clipped->clipping = true;
    const QImage shown = picture();
    ::Test::saveScreenshot(shown, "timeline-clipping-overlay");
    const int h = rowHeight();
    const int top = 3 * (h + 5) / 4 + 1;
    const int x = frameX(30);
    ASSERT_GE(h - top, 4) << "the overlay needs a few rows to show its fade";
    const QRgb clipping = lastStyleColour("ClippingObject");
    // Above the overlay the box shows as it does unclipped; in the overlay's
    // top row it still shows through more than the clipping colour does.
    EXPECT_TRUE(near(shown.pixel(rowPoint(2, x, top - 2)), shown.pixel(rowPoint(1, x, top - 2)), 0));
    auto distance = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    };
    const QRgb overlayTop = shown.pixel(rowPoint(2, x, top));
    EXPECT_LT(distance(overlayTop, shown.pixel(rowPoint(1, x, top))), distance(overlayTop, clipping));
    // From the middle of the overlay down, the clipping colour covers the box.
    for (int y : {(top + h) / 2 + 1, h - 1})
        EXPECT_TRUE(near(shown.pixel(rowPoint(2, x, y)), clipping, 2)) << y;
}

TEST_F(TimelinePicture, WaveformBarsFollowTheSoundOverTheBox)
{
    // Two seconds of sound, loud for the first.
    extendScene(299);
    Edit::ObjectPtr sound = addObject(2, 0, 2 * Rate - 1, L"音声ファイル");
    auto fixed = std::make_shared<FixedWaveformSound>();
    sound->effects.front() = fixed;
    const int h = rowHeight();
    panel().displayWaveform = 0;
    const QImage plain = picture();
    panel().displayWaveform = 1;
    const QImage shown = picture();
    ::Test::saveScreenshot(shown, "timeline-waveform");
    // Away from the label, near the bottom of the box; the bars are drawn
    // half a pixel to the right, so each column holds two half bars.
    const QRgb bar = styleColour("ObjectWaveform", 1);
    for (int second : {0, 1}) {
        for (int frame : {second * Rate + 10, second * Rate + 20}) {
            SCOPED_TRACE(frame);
            const QPoint p = rowPoint(2, frameX(frame) + 2, h - 2);
            if (second == 0) {
                EXPECT_TRUE(near(shown.pixel(p), blendOver(plain.pixel(p), bar), 6));
            } else {
                EXPECT_EQ(shown.pixel(p), plain.pixel(p));
            }
        }
    }
    // Loud bars reach the box's top.
    const QPoint top = rowPoint(2, frameX(20) + 2, BoxTop + 1);
    EXPECT_TRUE(near(shown.pixel(top), blendOver(plain.pixel(top), bar), 6));
}

// Pixels of a part of a row that differ from the colour of a solid box:
// the ink of a label drawn over it.
int inkPixels(const QImage& shown, const std::function<QPoint(int, int)>& point, QRect part, QRgb box)
{
    int n = 0;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            n += near(shown.pixel(point(x, y)), box, 24) ? 0 : 1;
    return n;
}

TEST_F(TimelinePicture, LabelsStartFourPixelsInAndOnlyInBoxesOfSixPixelsOrMore)
{
    extendScene(299);
    const int h = rowHeight(), top = area().nameOffset;
    ASSERT_GT(top, BoxTop);
    // Selected boxes are one colour: whatever differs from it is the label.
    const QRgb box = styleColour("ObjectVideoSelect");
    auto add = [&](int layer, int start, int end, const std::wstring& name, const wchar_t* effect = figure) {
        Edit::ObjectPtr object = addObject(layer, start, end, effect);
        object->name = name;
        scene().selectObject(object);
        return object;
    };
    add(1, 20, 59, L"WWWW");
    add(2, 20, 20, L"WWWW"); // five pixels
    add(3, 20, 21, L"WWWW"); // ten pixels
    // Without a name the first effect's display name, drawn as that name is.
    const Edit::ObjectPtr unnamed = add(4, 20, 59, L"");
    add(5, 20, 59, unnamed->effects.front()->getDisplayName());
    add(6, 20, 59, L"WWWW");
    // Behind a filter object effect, the display name of the effect it carries.
    auto addFilter = [&](int layer, const std::wstring& name) {
        Edit::ObjectPtr object = add(layer, 20, 59, name, L"フィルタオブジェクト");
        object->addEffectFromDefine(L"ぼかし");
        return object;
    };
    const Edit::ObjectPtr filter = addFilter(7, L"");
    const std::wstring carried = filter->effects.at(1)->getDisplayName();
    ASSERT_NE(carried, filter->effects.front()->getDisplayName());
    addFilter(8, carried);
    addFilter(9, filter->effects.front()->getDisplayName());
    const QImage shown = picture();
    ::Test::saveScreenshot(shown, "timeline-labels");
    const int x0 = frameX(20);
    auto in = [&](int layer) { return [this, layer](int x, int y) { return rowPoint(layer, x, y); }; };

    // The label's rectangle starts 4 pixels into the box and at the label top.
    EXPECT_GT(inkPixels(shown, in(1), QRect(QPoint(x0 + 4, top), QPoint(x0 + 30, h - 1)), box), 10);
    EXPECT_EQ(inkPixels(shown, in(1), QRect(QPoint(x0, BoxTop), QPoint(x0 + 3, h - 1)), box), 0);
    EXPECT_EQ(inkPixels(shown, in(1), QRect(QPoint(x0, BoxTop), QPoint(frameX(60) - 1, top - 1)), box), 0);
    // A box of five pixels has no label; one of ten shows what fits.
    EXPECT_EQ(inkPixels(shown, in(2), QRect(QPoint(x0, BoxTop), QPoint(frameX(21) - 1, h - 1)), box), 0);
    EXPECT_GT(inkPixels(shown, in(3), QRect(QPoint(x0 + 4, top), QPoint(frameX(22) - 1, h - 1)), box), 0);
    // Nothing of the label past the box's end.
    EXPECT_TRUE(near(shown.pixel(rowPoint(3, frameX(22) + 1, h - 3)), styleColour("Layer"), 0));

    const QRect label(QPoint(x0, BoxTop), QPoint(frameX(60) - 1, h - 1));
    EXPECT_GT(inkPixels(shown, in(4), label, box), 10);
    auto differing = [&](int layer, int other) {
        int n = 0;
        for (int y = label.top(); y <= label.bottom(); ++y)
            for (int x = label.left(); x <= label.right(); ++x)
                n += shown.pixel(rowPoint(layer, x, y)) != shown.pixel(rowPoint(other, x, y)) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(differing(4, 5), 0);
    EXPECT_GT(differing(4, 6), 0);
    EXPECT_EQ(differing(7, 8), 0);
    EXPECT_GT(differing(7, 9), 0);
}

TEST_F(TimelinePicture, NameFromTheHeadShowsTheLabelOfABoxScrolledHalfOutOfView)
{
    extendScene(599);
    Edit::ObjectPtr object = addObject(2, 20, 99);
    object->name = L"W";
    scene().selectObject(object);
    // Thirty frames scrolled: the box starts some 50 pixels left of the view.
    panel().setScrollPosition(scene().displayLayer, 30);
    ASSERT_EQ(scene().displayFrame, 30);
    ASSERT_LT(frameX(20), -40);
    const QRgb box = styleColour("ObjectVideoSelect");
    const int h = rowHeight(), top = area().nameOffset;
    auto in = [this](int x, int y) { return rowPoint(2, x, y); };
    const QRect head(QPoint(0, BoxTop), QPoint(30, h - 1));

    QImage shown = picture();
    EXPECT_EQ(inkPixels(shown, in, head, box), 0);
    // The option, chosen from the timeline's menu, moves the label to x = 1.
    chooseMenuPath({L"オプション", L"オブジェクト名を常に先頭から表示"});
    QTest::mouseClick(canvas(), Qt::RightButton, {}, at(6, 60));
    ASSERT_EQ(panel().displayObjectNameFromHead, 1);
    // The click on empty space let go of the selection.
    scene().selectObject(object);
    shown = picture();
    ::Test::saveScreenshot(shown, "timeline-name-from-head");
    EXPECT_GT(inkPixels(shown, in, QRect(QPoint(1, top), QPoint(14, h - 1)), box), 5);
    EXPECT_EQ(inkPixels(shown, in, QRect(QPoint(0, BoxTop), QPoint(0, h - 1)), box), 0);
    EXPECT_EQ(inkPixels(shown, in, QRect(QPoint(0, BoxTop), QPoint(30, top - 1)), box), 0);
}

TEST_F(TimelinePicture, ObjectsThinnerThanAPixelAreLaidOutOnePixelEachAfterTheOther)
{
    extendScene(299);
    // Half a pixel a frame: frame f starts at pixel (f + 1) / 2.
    Edit::FrameZoom narrow = scene().zoom;
    narrow.setValue(5000);
    panel().setFrameZoom(narrow, 0, true);
    struct Case {
        int start, end;
        const wchar_t* effect;
    };
    const Case cases[] = {
        {101, 101, figure},        // pixel 51 alone: one pixel wide, pushing the edge to 52
        {102, 104, L"音声ファイル"}, // 51 to 53: pushed to start at 52
        {105, 105, figure},        // pixel 53 alone: one pixel, pushing the edge to 54
        {106, 106, L"ぼかし"},      // ends at 54, inside the pushed edge: not drawn
        {107, 109, L"音声ファイル"}, // 54 to 55
    };
    for (const Case& c : cases)
        scene().selectObject(addObject(3, c.start, c.end, c.effect));
    const QImage shown = picture();
    ::Test::saveScreenshot(shown, "timeline-thin-objects");
    ASSERT_EQ(frameX(101), 51);
    const int y = rowHeight() - 3;
    const QRgb video = styleColour("ObjectVideoSelect"), audio = styleColour("ObjectAudioSelect");
    const std::pair<int, QRgb> columns[] = {{50, styleColour("Layer")}, {51, video}, {52, audio},
                                            {53, video},                {54, audio}, {55, styleColour("Layer")}};
    for (const auto& [x, colour] : columns)
        EXPECT_TRUE(near(shown.pixel(rowPoint(3, x, y)), colour, 0)) << x;
}

// The hovered row's colour is translucent over the row's own background:
// an object deleted from the hovered row leaves nothing of its box behind.
TEST_F(TimelinePicture, HoverColourGoesOverTheRowsOwnBackgroundOnly)
{
    extendScene(299);
    Edit::ObjectPtr object = addObject(1, 10, 29);
    picture();
    QTest::mouseMove(canvas(), headerAt(1));
    ASSERT_EQ(header().hoverLayer, 1);
    service.selectObject(nullptr, object, false);
    Edit::EditCommand(service).deleteObject();
    ASSERT_TRUE(scene().getLayer(1).objects.empty());
    // The row repainted by the deletion, as the window shows it.
    const QImage shown = canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ::Test::saveScreenshot(shown, "timeline-hover-after-delete");
    const QRgb hovered = blendOver(styleColour("Layer"), styleColour("LayerHover"));
    const int h = rowHeight();
    for (int frame : {12, 20, 27})
        EXPECT_TRUE(near(shown.pixel(rowPoint(1, frameX(frame), h - 3)), hovered, 1)) << frame;
    EXPECT_TRUE(near(shown.pixel(rowPoint(1, frameX(60), h - 3)), hovered, 1));
    // The header's row: the hover colour over the header colour.
    const QRgb headerHovered = blendOver(styleColour("LayerHeader"), styleColour("LayerHover"));
    const auto& r = header().controlRect;
    EXPECT_TRUE(near(shown.pixel(QPoint(r.x + r.width - 8, headerAt(1).y())), headerHovered, 1));
}

} // namespace
} // namespace TimelineTest
