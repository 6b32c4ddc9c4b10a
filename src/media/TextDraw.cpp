/*
 * Turns tagged text into positioned glyphs and paints them, running the same parser and layout
 * code twice. The first pass has no target and records line sizes, extents, margins and the last
 * page clear already reached. The second reads these back to align lines and offset glyphs, so it
 * relies on a finished first pass over the same text and inputs. Within a pass, layoutLines opens
 * and closes lines, layoutLine consumes characters and tags, placeGlyph fixes a glyph's geometry
 * and drawGlyph paints it. Pen, font, brushes and elapsed time are shared members that tags change
 * midway.
 */
#include "media/TextDraw.h"

#include "media/Direct2DService.h"
#include "media/RenderTargetDirect3D.h"
#include "media/ResourceBuffer.h"
#include "media/TextTag.h"
#include "resource/ResourceService.h"
#include "setting/StyleValue.h"
#include "system/Exception.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace Media {
namespace {

constexpr float maximumExtent = 16384.0f;
// Glyphs placed farther than this from the image cannot reach it.
constexpr float drawableReach = 1.0e6f;

Platform::Draw2D::ColorF toColorF(const ColorRGBA& color)
{
    return {color.r, color.g, color.b, color.a};
}

// Exactly six hex digits, so a colour with an alpha part is not accepted here and falls through to
// the lookup by name.
bool isHexColor(const std::wstring& text)
{
    if (text.size() != 6)
        return false;
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return std::iswxdigit(static_cast<wint_t>(c)) != 0; });
}

// NaN needs its own branch because std::clamp would hand it back unchanged.
float clampSize(float size)
{
    if (std::isnan(size))
        return 1.0f;
    return std::clamp(size, 1.0f, 1000.0f);
}

} // namespace

// Only the pointer to the text is kept, while the font name is copied; null becomes an empty
// string for both.
TextDraw::TextDraw(const wchar_t* text, const wchar_t* fontName, float size, float outlineFactor, float shadowAlpha,
                   bool roundedJoins, bool bold, bool italic, bool vertical, float lineAlignment,
                   float characterSpacing, float lineSpacing, double time, double displaySpeed,
                   const ColorRGBA& textColor, const ColorRGBA& decorationColor)
    : text(text != nullptr ? text : L""), fontName(fontName != nullptr ? fontName : L""), size(size),
      outlineFactor(outlineFactor), shadowAlpha(shadowAlpha), roundedJoins(roundedJoins), bold(bold), italic(italic),
      vertical(vertical), lineAlignment(lineAlignment), characterSpacing(characterSpacing), lineSpacing(lineSpacing),
      time(time), displaySpeed(displaySpeed), textColor(textColor), decorationColor(decorationColor)
{
}

TextDraw::~TextDraw()
{
    cells.clear();
    textBrush_.reset();
    decorationBrush_.reset();
    currentFontName_.clear();
    font_.face.reset();
    lines.clear();
}

int32_t TextDraw::toPixels(float extent)
{
    if (std::isnan(extent))
        return 0;
    const float limited = std::clamp(std::ceil(extent), 0.0f, maximumExtent);
    return static_cast<int32_t>(limited);
}

// The parts are added before rounding, so the sum is rounded up once: 2 + 100.2 + 2 gives 105.
int32_t TextDraw::imageWidth() const
{
    return toPixels(leftMargin + contentWidth + rightMargin);
}

int32_t TextDraw::imageHeight() const
{
    return toPixels(topMargin + contentHeight + bottomMargin);
}

int32_t TextDraw::cellImageWidthPixels() const
{
    return toPixels(cellImageWidth);
}

int32_t TextDraw::cellImageHeightPixels() const
{
    return toPixels(cellImageHeight);
}

void TextDraw::layoutLines(RenderTargetDirect3D* target)
{
    // Must be set before beginLayout, because setColor creates the brushes only when there is a
    // target.
    target_ = target;
    beginLayout();
    for (;;) {
        const bool more = layoutLine();
        endLine();
        if (!vertical) {
            const float bottom = penY_ + lineHeight_;
            contentHeight = std::max(contentHeight, bottom);
            penY_ = bottom + lineSpacing;
        } else {
            // Columns run leftwards. The measuring pass starts at 0 and goes negative, so the
            // width is the distance travelled; the drawing pass starts at that width and ends near
            // 0.
            const float left = penX_ - lineHeight_;
            contentWidth = std::max(contentWidth, -left);
            penX_ = left - lineSpacing;
        }
        // The first pass ignores the time, so sizes and line records cover the whole text and do
        // not change while it is being revealed.
        if (measured && elapsedTime > time) {
            // The drawing pass ends with the first line that ends after the time.
            flushStrikeLine();
            break;
        }
        flushStrikeLine();
        if (!more)
            break;
    }
    // Taken from the first pass only, since a drawing pass may stop early and would give a smaller
    // count.
    if (!measured)
        characterCount = characterIndex_;
    measured = true;
}

