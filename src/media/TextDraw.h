#pragma once

#include "media/Color.h"
#include "media/ComResource.h"
#include "media/RenderTargetSurface.h"
#include "resource/FontFace.h"
#include "resource/FontGlyph.h"

#include "platform/draw2d/Brush.h"
#include "platform/draw2d/Geometry.h"
#include "platform/draw2d/StrokeStyle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Media {

class RenderTargetDirect3D;
class ResourceBuffer;

// Lays out and draws the text of a text object: one font family and size
// with bold, italic and strike-through, horizontal or vertical (columns from
// right to left), spacing, line alignment, an outline or a drop shadow, a
// display speed revealing the text character by character, and inline tags
// that change colour, font, size, position, speed and waits.
//
// Used in two passes: layoutLines(nullptr) measures (extents, margins,
// per-line records); after the caller has made an image of the measured
// size, the drawing pass draws into it. Used by one thread at a time; the
// text must outlive the object.
class TextDraw {
public:
    struct Line {
        float height = 0;
        float baseline = 0;
        float start = 0;
        float length = 0;
    };

    struct CharacterCell {
        int32_t index = 0;
        float time = 0;
        int32_t x = 0, y = 0, width = 0, height = 0; // in the cell image
        float centerX = 0, centerY = 0, z = 0;       // in text coordinates
    };

    // Finds a preset colour by name (the palettes' named colours).
    using ColorLookup = std::function<bool(const std::wstring& name, ColorRGBA& color)>;
    // Receives one character's image (the callback may take it over), its
    // index, the time it is shown and its centre (x, y with the margins) and z.
    using CharacterImageCallback = std::function<void(std::unique_ptr<ResourceBuffer>& image, int32_t index,
                                                      float time, float x, float y, float z)>;

    TextDraw() = default;
    TextDraw(const wchar_t* text, const wchar_t* fontName, float size, float outlineFactor, float shadowAlpha,
             bool roundedJoins, bool bold, bool italic, bool vertical, float lineAlignment, float characterSpacing,
             float lineSpacing, double time, double displaySpeed, const ColorRGBA& textColor,
             const ColorRGBA& decorationColor);
    ~TextDraw();
    TextDraw(const TextDraw&) = delete;
    TextDraw& operator=(const TextDraw&) = delete;

    // One full pass; with a target it draws.
    void layoutLines(RenderTargetDirect3D* target);
    // The drawing pass into a GPU image under the drawing lock; nothing when
    // the measuring pass found no character.
    void drawToSurface(const RenderTargetSurface& surface);
    void drawToResourceBuffer(ResourceBuffer& image);
    // After a per-character drawing pass into `cellImage`: each cell as an
    // image of its own, handed to the callback, which is released at the end.
    void forEachCharacterImage(ResourceBuffer& cellImage, CharacterImageCallback callback);

    // The steps of a pass.
    void beginLayout();
    bool layoutLine();
    void endLine();

    // Image sizes for the callers, in whole pixels limited to 0..16384.
    int32_t imageWidth() const;
    int32_t imageHeight() const;
    int32_t cellImageWidthPixels() const;
    int32_t cellImageHeightPixels() const;
    // A float extent as whole pixels: rounded up, limited to 0..16384, a
    // non-finite value to the limit and NaN to 0.
    static int32_t toPixels(float extent);

    // Inputs.
    const wchar_t* text = L"";
    std::wstring fontName;
    float size = 0;
    float outlineFactor = 0;
    float shadowAlpha = 0;
    bool roundedJoins = true;
    bool bold = false;
    bool italic = false;
    bool vertical = false;
    float lineAlignment = 0;
    float characterSpacing = 0;
    float lineSpacing = 0;
    double time = 0;
    double displaySpeed = 0;
    ColorRGBA textColor{1, 1, 1, 1};
    ColorRGBA decorationColor{0, 0, 0, 1};
    ColorLookup presetColor;

    // Set by the caller before the drawing pass: one cell per character.
    bool perCharacter = false;

    // Results of the measuring pass.
    int32_t characterCount = 0;
    float contentWidth = 0;
    float contentHeight = 0;
    float leftMargin = 0;
    float rightMargin = 0;
    float topMargin = 0;
    float bottomMargin = 0;
    float cellImageWidth = 0;
    float cellImageHeight = 0;
    double elapsedTime = 0;
    bool measured = false;
    std::vector<Line> lines;
    std::vector<CharacterCell> cells;

private:
    void setFont(const std::wstring& name, float fontSize, float outline, bool fontBold, bool fontItalic,
                 bool strike);
    void setColor(const ColorRGBA& text, const ColorRGBA& decoration);
    void beginLine();
    void placeGlyph(uint32_t codePoint);
    void drawGlyph(float x, float y);
    bool drawColorGlyph(float x, float y);
    void flushStrikeLine();
    bool applyTag();
    void growLineForFont();

    // Current line.
    float lineHeight_ = 0;
    float lineBaseline_ = 0;
    float lineStart_ = 0;
    float lineLength_ = 0;
    float penX_ = 0, penY_ = 0, penZ_ = 0;

    const wchar_t* cursor_ = nullptr;
    std::wstring currentFontName_;
    Resource::FontFace font_;

    // Font state.
    float fontSize_ = 0;
    float outlineWidth_ = 0;
    float shadowOffset_ = 0;
    float margin_ = 0;
    float marginShadow_ = 0;
    std::shared_ptr<Platform::Draw2D::StrokeStyle> strokeStyle_;

    ColorRGBA textColorInUse_;
    ColorRGBA decorationColorInUse_;
    ComResource<Platform::Draw2D::SolidColorBrush> textBrush_;
    ComResource<Platform::Draw2D::SolidColorBrush> decorationBrush_;

    double secondsPerCharacter_ = 0;
    int32_t proportionalCount_ = 0;
    int32_t characterIndex_ = 0;
    int32_t lineIndex_ = 0;
    int32_t charactersInLine_ = 0;
    int32_t firstDrawnIndex_ = 0;

    RenderTargetDirect3D* target_ = nullptr;
    Resource::FontGlyph glyph_;
    // Outlines of the glyphs met in the current font and size, each widened
    // once however often it is drawn.
    std::unordered_map<uint16_t, std::shared_ptr<Platform::Draw2D::PathGeometry>> glyphGeometries_;

    float cellRowX_ = 0;
    float cellRowTop_ = 0;
    float cellRowHeight_ = 0;
    int32_t cellX_ = 0, cellY_ = 0, cellWidth_ = 0, cellHeight_ = 0;

    struct StrikeLine {
        float position = 0, thickness = 0, start = 0, end = 0;
        bool pending = false;
    } strike_;
};

} // namespace Media
