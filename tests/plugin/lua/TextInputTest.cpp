// The text object on the software device with both script run times: its
// image against the text drawing handed to memory with the parameters the
// settings stand for (tolerance 1e-3: half-float rounding), inline
// scripts, automatic scrolling, and one object per character drawn
// through the object's filters and output.
#include "ScriptRunFixture.h"

#include "edit/Object.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectService.h"
#include "effect/builtin/BasicOutput.h"
#include "effect/builtin/TextInput.h"
#include "media/GpuServices.h"
#include "media/TextDraw.h"
#include "render/FrameFixture.h"
#include "resource/DrawingTestServices.h"
#include "support/HalfFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using Effect::TextInput;
using FrameFixture::Pixel;
using ScriptTest::ScriptRun;

constexpr float Tolerance = 1e-3f;
// White is the text colour of every reference drawing and the decoration colour a case expects
// while no decoration is chosen.
const Media::ColorRGBA White{1, 1, 1, 1};
const Media::ColorRGBA Black{0, 0, 0, 1};
// The same name is given to the reference drawing and looked up in the effect's font list, so both
// sides draw with one font; a difference in the images then comes from the parameters and not from
// the typeface.
constexpr const wchar_t* Font = L"DejaVu Sans";

// The drawing parameters a test expects the effect to hand on.
struct Expected {
    // The defaults describe plain horizontal text without decoration, so a case only spells out
    // what its settings change. The cases fill this struct by position: moving or inserting a
    // field silently shifts their numbers.
    float outline = 0;
    float shadow = 0;
    bool rounded = true;
    bool bold = false;
    bool italic = false;
    bool vertical = false;
    // Place of a line across the block: 0 at the start, 0.5 in the middle, 1 at the end.
    float line = 0;
    double speed = 0;
    Media::ColorRGBA decoration = White;
};

// The drawing of `text` at `seconds` in half floats, row by row.
std::vector<float> reference(const std::wstring& text, const Expected& e, double seconds, uint32_t& width,
                             uint32_t& height)
{
    // White is the ink, and the colour from `e` is the decoration's. The constant arguments are
    // the same for every case, so a test must leave the matching settings of the object at their
    // defaults.
    Media::TextDraw draw(text.c_str(), Font, 40, e.outline, e.shadow, e.rounded, e.bold, e.italic, e.vertical, e.line,
                         0, 0, seconds, e.speed, White, e.decoration);
    draw.layoutLines(nullptr);
    // The size is read after the layout and then used twice: it is handed back to the caller and
    // it sets the bounds of the copy below.
    width = static_cast<uint32_t>(draw.imageWidth());
    height = static_cast<uint32_t>(draw.imageHeight());
    std::vector<float> out;
    // Each pixel is four half floats of two bytes, hence `width * 4` values a row and `x * 2` as
    // the byte offset. Rows are found through `pitch`, so any padding at the end of a row stays
    // out of the result.
    draw.drawToSurface({width, height, 10, [&](const uint8_t* rows, size_t pitch) {
                            for (uint32_t y = 0; y < height; ++y)
                                for (uint32_t x = 0; x < width * 4; ++x)
                                    out.push_back(::Test::halfToFloat(rows + pitch * y + x * 2));
                        }});
    return out;
}

float worstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    // Images of different size count as infinitely far apart, so a tolerance check fails instead
    // of the loop reading past the shorter one. Two empty images compare as equal; a test that
    // needs ink has to check that separately.
    if (a.size() != b.size())
        return INFINITY;
    float worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

// Records the piece each filter call works on.
class PieceRecorder : public Effect::EffectBase {
public:
    // A filter that hands its image on untouched, so it can sit in an object's effect list and
    // note the state of the context at each call without changing what is drawn.
    static constexpr const wchar_t* Name = L"piece recorder";
    PieceRecorder() : EffectBase(Name, Effect::RoleFilter, Effect::MediaVideo, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<PieceRecorder>(); }
    Effect::ImagePointer filterVideo(Render::RenderObjectContext& context, Effect::ImagePointer image) override
    {
        // The values are copied at the time of the call, because the same context is passed on and
        // changes from piece to piece.
        pieces.push_back({context.index, context.count, context.frameOffset, context.view.positionX,
                          context.view.positionY, context.view.rotationZ, context.skipPosition != 0});
        return image;
    }
    struct Piece {
        int32_t index, count, frameOffset;
        float x, y, rotation;
        bool skipPosition;
    };
    // Grows with every call and is not emptied by the recorder itself; a test clears it before the
    // pass it wants to count.
    std::vector<Piece> pieces;
};