void TextDraw::drawToSurface(const RenderTargetSurface& surface)
{
    if (characterCount == 0)
        return;
    RenderTargetDirect3D target(surface);
    RenderTargetDirect3D::DrawPass pass(target);
    layoutLines(&target);
    // The target is a local object of this function, so the pointer must not outlive it.
    target_ = nullptr;
    pass.end();
}

void TextDraw::drawToResourceBuffer(ResourceBuffer& image)
{
    if (characterCount == 0)
        return;
    drawToSurface(image.getSurface());
}

// Relies on the cells left by the last pass, which beginLayout clears; run it before another
// layout.
void TextDraw::forEachCharacterImage(ResourceBuffer& cellImage, CharacterImageCallback callback)
{
    for (const CharacterCell& cell : cells) {
        // A cell without area would make an image with one side of 0.
        if (cell.width <= 0 || cell.height <= 0)
            continue;
        const auto width = static_cast<uint32_t>(cell.width);
        const auto height = static_cast<uint32_t>(cell.height);
        auto image = std::make_unique<ResourceBuffer>(width, height);
        // Added in 64 bits so that the sum cannot wrap. Cell positions are capped at 16384, so a
        // cell past the end of a capped image fails the test below and is skipped.
        const uint64_t right = static_cast<uint64_t>(cell.x) + width;
        const uint64_t bottom = static_cast<uint64_t>(cell.y) + height;
        if (right <= cellImage.width && bottom <= cellImage.height) {
            image->copyRegion(cellImage, static_cast<uint32_t>(cell.x), static_cast<uint32_t>(cell.y), width, height);
            // The image is passed by reference: if the callback does not move it out, it is
            // destroyed at the end of this round.
            if (callback)
                callback(image, cell.index, cell.time, cell.centerX + leftMargin, cell.centerY + topMargin, cell.z);
        }
    }
    callback = nullptr;
}

void TextDraw::beginLayout()
{
    setFont(fontName, size, size * outlineFactor, bold, italic, false);
    setColor(textColor, decorationColor);
    // A speed of 0 or less gives no delay, so the text appears at once; 20 characters per second
    // gives 0.05.
    secondsPerCharacter_ = displaySpeed > 0 ? 1.0 / displaySpeed : 0.0;
    cursor_ = text != nullptr ? text : L"";
    currentFontName_ = fontName;
    penX_ = 0;
    penY_ = 0;
    penZ_ = 0;
    // Results of the first pass must survive into the drawing pass: alignment needs the content
    // size, and glyph positions need the margins. The first drawn index is kept too, so characters
    // wiped by a later clear tag are already known when the drawing pass reaches them.
    if (!measured) {
        contentWidth = contentHeight = 0;
        leftMargin = rightMargin = topMargin = bottomMargin = 0;
        firstDrawnIndex_ = 0;
    }
    if (vertical)
        penX_ = measured ? contentWidth : 0;
    elapsedTime = 0;
    characterIndex_ = 0;
    lineIndex_ = 0;
    proportionalCount_ = 0;
    cellRowTop_ = 0;
    cellImageWidth = 0;
    cellImageHeight = 0;
    cells.clear();
    strike_ = StrikeLine();
}

void TextDraw::setFont(const std::wstring& name, float fontSize, float outline, bool fontBold, bool fontItalic,
                       bool strike)
{
    fontSize_ = clampSize(fontSize);
    // The cache is keyed by glyph index alone, which means something else in another face or size.
    glyphGeometries_.clear();
    font_.setFont(name.empty() ? Setting::Style::defaultFontFamily : name, fontSize_, fontBold, fontItalic, strike,
                  vertical);
    // std::max would let NaN through, hence the separate test.
    outlineWidth_ = std::isnan(outline) ? 0.0f : std::max(outline, 0.0f);
    strokeStyle_ = roundedJoins ? Resource::ResourceService::Get().strokeStyles.get(Resource::StrokeStyleList::Round)
                                : nullptr;
    shadowOffset_ = shadowAlpha > 0 ? fontSize_ * 0.05f : 0.0f;
    // A stroke is centred on the glyph's edge, so half its width lies outside, plus one spare
    // pixel. The shadow adds its offset: size 40 with outline 6 gives a margin of 4, and 6 with a
    // shadow, whose offset is 2.
    margin_ = outlineWidth_ / 2 + 1;
    marginShadow_ = margin_ + shadowOffset_;
}

