#pragma once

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
