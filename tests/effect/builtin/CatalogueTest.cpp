// The catalogue of built-in effects: one fixed order, each built effect
// registered at its own order value with its own classification, and the
// unbuilt ones simply absent.
#include "BuiltinFixture.h"

#include "effect/EffectDefine.h"

#include <set>
#include <typeinfo>

using namespace Effect;

namespace {

class Catalogue : public BuiltinTest::BuiltinRegistry {};

TEST(CatalogueTable, HoldsEightyFourDistinctNames)
{
    std::set<std::wstring> names;
    for (const CatalogueEntry& entry : builtinCatalogue())
        names.insert(entry.name);
    EXPECT_EQ(builtinCatalogue().size(), 84u);
    EXPECT_EQ(names.size(), 84u);
    EXPECT_STREQ(builtinCatalogue()[10].name, L"標準描画");
    EXPECT_STREQ(builtinCatalogue()[83].name, L"フィルタオブジェクト");
}

TEST_F(Catalogue, BuiltEntriesTakeTheirFixedOrderAndClassification)
{
    int32_t number = 0;
    size_t built = 0;
    for (const CatalogueEntry& entry : builtinCatalogue()) {
        ++number;
        const std::string label = System::toUtf8(entry.name);
        EffectDefine* define = registry->findEffectIf(entry.name);
        if (!entry.add) {
            EXPECT_EQ(define, nullptr) << label;
            continue;
        }
        ++built;
        ASSERT_NE(define, nullptr) << label;
        EXPECT_EQ(define->order, number + 8) << label;
        const EffectBase& prototype = *define->prototype;
        EXPECT_EQ(prototype.getKind(), entry.kind) << label;
        EXPECT_EQ(prototype.type, entry.type) << label;
        EXPECT_STREQ(prototype.category, entry.category) << label;
        EXPECT_EQ(prototype.filterObject != 0, entry.filterObject) << label;
        EXPECT_FALSE(prototype.disabled || prototype.hidden || prototype.locked) << label;

        // A new instance is a fresh object of the same effect.
        auto instance = registry->createEffect(entry.name);
        ASSERT_TRUE(instance) << label;
        EXPECT_NE(instance.get(), define->prototype.get());
        EXPECT_TRUE(instance->isSameEffect(prototype)) << label;
        EXPECT_EQ(typeid(*instance), typeid(prototype)) << label;
    }
    EXPECT_GE(built, 4u);
    // Nine movements and 84 effects, whatever is built.
    EXPECT_EQ(registry->getNextOrder(), 93);
}

TEST(CatalogueHook, RegistryWithoutTheRegistrationHoldsNoBuiltIns)
{
    EffectService registry;
    EXPECT_EQ(registry.findEffectIf(L"標準描画"), nullptr);
    EXPECT_EQ(registry.getNextOrder(), EffectService::BuiltinMovementCount);
}

} // namespace