// An object whose effect list starts out as just the text, with the script engine named by the
// test's parameter. Tests that need an output or a recorder replace the list, and must keep `text`
// in it.
class TextObject : public ScriptRun {
protected:
    ::Test::DrawingServices drawing;
    std::shared_ptr<TextInput> text;

    // The base set-up comes first: the script services and the object used below belong to it.
    void SetUp() override
    {
        ScriptRun::SetUp();
        GpuTest::GpuServices::get();
        text = std::make_shared<TextInput>();
        text->resource()->engine = services.scripts.service().findScriptPlugin(GetParam());
        text->font.value = text->font.list->findValue(Font);
        object->effects = {text};
    }

    // Runs the effect as an object's input and reads the result back as floats, four per pixel. No
    // image gives size 0 by 0 and an empty vector. The call also writes the anchor into
    // `context.view`, which the tests read afterwards.
    std::vector<float> imageOf(uint32_t& width, uint32_t& height)
    {
        Effect::ImagePointer image = text->inputVideo(context);
        if (!image) {
            width = height = 0;
            return {};
        }
        width = image->width;
        height = image->height;
        return GpuTest::pixels(*image);
    }
};

// Each TEST_P of this fixture runs once per engine; the plain TESTs below need no engine and run
// once.
INSTANTIATE_TEST_SUITE_P(Engines, TextObject, ::testing::Values("lua", "luaJIT"));

