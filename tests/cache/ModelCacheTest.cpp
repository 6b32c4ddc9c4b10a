/*
 * Loads small OBJ models, written into a temporary directory, through a model cache. The tests
 * look into the underlying store to see under which key a model lands, how many bytes it counts
 * for and what a failed load leaves behind. The fixture gives each test a directory and a cache of
 * its own, so counts and totals start at zero.
 */
#include "cache/CacheKey.h"
#include "cache/ModelCache.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Cache::ModelCache;

const std::string triangle = "v 0 0 2\nv 1 0 2\nv 0 1 2\nvn 0 0 1\nf 1//1 2//1 3//1\n";

class ModelCacheTest : public ::testing::Test {
protected:
    std::wstring write(const std::string& name, const std::string& text)
    {
        ::Test::writeFile(dir / name, text);
        return (dir / name).wstring();
    }

    ::Test::TempDir dir;
    ModelCache cache;
};

} // namespace

TEST_F(ModelCacheTest, LoadsOnceAndCountsTheVertexBytes)
{
    const std::wstring path = write("tri.obj", triangle);
    auto model = cache.loadModel(path);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->entries.size(), 1u);
    ASSERT_EQ(model->entries[0].vertices.size(), 3u);
    EXPECT_FLOAT_EQ(model->entries[0].vertices[0].z, 2.0f);
    EXPECT_EQ(cache.loadModel(path), model);
    // Three vertices of 32 bytes make 96; the second load returned the same model and added
    // nothing.
    EXPECT_EQ(cache.cache().total(), 3u * 32);
    EXPECT_TRUE(cache.cache().isCached(Cache::CacheKey{path, 0}));
}

TEST_F(ModelCacheTest, SizeRoundsEachEntryDownToWholeGroupsOf32Bytes)
{
    Media::ModelBuffer model;
    model.entries.resize(2);
    model.entries[0].vertices.resize(3);
    model.entries[1].vertices.resize(5);
    EXPECT_EQ(ModelCache::sizeOf(model), 8u * 32);
}

TEST_F(ModelCacheTest, MarkedPathIsCachedWithTheMarkAndLoadedMirrored)
{
    const std::wstring path = write("tri.obj", triangle);
    auto plain = cache.loadModel(path);
    auto marked = cache.loadModel(L"*" + path);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(marked);
    EXPECT_NE(plain, marked);
    EXPECT_FLOAT_EQ(marked->entries[0].vertices[0].z, -2.0f);
    // The mark stays in the key, so the mirrored model and the plain one are two entries made from
    // one file.
    EXPECT_TRUE(cache.cache().isCached(Cache::CacheKey{L"*" + path, 0}));
    EXPECT_EQ(cache.cache().count(), 2u);
}

TEST_F(ModelCacheTest, PreloadThenLoadGivesThePreloadedModel)
{
    const std::wstring path = write("tri.obj", triangle);
    cache.preloadModel(path);
    auto model = cache.loadModel(path);
    ASSERT_TRUE(model);
    EXPECT_EQ(cache.cache().count(), 1u);
}

TEST_F(ModelCacheTest, MissingOrDamagedFilesGiveNothingAndAreTriedAgain)
{
    // The face in the second file names vertex 99 where only one vertex exists.
    const std::wstring cases[] = {
        (dir / "missing.obj").wstring(),
        write("broken.obj", "v 0 0 0\nvn 0 0 1\nf 1//1 2//1 99//1\n"),
        write("model.txt", triangle), // not a model extension
    };
    for (const auto& path : cases) {
        EXPECT_FALSE(cache.loadModel(path));
        EXPECT_EQ(cache.cache().inFlightCount(), 0u);
    }
    // The path that failed now holds a good model; a remembered failure would still give nothing.
    write("broken.obj", triangle);
    EXPECT_TRUE(cache.loadModel(cases[1]));
}