void TextDraw::setColor(const ColorRGBA& textColorValue, const ColorRGBA& decorationColorValue)
{
    textColorInUse_ = textColorValue;
    decorationColorInUse_ = decorationColorValue;
    if (target_ == nullptr)
        return;
    textBrush_.set(std::make_shared<Platform::Draw2D::SolidColorBrush>(toColorF(textColorValue)));
    ColorRGBA decoration = decorationColorValue;
    // Scales a local copy, so the strength is not applied again at the next colour change.
    // Strength 0.5 turns an alpha of 0.8 into 0.4.
    if (shadowAlpha > 0)
        decoration.a *= shadowAlpha;
    decorationBrush_.set(std::make_shared<Platform::Draw2D::SolidColorBrush>(toColorF(decoration)));
}

void TextDraw::beginLine()
{
    // A record exists only once a line has been measured. The first pass therefore starts from the
    // current font and lets the line grow, while the drawing pass has the final height and
    // baseline from the first glyph on.
    if (lineIndex_ >= 0 && static_cast<size_t>(lineIndex_) < lines.size()) {
        const Line& line = lines[static_cast<size_t>(lineIndex_)];
        lineHeight_ = line.height;
        lineBaseline_ = line.baseline;
        lineStart_ = line.start;
        lineLength_ = line.length;
    } else {
        lineHeight_ = font_.lineHeight;
        lineBaseline_ = font_.baseline;
        lineStart_ = 0;
        lineLength_ = 0;
    }
    if (!vertical) {
        penX_ = lineStart_;
        // Shares out the space the line leaves free: content 200, length 120 and alignment 0.5
        // shift the line by 40. A length of 0, as in the first pass, means no shift.
        if (lineLength_ > 0)
            penX_ += (contentWidth - lineLength_) * lineAlignment;
    } else {
        penY_ = lineStart_;
        if (lineLength_ > 0)
            penY_ += (contentHeight - lineLength_) * lineAlignment;
    }
    charactersInLine_ = 0;
    cellRowX_ = 0;
    cellRowHeight_ = 0;
}

void TextDraw::endLine()
{
    // Records are added in the first pass and only read later, matched by line index. The length
    // is the pen position at the end of the line, so it includes the start offset and any position
    // tags.
    if (lineIndex_ < 0 || static_cast<size_t>(lineIndex_) >= lines.size())
        lines.push_back({lineHeight_, lineBaseline_, lineStart_, vertical ? penY_ : penX_});
    ++lineIndex_;
    // The cell image holds one row of cells per line of text: its width is that of the widest row,
    // its height the sum of the row heights.
    cellImageWidth = std::max(cellImageWidth, cellRowX_);
    cellRowTop_ += cellRowHeight_;
    cellImageHeight = std::max(cellImageHeight, cellRowTop_);
}