TEST(TextInlineScripts, EachScriptRunsFromItsOpeningToTheNextClosing)
{
    const auto bracket = [](const std::wstring& script) { return L"[" + script + L"]"; };
    // Joined from pieces because a wide string built from a literal stops at the first NUL. The
    // opening before the NUL stays as text, while the later `<?c?>` is still expanded to `[c]`.
    const std::wstring withNul = std::wstring(L"<?a") + L'\0' + L"?>b<?c?>";
    const std::wstring withNulExpanded = std::wstring(L"<?a") + L'\0' + L"?>b[c]";
    const struct {
        std::wstring text, expanded;
    } cases[] = {
        {L"plain text", L"plain text"},
        {L"a<?x?>b", L"a[x]b"},
        {L"<?1?><?2?>", L"[1][2]"},
        {L"<?a?>?>", L"[a]?>"},      // the shortest match
        {L"<?<?b?>", L"[<?b]"},      // a second opening is script text
        {L"<?>", L"<?>"},            // opening and closing never share a '?'
        {L"<?\?>", L"[]"},
        {L"x<?open", L"x<?open"},
        {withNul, withNulExpanded},  // a NUL inside ends that opening's chance
        {L"<?a\nb?>", L"[a\nb]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextInput::expandInlineScripts(c.text, bracket), c.expanded) << System::toUtf8(c.text);

    // A long script is found by plain search, without recursion per character.
    const std::wstring longScript(1 << 20, L'x');
    // The function returns the script's length, so the 1,048,576 characters between the marks must
    // give "1048576!" from a single call: the script arrived whole and was not cut into parts.
    int calls = 0;
    const std::wstring expanded = TextInput::expandInlineScripts(L"<?" + longScript + L"?>!", [&](const std::wstring& s) {
        ++calls;
        return std::to_wstring(s.size());
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(expanded, std::to_wstring(longScript.size()) + L"!");
}

// The limit is 100 characters: exactly 100 stay as they are, and 101 become the first 100 and
// three dots. A line break turns into a visible return sign and a tab into a space, which keeps
// the name on one line.
TEST(TextDisplayName, LongTextsAndControlCharactersAreShortenedForTheTimeline)
{
    const std::wstring hundred(100, L'a');
    EXPECT_EQ(TextInput::displayText(L"short"), L"short");
    EXPECT_EQ(TextInput::displayText(hundred), hundred);
    EXPECT_EQ(TextInput::displayText(hundred + L"b"), hundred + L"...");
    EXPECT_EQ(TextInput::displayText(L"a\nb\tc"), L"a\u23CEb c");
}

// Covers the ways a script adds text: `=` prints the value of an expression (1+2 gives 3) and
// `mes` prints its argument. The failing script adds nothing between C and D, its error goes to
// the log, and the script after it still runs.
TEST_P(TextObject, InlineScriptsPrintIntoTheTextAndFailuresLeaveNothing)
{
    text->text.text = L"A<?=1+2?>B<?mes('a')?>C<?error('broken')?>D<?=obj.index?>";
    EXPECT_EQ(System::toUtf8(text->expandText(context)), "A3BaCD0");
    EXPECT_TRUE(log.contains("script exception")) << log.text();
    EXPECT_TRUE(log.contains("broken")) << log.text();
}

TEST_P(TextObject, ImagesMatchTheTextDrawingForEachStyleAndAlignment)
{
    // The object runs from frame 10 at 30 per second; the context is at
    // frame 25: half a second into the object.
    const Media::ColorRGBA Red{1, 0, 0, 1};
    const struct {
        const wchar_t* text;
        int32_t decoration, alignment;
        bool bold, italic;
        double speed;
        Expected expected;
        float anchorX, anchorY;
    } cases[] = {
        {L"Ab<#ff0000>c", 0, 0, false, false, 0, {}, -0.5f, -0.5f},
        {L"Ab\n<s20>cd", 3, 4, false, false, 0, {0.15f, 0, true, false, false, false, 0.5f}, 0, 0},
        {L"Ab", 1, 8, false, false, 0, {0, 1.0f, true, false, false, false, 1.0f}, 0.5f, 0.5f},
        {L"Ab", 6, 2, true, true, 0, {0.075f, 0, false, true, true, false, 1.0f}, 0.5f, -0.5f},
        {L"Ab\ncd", 2, 9, false, false, 0, {0, 0.5f, true, false, false, true, 0}, 0.5f, -0.5f},
        {L"Ab\ncd", 5, 16, false, false, 0, {0.225f, 0, true, false, false, true, 0.5f}, -0.5f, 0},
        // Four characters a second: two shown after half a second.
        {L"Abcd", 0, 0, false, false, 4, {0, 0, true, false, false, false, 0, 4}, -0.5f, -0.5f},
    };
    // Set once for all cases, including those with decoration 0, where white is expected in its
    // place.
    text->decorationColor.setRGB(0xff0000);
    for (const auto& c : cases) {
        const std::string what = System::toUtf8(c.text) + " decoration " + std::to_string(c.decoration) +
                                 " alignment " + std::to_string(c.alignment);
        text->text.text = c.text;
        text->decoration.value = c.decoration;
        text->alignment.value = c.alignment;
        text->bold.value = c.bold;
        text->italic.value = c.italic;
        text->displaySpeed.setValueAt(c.speed, 0);
        Expected expected = c.expected;
        expected.decoration = c.decoration != 0 ? Red : White;
        // Cleared so that the anchor checked below is the one this case wrote and not a leftover
        // from the case before.
        context.view.centerX = context.view.centerY = 0;
        uint32_t width = 0, height = 0, referenceWidth = 0, referenceHeight = 0;
        const std::vector<float> got = imageOf(width, height);
        const std::vector<float> wanted = reference(c.text, expected, 0.5, referenceWidth, referenceHeight);
        // Without this, a missing image would compare well with an empty reference.
        ASSERT_GT(width, 0u) << what;
        EXPECT_EQ(width, referenceWidth) << what;
        EXPECT_EQ(height, referenceHeight) << what;
        EXPECT_LE(worstDifference(got, wanted), Tolerance) << what;
        // The anchor is a share of the image's own size measured from its middle: -0.5 is the left
        // or top edge, 0 the middle and 0.5 the right or bottom edge.
        EXPECT_FLOAT_EQ(context.view.centerX, c.anchorX * static_cast<float>(width)) << what;
        EXPECT_FLOAT_EQ(context.view.centerY, c.anchorY * static_cast<float>(height)) << what;
    }
}

// The colour tag exists only once the script has printed it, so this holds only if scripts are
// expanded before tags are read.
TEST_P(TextObject, TagsAndInlineScriptsReachTheDrawing)
{
    text->text.text = L"<?mes('<#ff0000>')?>A<?=2*3?>";
    uint32_t width = 0, height = 0, rw = 0, rh = 0;
    const std::vector<float> got = imageOf(width, height);
    const std::vector<float> wanted = reference(L"<#ff0000>A6", Expected{}, 0.5, rw, rh);
    EXPECT_EQ(width, rw);
    EXPECT_EQ(height, rh);
    EXPECT_LE(worstDifference(got, wanted), Tolerance);
    // Red ink: the colour tag the script printed took effect.
    float green = 0, red = 0;
    // Sums red and green over all pixels. The lower bound on red proves that there is ink at all;
    // green of exactly zero proves that none of it stayed white.
    for (size_t i = 0; i + 3 < got.size(); i += 4) {
        red += got[i];
        green += got[i + 1];
    }
    EXPECT_GT(red, 10.0f);
    EXPECT_EQ(green, 0.0f);
}

TEST_P(TextObject, AutoScrollDropsRowsOrColumnsOverTheObjectsLength)
{
    // The object's 60 frames last two seconds; frame 25 is a quarter in.
    text->text.text = L"Ab\ncd\nef";
    // Alignment 0 is horizontal and loses rows; 9 is vertical and loses columns.
    for (const int32_t alignment : {0, 9}) {
        const bool vertical = alignment == 9;
        text->alignment.value = alignment;
        text->autoScroll.value = 0;
        uint32_t fullWidth = 0, fullHeight = 0;
        // The image without scrolling is the source every scrolled one is compared with.
        const std::vector<float> full = imageOf(fullWidth, fullHeight);
        text->autoScroll.value = 1;
        const struct {
            int32_t frame;
            double part;
        } frames[] = {{10, 0.0}, {25, 15.0 / 60.0}, {69, 59.0 / 60.0}};
        for (const auto& f : frames) {
            context.frame = f.frame;
            context.time = f.frame;
            uint32_t width = 0, height = 0;
            const std::vector<float> got = imageOf(width, height);
            // The part already passed, rounded to whole pixels. With a full height of 120, frame
            // 25 drops 30 rows and frame 69, the object's last, drops 118, so something is still
            // left to draw.
            const uint32_t cut = static_cast<uint32_t>(std::round((vertical ? fullWidth : fullHeight) * f.part));
            const std::string what = "alignment " + std::to_string(alignment) + " frame " + std::to_string(f.frame);
            ASSERT_EQ(width, vertical ? fullWidth - cut : fullWidth) << what;
            ASSERT_EQ(height, vertical ? fullHeight : fullHeight - cut) << what;
            float worst = 0;
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width * 4; ++x) {
                    // Horizontal text loses rows from the top, so row y matches row y + cut of the
                    // full image. Vertical text keeps the same x, which means the columns go from
                    // the right, where its reading starts.
                    const size_t from = size_t(vertical ? y : y + cut) * fullWidth * 4 + x;
                    worst = std::max(worst, std::fabs(got[size_t(y) * width * 4 + x] - full[from]));
                }
            // No tolerance here: both images come from the same effect, and scrolling may only
            // leave pixels out, not change them.
            EXPECT_EQ(worst, 0.0f) << what;
            // The anchor follows the size that is left and not the full one.
            const float anchor = vertical ? 0.5f : -0.5f;
            EXPECT_FLOAT_EQ(vertical ? context.view.centerX : context.view.centerY,
                            anchor * static_cast<float>(vertical ? width : height))
                << what;
        }
    }
}

// One object per character: each piece runs the filters with its own index
// and lag, and the pieces drawn through the output put the same ink where
// the whole text would be.
TEST_P(TextObject, CharactersAsObjectsRunFiltersPerPieceAndDrawTheWholeText)
{
    constexpr int FrameWidth = 160, FrameHeight = 80;
    auto frame = FrameFixture::frame(FrameWidth, FrameHeight);
    context.view.frameSizeSource = frame.get();
    context.view.sampler = &(*GpuTest::GpuServices::get().samplers)[5];
    context.chain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object});
    auto recorder = std::make_shared<PieceRecorder>();
    // The recorder takes part as a filter of the object, and the output is what puts each piece
    // into the frame.
    object->effects = {text, std::make_shared<Effect::VideoOutput>(), recorder};
    text->text.text = L"AB\nCD";
    text->alignment.value = 4;
    text->displaySpeed.setValueAt(10, 0);
    context.frame = context.time = 69; // every character shown

    // The whole text drawn as one image.
    Effect::ImagePointer whole = text->inputVideo(context);
    ASSERT_TRUE(whole);
    context.outputVideo(std::move(whole));
    // Read before the frame is cleared, as the pieces are drawn into the same one.
    const std::vector<Pixel> wholeFrame = FrameFixture::read(*frame);

    FrameFixture::clear(*frame, {0, 0, 0, 0});
    recorder->pieces.clear();
    text->perCharacter.value = 1;
    context.view.centerX = context.view.centerY = 0;
    // No image comes back, because each character has already gone through the filters and the
    // output within this call.
    EXPECT_FALSE(text->inputVideo(context));
    // The line break is not a character of its own: "AB\nCD" gives four pieces.
    EXPECT_EQ(context.count, 4);
    EXPECT_TRUE(context.divided);
    ASSERT_EQ(recorder->pieces.size(), 4u);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(recorder->pieces[size_t(i)].index, i);
        EXPECT_EQ(recorder->pieces[size_t(i)].count, 4);
        // A tenth of a second per character at 30 frames a second.
        EXPECT_EQ(recorder->pieces[size_t(i)].frameOffset, 3 * i);
    }
    const std::vector<Pixel> pieceFrame = FrameFixture::read(*frame);

    // Ink amount and its centre agree (characters are cut at whole pixels,
    // so their edges may fall half a pixel apart).
    const auto ink = [](const std::vector<Pixel>& pixels, double& total, double& x, double& y) {
        total = x = y = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            total += pixels[i][3];
            x += pixels[i][3] * double(i % FrameWidth);
            y += pixels[i][3] * double(i / FrameWidth);
        }
        x /= total;
        y /= total;
    };
    double wholeInk, wholeX, wholeY, pieceInk, pieceX, pieceY;
    ink(wholeFrame, wholeInk, wholeX, wholeY);
    ink(pieceFrame, pieceInk, pieceX, pieceY);
    ASSERT_GT(wholeInk, 50.0);
    EXPECT_NEAR(pieceInk, wholeInk, wholeInk * 0.03);
    EXPECT_NEAR(pieceX, wholeX, 0.75);
    EXPECT_NEAR(pieceY, wholeY, 0.75);
}

