/*
 * Exercises a holder that makes its object on first request, keeps it, and makes it anew after a
 * reset. An object can also be stored directly, and then no generator is needed.
 */
#include "media/ComResource.h"

#include "platform/draw2d/StrokeStyle.h"

#include <gtest/gtest.h>

namespace {

using Style = Platform::Draw2D::StrokeStyle;

TEST(ComResource, GeneratorRunsOnceAndAgainAfterReset)
{
    int runs = 0;
    Media::ComResource<Style> style([&](std::shared_ptr<Style>* out) {
        ++runs;
        *out = std::make_shared<Style>(Platform::Draw2D::StrokeStyleProperties{});
    });
    EXPECT_FALSE(style);
    // The holder keeps the object alive, so the raw pointer stays valid for the comparison.
    const Style* first = style.createResource().get();
    EXPECT_EQ(style.createResource().get(), first);
    EXPECT_EQ(runs, 1);
    style.reset();
    style.createResource();
    EXPECT_EQ(runs, 2);
}

TEST(ComResource, ObjectStoredDirectlyIsReturnedWithoutGenerator)
{
    Media::ComResource<Style> style;
    auto object = std::make_shared<Style>(Platform::Draw2D::StrokeStyleProperties{});
    style.set(object);
    EXPECT_EQ(style.createResource(), object);
}

TEST(ComResource, EmptyWithoutGeneratorNamesTheInterfaceInThePlace)
{
    Media::ComResource<Style> style;
    try {
        style.createResource();
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        const std::string text = e.what();
        // The message must give both the cause and the place, including the full type, so that a
        // log shows which resource lacked its generator.
        EXPECT_NE(text.find("resource generator not set."), std::string::npos) << text;
        EXPECT_NE(text.find("Media::ComResource<Platform::Draw2D::StrokeStyle>::createResource"), std::string::npos)
            << text;
    }
}

TEST(ComResource, GeneratorErrorsReachTheCaller)
{
    Media::ComResource<Style> style([](std::shared_ptr<Style>*) { throw std::runtime_error("made nothing"); });
    EXPECT_THROW(style.createResource(), std::runtime_error);
    // A generator that throws leaves the holder empty.
    EXPECT_FALSE(style);
}

} // namespace