// Returns true after a line break and false at the end of the text; the caller closes the line in
// both cases.
bool TextDraw::layoutLine()
{
    beginLine();
    for (;;) {
        const wchar_t unit = *cursor_;
        if (unit == L'\0')
            return false;
        ++cursor_;
        if (unit == L'\n')
            return true;
        // The cursor already stands behind the bracket. When no tag applies, the bracket is laid
        // out as an ordinary character.
        if (unit == L'<' && applyTag())
            continue;
        if (unit != L'<' && static_cast<uint32_t>(unit) < 32)
            continue; // carriage returns, tabs and other controls
        uint32_t codePoint = static_cast<uint32_t>(unit);
        // Joins a UTF-16 surrogate pair: D83D DE00 becomes 1F600. A high half without its partner
        // goes on unchanged.
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
            const uint32_t low = static_cast<uint32_t>(*cursor_);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                codePoint = (codePoint - 0xD800) * 1024 + (low - 0xDC00) + 0x10000;
                ++cursor_;
            }
        }
        // Spacing goes before each character except the line's first, so the measured length has
        // no trailing gap.
        if (charactersInLine_ > 0) {
            if (!vertical)
                penX_ += characterSpacing;
            else
                penY_ += characterSpacing;
        }
        placeGlyph(codePoint);
        // At this point elapsedTime is the moment this character appears. With 0.1 seconds per
        // character and a time of 0.25, those at 0, 0.1 and 0.2 are drawn.
        if (characterIndex_ >= firstDrawnIndex_ && elapsedTime <= time && target_ != nullptr) {
            if (perCharacter) {
                float a = glyph_.leftOverhang + margin_;
                float b = glyph_.topOverhang + marginShadow_;
                // placeGlyph offsets the glyph by the line's baseline, but a cell is only as high
                // as its own font's line. With a line baseline of 40 and a font baseline of 16,
                // this lifts the glyph by 24.
                if (!vertical)
                    b += font_.baseline - lineBaseline_;
                else
                    a += font_.baseline - lineBaseline_ + lineHeight_;
                CharacterCell cell;
                cell.index = characterIndex_;
                cell.time = static_cast<float>(elapsedTime);
                cell.x = cellX_;
                cell.y = cellY_;
                cell.width = cellWidth_;
                cell.height = cellHeight_;
                // The pen corresponds to the point a, b inside the cell, so the centre is found
                // from there: width 30, a = 4 and pen 100 give 111.
                cell.centerX = static_cast<float>(cellWidth_) / 2 + penX_ - a;
                cell.centerY = static_cast<float>(cellHeight_) / 2 + penY_ - b;
                cell.z = penZ_;
                cells.push_back(cell);
                drawGlyph(static_cast<float>(cellX_) + a, static_cast<float>(cellY_) + b);
            } else {
                drawGlyph(penX_ + leftMargin, penY_ + topMargin);
            }
        }
        if (!vertical) {
            penX_ += glyph_.advanceX;
            contentWidth = std::max(contentWidth, penX_);
            contentHeight = std::max(contentHeight, penY_ + lineHeight_);
        } else {
            penY_ += glyph_.advanceY;
            contentHeight = std::max(contentHeight, penY_);
            contentWidth = std::max(contentWidth, lineHeight_ - penX_);
        }
        elapsedTime += secondsPerCharacter_;
        ++charactersInLine_;
        ++characterIndex_;
        ++proportionalCount_;
    }
}

void TextDraw::placeGlyph(uint32_t codePoint)
{
    if (!vertical) {
        glyph_.setGlyph(font_, codePoint);
        glyph_.offsetY = lineBaseline_;
    } else {
        glyph_.setGlyphVertical(font_, codePoint);
        glyph_.offsetX -= lineBaseline_;
    }
    if (!measured) {
        if (!vertical) {
            // A glyph reaching before the line's origin moves the whole line instead of widening
            // the margin. With left = -3 at pen 0, start and pen become 3, and the margin needed
            // stays margin_. The drawing pass gets the start from the line record.
            if (penX_ + glyph_.left < 0) {
                lineStart_ -= glyph_.left;
                penX_ -= glyph_.left;
            }
            leftMargin = std::max(leftMargin, margin_ - glyph_.left - penX_);
            rightMargin = std::max(rightMargin, marginShadow_ - glyph_.right);
            topMargin = std::max(topMargin, margin_ - glyph_.top - penY_);
            bottomMargin = std::max(bottomMargin, marginShadow_ - glyph_.bottom);
        } else {
            if (penY_ + glyph_.top < 0) {
                lineStart_ -= glyph_.top;
                penY_ -= glyph_.top;
            }
            topMargin = std::max(topMargin, margin_ - glyph_.top - penY_);
            bottomMargin = std::max(bottomMargin, marginShadow_ - glyph_.bottom);
            rightMargin = std::max(rightMargin, marginShadow_ + penX_ - glyph_.right);
            leftMargin = std::max(leftMargin, margin_ - glyph_.left);
        }
    }
    const float overhangs = margin_ + marginShadow_;
    // Along the writing direction a cell takes the glyph's advance, across it the font's line
    // height. Sizes are rounded up to whole pixels before being added to the row, so neighbouring
    // cells do not overlap.
    cellWidth_ = toPixels(glyph_.leftOverhang + glyph_.rightOverhang + overhangs
                          + (!vertical ? glyph_.advanceX : font_.lineHeight));
    cellHeight_ = toPixels(glyph_.topOverhang + glyph_.bottomOverhang + overhangs
                           + (!vertical ? font_.lineHeight : glyph_.advanceY));
    cellX_ = toPixels(cellRowX_);
    cellY_ = toPixels(cellRowTop_);
    cellRowX_ += static_cast<float>(cellWidth_);
    cellRowHeight_ = std::max(cellRowHeight_, static_cast<float>(cellHeight_));
}

