// The wipe masks take their soft edge from the registered blur: a soft
// mask has a band of partial alpha where the hard one has an edge, and
// without a registry the wipe reports the missing filter.
#include "BuiltinFixture.h"

#include "resource/DrawingTestServices.h"
#include "resource/ImageRead.h"
#include "resource/TransitionList.h"
#include "support/ErrorText.h"

using namespace Effect;

namespace {

size_t partialPixels(Media::ResourceBuffer& mask)
{
    size_t count = 0;
    for (const auto& pixel : ::Test::readColors(mask))
        count += pixel[3] > 0.02f && pixel[3] < 0.98f;
    return count;
}

TEST(TransitionBlur, WipeMasksAreSoftenedByTheRegisteredBlur)
{
    ::Test::ensureGuiApplication();
    GpuTest::GpuServices::get();
    ::Test::DrawingServices services;
    const Resource::TransitionList& list = services.resources().transitions;
    ASSERT_FALSE(list.filters.blur);
    {
        Effect::EffectService::setBuiltinRegistration(&Effect::registerBuiltinEffects);
        EffectService registry;
        Effect::EffectService::setBuiltinRegistration(nullptr);
        ASSERT_TRUE(list.filters.blur);
        auto hard = list[0].createMaskImage(32, 32, 0.5f, 0, true);
        auto soft = list[0].createMaskImage(32, 32, 0.5f, 6, true);
        ASSERT_TRUE(hard && soft);
        EXPECT_EQ(soft->width, 32u);
        EXPECT_EQ(soft->height, 32u);
        EXPECT_GT(partialPixels(*soft), partialPixels(*hard) + 32);
    }
    const std::string text = ::Test::errorText([&] { list[0].createMaskImage(32, 32, 0.5f, 6, true); });
    EXPECT_NE(text.find("default effect not found"), std::string::npos) << text;
}

} // namespace
