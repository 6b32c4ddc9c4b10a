/*
 * Lays out short strings with a DejaVu Sans format and checks what the layout reports about lines,
 * width and height, then where drawn text lands in an image. Boxes of 65536 are far larger than
 * the text, so only the trimming and alignment tests feel the box's edge.
 */
#include "platform/text/TextLayout.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace Platform::Text;

namespace {

// Gives a new format on each call, so trimming or alignment set on one does not reach another
// layout.
std::shared_ptr<TextFormat> format(float size = 16)
{
    return std::make_shared<TextFormat>(L"DejaVu Sans", size);
}

TEST(TextLayout, EmptyTextHasOneLineOfTheFontsHeight)
{
    TextLayout layout(format(), L"", 65536, 65536);
    const TextMetrics m = layout.metrics();
    EXPECT_EQ(m.lineCount, 1u);
    EXPECT_EQ(m.width, 0);
    EXPECT_GT(m.height, 16);
    EXPECT_LT(m.height, 24);
    EXPECT_FLOAT_EQ(m.height, layout.lineHeight());
}

TEST(TextLayout, WidthLeavesTrailingSpaceOut)
{
    TextLayout plain(format(), L"abc", 65536, 65536);
    TextLayout spaced(format(), L"abc   ", 65536, 65536);
    EXPECT_FLOAT_EQ(plain.metrics().width, spaced.metrics().width);
    EXPECT_GT(spaced.metrics().widthIncludingTrailingWhitespace, plain.metrics().width + 10);
}

TEST(TextLayout, LineBreaksOfEveryKindStartLines)
{
    // "\r\n" has to count as one break: three breaks make four lines, where counting both
    // characters would make five.
    TextLayout layout(format(), L"one\ntwo\r\nthree\rfour", 65536, 65536);
    EXPECT_EQ(layout.metrics().lineCount, 4u);
    EXPECT_FLOAT_EQ(layout.metrics().height, 4 * layout.lineHeight());
}

TEST(TextLayout, CharacterTrimmingWithSignFitsTheWidth)
{
    auto trimmed = format();
    trimmed->setTrimming(TrimmingGranularity::Character, std::make_shared<TrimmingSign>());
    TextLayout full(format(), L"a rather long line of text", 65536, 65536);
    TextLayout cut(trimmed, L"a rather long line of text", 80, 65536);
    EXPECT_GT(full.metrics().width, 80);
    EXPECT_LE(cut.metrics().width, 80);
    // The lower bound catches trimming that throws away far more text than the width of 80 asks
    // for.
    EXPECT_GT(cut.metrics().width, 40);
}

TEST(TextLayout, AlignmentMovesTheInk)
{
    auto inkLeft = [](TextAlignment alignment) {
        auto f = format();
        f->setTextAlignment(alignment);
        TextLayout layout(f, L"x", 100, 30);
        QImage image(100, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        layout.draw(painter, 0, 0, QBrush(Qt::white));
        painter.end();
        // Goes column by column from the left, so the first pixel with any alpha marks the
        // leftmost ink; a blank image gives -1.
        for (int x = 0; x < 100; ++x)
            for (int y = 0; y < 30; ++y)
                if (qAlpha(image.pixel(x, y)) > 0)
                    return x;
        return -1;
    };
    const int leading = inkLeft(TextAlignment::Leading);
    const int centre = inkLeft(TextAlignment::Center);
    const int trailing = inkLeft(TextAlignment::Trailing);
    EXPECT_GE(leading, 0);
    EXPECT_LT(leading, 5);
    EXPECT_NEAR(centre, 47, 4);
    EXPECT_GT(trailing, 85);
}

} // namespace
