/*
 * Checks that images return their memory to the pool they came from and that the pool lives as
 * long as an image is out. One test follows a block from a dropped image to the next; the other
 * drops the owner's pointer first and the images afterwards.
 */
#include "media/ImageBufferPool.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using Media::ImageBuffer;
using Media::ImageBufferPool;

TEST(ImageBufferPool, ADroppedImageLendsItsMemoryToTheNextOne)
{
    auto pool = ImageBufferPool::create();
    auto first = pool->take(28);
    first->allocate(1920, 1080, 0);
    const uint8_t* memory = first->data();
    first.reset();
    EXPECT_EQ(1u, pool->spareCount());

    // A smaller image of another format fits in the same block.
    auto second = pool->take(87);
    EXPECT_EQ(0u, second->width);
    second->allocate(640, 480, 0);
    EXPECT_EQ(memory, second->data());
    EXPECT_EQ(87u, second->format);
    EXPECT_EQ(640u * 4, second->pitch);
}

TEST(ImageBufferPool, KeepsOnlyAFewAndOutlivesItsOwner)
{
    auto pool = ImageBufferPool::create();
    std::vector<std::shared_ptr<ImageBuffer>> out;
    for (size_t i = 0; i < ImageBufferPool::Kept + 3; ++i) {
        out.push_back(pool->take(28));
        out.back()->allocate(64, 64, 0);
    }
    std::weak_ptr<ImageBufferPool> watch = pool;
    pool.reset();
    // The images out keep the pool; the last one back takes it along.
    ASSERT_FALSE(watch.expired());
    // Dropping all but one image on another thread returns Kept + 2 blocks, two more than the pool
    // keeps. The join makes the count below stable.
    std::thread([&] { out.resize(1); }).join();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(ImageBufferPool::Kept, watch.lock()->spareCount());
    out.clear();
    EXPECT_TRUE(watch.expired());
}
