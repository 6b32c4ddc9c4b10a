// The export's read-backs overlapped with rendering: each frame's read-back
// is issued by its own render callback and finished by the next one, so the
// device runs a frame while the next is recorded.
#include "media/GpuServices.h"

#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "platform/gpu/Context.h"
#include "plugin/FrameReadBackPipeline.h"

#include <gtest/gtest.h>

namespace {

class FrameReadBacks : public ::testing::Test {
protected:
    GpuTest::GpuServices& gpu = GpuTest::GpuServices::get();
    Plugin::VideoPrefetchCache cache{0, 4};
    Plugin::OutputFile::StageTimes times;
    Plugin::FrameReadBackPipeline pipeline{cache, times};
    Media::RenderBuffer target;

    // The one target a render worker keeps, drawn anew for every frame.
    void draw(float grey)
    {
        target.createTexture2D(6, 2);
        target.createRenderTargetView();
        const float colour[4] = {grey, grey, grey, 1};
        Media::Direct3DService::Get()->context->clearRenderTargetView(target.renderTargetView, colour);
    }
};

TEST_F(FrameReadBacks, EachFrameIsFinishedByTheNextOneWithItsOwnPixels)
{
    for (uint32_t format : {88u, 107u}) {
        SCOPED_TRACE(format);
        cache.clear();
        draw(0.0f);
        pipeline.frameRendered(3, target, format, true);
        EXPECT_EQ(3, pipeline.pendingFrame());
        EXPECT_FALSE(cache.isCached(3));

        draw(1.0f); // the next frame reuses the target before frame 3 is read
        pipeline.frameRendered(4, target, format, true);
        EXPECT_EQ(4, pipeline.pendingFrame());
        auto third = cache.peek(3);
        ASSERT_TRUE(third);
        EXPECT_FALSE(cache.isCached(4));

        pipeline.finishPending();
        EXPECT_EQ(Plugin::FrameReadBackPipeline::NoFrame, pipeline.pendingFrame());
        auto fourth = cache.peek(4);
        ASSERT_TRUE(fourth);
        // Black and white: luma 16 and 235 in YUY2, 0 and 255 in BGRX.
        EXPECT_EQ(format == 107 ? 16 : 0, third->row(1)[0]);
        EXPECT_EQ(format == 107 ? 235 : 255, fourth->row(1)[0]);
        EXPECT_EQ(format, third->format);
        EXPECT_EQ(6u, fourth->width);

        pipeline.finishPending(); // nothing pending: nothing happens
        EXPECT_EQ(2u, cache.count());
    }
    EXPECT_GT(times.readBack.load(), 0u);
}

} // namespace