void TextDraw::drawGlyph(float x, float y)
{
    static const char* place = "Media::TextDraw::drawGlyph";
    const float ox = x + glyph_.offsetX;
    const float oy = y + glyph_.offsetY;
    // A glyph at a position no image can reach (after huge position tags) is
    // left out rather than handed to the painter.
    if (!std::isfinite(ox) || !std::isfinite(oy) || std::fabs(ox) > drawableReach || std::fabs(oy) > drawableReach)
        return;
    // Colour glyphs end here and get no outline, shadow or strike-through.
    if (drawColorGlyph(ox, oy))
        return;
    // The outline is built without a position, which is supplied when drawing, so one geometry
    // serves each repetition. It is stored only after the sink has closed successfully; after an
    // exception the entry stays empty and is built anew next time.
    std::shared_ptr<Platform::Draw2D::PathGeometry>& geometry = glyphGeometries_[glyph_.glyphIndex];
    if (!geometry) {
        QPainterPath outline;
        const uint16_t glyphIndex = glyph_.glyphIndex;
        const int error = font_.face.resource->glyphRunOutline(fontSize_, &glyphIndex, nullptr, 1, outline);
        if (error != 0)
            throw System::Exception::hresultError("font.get()->GetGlyphRunOutline", place, error, "font engine error");
        auto path = Direct2DService::Get().factory->createPathGeometry();
        auto sink = path->open();
        if (!sink)
            throw System::Exception::hresultError("geometry->Open", place, Platform::Draw2D::SinkClosed,
                                                  Platform::Draw2D::resultText(Platform::Draw2D::SinkClosed));
        sink->addOutline(outline);
        if (const auto result = sink->close(); result != Platform::Draw2D::Ok)
            throw System::Exception::hresultError("slink->Close", place, result, Platform::Draw2D::resultText(result));
        geometry = std::move(path);
    }

    const auto& textBrush = textBrush_.createResource();
    const auto& decorationBrush = decorationBrush_.createResource();
    // The shadow is painted first so that the glyph covers it. It uses up the decoration colour,
    // which is why the glyph's own outline then takes the text colour.
    if (shadowOffset_ > 0) {
        target_->drawGeometry(geometry, decorationBrush.get(), ox + shadowOffset_, oy + shadowOffset_,
                              decorationBrush.get(), outlineWidth_, strokeStyle_.get());
    }
    target_->drawGeometry(geometry, textBrush.get(), ox, oy,
                          shadowOffset_ > 0 ? textBrush.get() : decorationBrush.get(), outlineWidth_,
                          strokeStyle_.get());

    const float thickness = font_.strikeThickness;
    if (thickness > 0 && !perCharacter) {
        float position, start, end;
        if (!vertical) {
            position = oy - font_.strikePosition;
            start = ox;
            end = ox + glyph_.advanceX;
        } else {
            position = x - lineHeight_ / 2;
            start = y;
            end = y + glyph_.advanceY;
        }
        // Neighbouring glyphs with the same position and thickness extend one line, which also
        // bridges character spacing: 10 to 22 and 24 to 36 become 10 to 36. Any difference paints
        // the pending line and starts another.
        if (strike_.pending && strike_.position == position && strike_.thickness == thickness) {
            strike_.start = std::min(strike_.start, start);
            strike_.end = std::max(strike_.end, end);
        } else {
            flushStrikeLine();
            strike_ = {position, thickness, start, end, true};
        }
    }
}