// Characters on the movement path: each sits where the object is at the
// part of its length that the character's place along the text gives,
// turned with the path; the output adds no position of its own.
TEST_P(TextObject, CharactersFollowTheMovementPath)
{
    auto frame = FrameFixture::frame(160, 80);
    context.view.frameSizeSource = frame.get();
    context.view.sampler = &(*GpuTest::GpuServices::get().samplers)[5];
    context.chain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object});
    auto recorder = std::make_shared<PieceRecorder>();
    auto output = std::make_shared<Effect::VideoOutput>();
    object->effects = {text, output, recorder};
    text->text.text = L"ABCD";
    text->perCharacter.value = 1;
    text->onPath.value = 1;
    // The straight-line movement, found under the name it is registered with.
    Effect::MovementBase* linear = services.effects->findMovement(L"直線移動").movement.get();
    const struct {
        const wchar_t* item;
        float rotation;
    } paths[] = {{L"X", 0.0f}, {L"Y", 90.0f}};
    for (const auto& path : paths) {
        // A new output for each path, so the movement set on X is gone when Y is tested.
        auto fresh = std::make_shared<Effect::VideoOutput>();
        object->effects[1] = fresh;
        auto& moving = *static_cast<Effect::EffectItemNumber*>(fresh->findItem(path.item));
        moving.setMovement(linear);
        // Gives the new output's items the object's number of sections before the end value at
        // index 1 is set.
        Edit::Object::setEffectSectionCount(fresh->items, object->sectionCount());
        moving.setValueAt(-100, 0);
        moving.setValueAt(100, 1);
        recorder->pieces.clear();
        // Reset so that the check below sees this pass and not the one before.
        context.drawn = 0;
        EXPECT_FALSE(text->inputVideo(context));
        const std::string what = System::toUtf8(path.item);
        ASSERT_EQ(recorder->pieces.size(), 4u) << what;
        EXPECT_TRUE(context.drawn) << what;
        // `along` is the axis the path moves on and `across` the other, so the same checks serve
        // both paths.
        const auto along = [&](const PieceRecorder::Piece& p) { return path.rotation == 0.0f ? p.x : p.y; };
        const auto across = [&](const PieceRecorder::Piece& p) { return path.rotation == 0.0f ? p.y : p.x; };
        for (size_t i = 0; i < 4; ++i) {
            const auto& piece = recorder->pieces[i];
            EXPECT_TRUE(piece.skipPosition) << what << " " << i;
            EXPECT_NEAR(piece.rotation, path.rotation, 1e-3f) << what << " " << i;
            // Along the path from its start towards its end.
            EXPECT_GT(along(piece), -100.0f) << what << " " << i;
            EXPECT_LT(along(piece), 100.0f) << what << " " << i;
            // Strictly increasing: the characters follow the path in reading order and no two
            // share a place.
            if (i > 0) {
                EXPECT_GT(along(piece), along(recorder->pieces[i - 1])) << what << " " << i;
            }
            // One line: every character at the same side distance.
            EXPECT_NEAR(across(piece), across(recorder->pieces[0]), 1e-3f) << what << " " << i;
        }
    }
}

// Only the ending of the file name counts, in upper or lower case: a folder called `a.txt` does
// not make its files text, and `.text` is a different extension.
TEST_P(TextObject, TextFilesAreAcceptedByExtension)
{
    EXPECT_TRUE(text->canAcceptFile(nullptr, L"/a/b.TXT"));
    EXPECT_TRUE(text->canAcceptFile(nullptr, L"/a/b.txt"));
    EXPECT_FALSE(text->canAcceptFile(nullptr, L"/a.txt/b"));
    EXPECT_FALSE(text->canAcceptFile(nullptr, L"/a/b.text"));
}

} // namespace
