#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectService.h"
#include "effect/builtin/BuiltinCatalogue.h"
#include "media/GpuServices.h"
#include "media/ImageService.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace BuiltinTest {

// A registry of the running program's kind: the movements, then every
// built-in effect, whose shaders are made on the software device. The
// registration is installed only while it is made.
inline Effect::EffectService* makeBuiltinRegistry()
{
    GpuTest::GpuServices::get();
    Effect::EffectService::setBuiltinRegistration(&Effect::registerBuiltinEffects);
    auto* made = new Effect::EffectService();
    Effect::EffectService::setBuiltinRegistration(nullptr);
    return made;
}

class BuiltinRegistry : public ::testing::Test {
protected:
    static Effect::EffectService* makeRegistry() { return makeBuiltinRegistry(); }

    std::unique_ptr<Effect::EffectService> registry{makeRegistry()};
};

// A number item's definition in display units.
struct NumberRow {
    std::wstring label;
    double defaultValue, minimum, maximum, step;
};

inline void expectNumber(const Effect::EffectItem& item, const NumberRow& row)
{
    const auto* number = dynamic_cast<const Effect::EffectItemNumber*>(&item);
    ASSERT_NE(number, nullptr) << System::toUtf8(row.label);
    const double scale = number->scale;
    EXPECT_EQ(number->name, row.label);
    EXPECT_DOUBLE_EQ(number->getDefault(), row.defaultValue) << System::toUtf8(row.label);
    EXPECT_DOUBLE_EQ(number->minimum / scale, row.minimum) << System::toUtf8(row.label);
    EXPECT_DOUBLE_EQ(number->maximum / scale, row.maximum) << System::toUtf8(row.label);
    EXPECT_DOUBLE_EQ(1.0 / scale, row.step) << System::toUtf8(row.label);
}

// One expected item of an effect: a number row, or a label of another kind.
struct ItemRow {
    uint8_t kind;
    NumberRow number;
};

inline ItemRow number(const wchar_t* label, double d, double lo, double hi, double step)
{
    return {Effect::EffectItem::KindNumber, {label, d, lo, hi, step}};
}
inline ItemRow other(uint8_t kind, const wchar_t* label)
{
    return {kind, {label, 0, 0, 0, 0}};
}

// The effect's items in order: kinds, labels, and the numbers' definitions.
inline void expectItems(const Effect::EffectBase& effect, const std::vector<ItemRow>& rows)
{
    ASSERT_EQ(effect.items.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Effect::EffectItem& item = *effect.items[i];
        EXPECT_EQ(item.kind, rows[i].kind) << i;
        EXPECT_EQ(item.name, rows[i].number.label) << i;
        if (rows[i].kind == Effect::EffectItem::KindNumber)
            expectNumber(item, rows[i].number);
    }
}

// A w × h PNG file of one opaque colour (bytes); returns its path.
inline std::wstring writeSolidPng(const std::filesystem::path& file, int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> pixels(size_t(w * h) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = 255;
    }
    Media::ImageService::Get().saveToFile(file.wstring(), pixels.data(), w, h, w * 4,
                                          Media::ImageService::PixelFormat::RGBA32,
                                          Media::ImageService::ContainerFormat::Png);
    return file.wstring();
}

} // namespace BuiltinTest