// Returns false when the font has no colour form of the glyph, and the caller then draws the plain
// outline. A bitmap takes precedence over layers.
bool TextDraw::drawColorGlyph(float x, float y)
{
    Platform::Text::ColorGlyph colour;
    if (!font_.face.resource->colorGlyph(glyph_.glyphIndex, fontSize_, colour))
        return false;
    auto& context = target_->context();
    if (!colour.bitmap.isNull()) {
        const QRectF& r = colour.bitmapRect;
        context.drawImage(colour.bitmap,
                          {static_cast<float>(x + r.left()), static_cast<float>(y + r.top()),
                           static_cast<float>(x + r.right()), static_cast<float>(y + r.bottom())},
                          Platform::Draw2D::InterpolationMode::Linear);
        return true;
    }
    auto& factory = *Direct2DService::Get().factory;
    // Layers are painted in list order, later ones over earlier ones. Those marked for the text
    // colour follow colour tags; the others keep their own.
    for (const Platform::Text::ColorGlyphLayer& layer : colour.layers) {
        auto geometry = factory.createPathGeometry();
        auto sink = geometry->open();
        sink->addOutline(layer.outline);
        sink->close();
        auto moved = factory.createTransformedGeometry(geometry, Platform::Draw2D::Matrix3x2::translation(x, y));
        if (layer.useTextColor) {
            context.fillGeometry(*moved, *textBrush_.createResource());
        } else {
            const Platform::Draw2D::SolidColorBrush brush({layer.r, layer.g, layer.b, layer.a});
            context.fillGeometry(*moved, brush);
        }
    }
    return true;
}

// Must run before brushes, font or pen change, since the line is painted with the values in force
// now. Without a target the pending line is just dropped.
void TextDraw::flushStrikeLine()
{
    if (target_ == nullptr || !strike_.pending) {
        strike_.pending = false;
        return;
    }
    strike_.pending = false;
    const float w = outlineWidth_;
    const float t = strike_.thickness;
    const float start = strike_.start + w / 2;
    const float end = strike_.end - w / 2;
    Platform::Draw2D::PointF p0, p1;
    // Horizontally the position is the line's edge, so half the thickness leads to its centre;
    // vertically it is already the centre of the column.
    if (!vertical) {
        p0 = {start, strike_.position + t / 2};
        p1 = {end, strike_.position + t / 2};
    } else {
        p0 = {strike_.position, start};
        p1 = {strike_.position, end};
    }
    auto& context = target_->context();
    const auto& textBrush = *textBrush_.createResource();
    const auto& decorationBrush = *decorationBrush_.createResource();
    const float s = shadowOffset_;
    // Painted from back to front. The outline is a wider line beneath the text colour: thickness 2
    // and outline 6 give 8, leaving 3 visible on each side.
    if (s > 0)
        context.drawLine({p0.x + s, p0.y + s}, {p1.x + s, p1.y + s}, decorationBrush, w + t, strokeStyle_.get());
    if (w > 0)
        context.drawLine(p0, p1, decorationBrush, w + t, strokeStyle_.get());
    context.drawLine(p0, p1, textBrush, t, strokeStyle_.get());
}

// A line only grows, so a smaller font midway does not shrink it. Glyphs measured before the
// growth get the final baseline in the drawing pass, from the line record.
void TextDraw::growLineForFont()
{
    if (font_.lineHeight > lineHeight_) {
        lineHeight_ = font_.lineHeight;
        lineBaseline_ = font_.baseline;
    }
}

// Each path returning false leaves the state untouched, because values are parsed before anything
// is changed; the caller can then show the bracket as text.
bool TextDraw::applyTag()
{
    const std::optional<TextTag::Match> match = TextTag::match(cursor_);
    if (!match)
        return false;
    const auto& g = match->groups;
    const wchar_t letter = *cursor_;
    auto taken = [&] {
        cursor_ += match->length;
        return true;
    };

    switch (letter) {
    case L'#': {
        // Starts from the object's own colours, not those in use, so a part that is missing, empty
        // or unknown resets that colour.
        ColorRGBA colors[2] = {textColor, decorationColor};
        for (int i = 0; i < 2; ++i) {
            if (!g[i] || g[i]->empty())
                continue;
            if (isHexColor(*g[i])) {
                colors[i] = ColorRGBA::parseHexWide(g[i]->c_str());
                continue;
            }
            ColorRGBA named;
            if (presetColor && presetColor(*g[i], named))
                colors[i] = named;
        }
        flushStrikeLine();
        setColor(colors[0], colors[1]);
        return taken();
    }
    case L'@': {
        flushStrikeLine();
        currentFontName_ = g[0] ? *g[0] : fontName;
        // Size and outline carry over from the current state, while bold and italic return to the
        // object's settings and strike-through ends.
        setFont(currentFontName_, fontSize_, outlineWidth_, bold, italic, false);
        growLineForFont();
        return taken();
    }
    case L's': {
        float newSize = size;
        if (g[0]) {
            const std::wstring& text = *g[0];
            const wchar_t sign = text.front();
            const auto value = TextTag::toFloat(sign == L'*' ? text.substr(1) : text);
            if (!value)
                return false;
            // Signed and starred values are relative to the current size. At 20, *1.5 gives 30, +4
            // gives 24, and a plain 12 gives 12.
            if (sign == L'*')
                newSize = fontSize_ * *value;
            else if (sign == L'+' || sign == L'-')
                newSize = fontSize_ + *value;
            else
                newSize = *value;
        }
        newSize = clampSize(newSize);
        // Without a value of its own the outline follows the object's size, not the new one; a
        // given value is limited to the new size.
        float outline = size * outlineFactor;
        if (g[3]) {
            const auto value = TextTag::toFloat(*g[3]);
            if (!value)
                return false;
            outline = std::min(newSize, *value);
        }
        bool newBold = bold, newItalic = italic, newStrike = false;
        // A given group replaces all three styles, so one holding only B also switches italic off.
        if (g[2]) {
            newBold = g[2]->find(L'B') != std::wstring::npos;
            newItalic = g[2]->find(L'I') != std::wstring::npos;
            newStrike = g[2]->find(L'S') != std::wstring::npos;
        }
        // A font named here is not remembered: the next size tag without a name goes back to
        // currentFontName_.
        const std::wstring font = g[1] && !g[1]->empty() ? *g[1] : currentFontName_;
        flushStrikeLine();
        setFont(font, newSize, outline, newBold, newItalic, newStrike);
        growLineForFont();
        return taken();
    }
    case L'p': {
        // The first two coordinates are required, the third is optional; an axis left out keeps
        // its pen.
        if (!g[0] || !g[1])
            return false;
        float values[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            if (!g[i])
                continue;
            const auto value = TextTag::toFloat(*g[i]);
            if (!value)
                return false;
            values[i] = *value;
        }
        flushStrikeLine();
        float* pens[3] = {&penX_, &penY_, &penZ_};
        for (int i = 0; i < 3; ++i) {
            if (!g[i])
                continue;
            // A leading sign makes the move relative: from 50, +10 leads to 60, -10 to 40 and 10
            // to 10. A negative absolute position cannot be written.
            const wchar_t sign = g[i]->front();
            *pens[i] = (sign == L'+' || sign == L'-') ? *pens[i] + values[i] : values[i];
        }
        return taken();
    }
    case L'r': {
        if (!g[0]) {
            secondsPerCharacter_ = displaySpeed > 0 ? 1.0 / displaySpeed : 0.0;
            return taken();
        }
        const auto rate = TextTag::toDouble(*g[0]);
        if (!rate)
            return false;
        // A rate of 0 shows the following characters without delay instead of dividing by zero.
        secondsPerCharacter_ = *rate != 0 ? 1.0 / *rate : 0.0;
        return taken();
    }
    case L'w':
    case L'c': {
        if (g[0]) {
            const std::wstring& text = *g[0];
            const bool proportional = text.front() == L'*';
            const auto value = TextTag::toDouble(proportional ? text.substr(1) : text);
            if (!value)
                return false;
            // A starred wait is multiplied by the characters counted so far: *0.1 after 12
            // characters waits 1.2 seconds. The count then restarts so they are not paid for
            // twice; a plain wait leaves it running.
            if (proportional)
                elapsedTime += *value * proportionalCount_;
            else
                elapsedTime += *value;
            if (proportional || letter == L'c')
                proportionalCount_ = 0;
        } else if (letter == L'c') {
            proportionalCount_ = 0;
        }
        cursor_ += match->length;
        if (letter == L'c') {
            // Once the clear's moment has come, characters before it are no longer drawn; until
            // then the old page stays.
            if (elapsedTime <= time)
                firstDrawnIndex_ = std::max(firstDrawnIndex_, characterIndex_);
            // The page's last line must be recorded and its cell row added before the pen and row
            // top go back to the start. The new page then reuses the same area, and the image
            // sizes keep the largest page.
            endLine();
            if (!vertical)
                penY_ = 0;
            else
                penX_ = measured ? contentWidth : 0;
            beginLine();
            cellRowTop_ = 0;
            // A line break directly after the clear is swallowed, as it would put an empty line at
            // the top of the new page.
            if (*cursor_ == L'\n')
                ++cursor_;
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace Media
