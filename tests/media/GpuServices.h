/*
 * Gives tests one shared set of GPU services and helpers that carry pixels between plain vectors
 * and GPU images. GpuServices::get() builds the set on its first call, so a test calls it before
 * it makes or reads an image. Going up, image() packs floats into halves and passes them to
 * imageOfHalves(), which creates the texture; coming back, pixels() maps a staging copy and
 * unpacks it. The vectors on both sides are tightly packed, row after row from the top, with no
 * padding between rows.
 */
#pragma once

#include "media/Direct3DService.h"
#include "media/ResourceBuffer.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Device.h"
#include "shader/ShaderList.h"
#include "shader/ShaderResource.h"
#include "shader/StateList.h"
#include "system/Singleton.h"

#include "media/StagingRead.h"
#include "support/EndOfTests.h"
#include "support/HalfFloat.h"
#include "support/TestLog.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace GpuTest {

// The Direct3D service on the software device with the shader and state
// lists installed, made once per test process as start-up makes them.
struct GpuServices {
    GpuServices()
    {
        // The final 0 keeps a value already in the environment, so a run can still choose its
        // device from outside.
        setenv("PLOMER2_GPU_DEVICE", "software", 0);
        ::Test::logToStandardErrorWhenAsked();
        direct3d = std::make_unique<System::Singleton<Media::Direct3DService>>();
        samplers = std::make_unique<Shader::SamplerStateList>();
        blends = std::make_unique<Shader::BlendStateList>();
        rasterizers = std::make_unique<Shader::RasterizerStateList>();
        shaders = std::make_unique<Shader::ShaderList>();
        // The install calls receive raw pointers and the members below keep ownership, so the
        // lists must exist before this point.
        Resource::ShaderResource::install(shaders.get());
        Resource::ShaderStateResource::install(samplers.get(), blends.get(), rasterizers.get());
    }
    ~GpuServices()
    {
        // The installed pointers are withdrawn before the lists they point to go. The lists then
        // go in reverse order of creation, and the Direct3D service goes last because it was there
        // before them.
        Resource::ShaderResource::install(nullptr);
        Resource::ShaderStateResource::install(nullptr, nullptr, nullptr);
        shaders.reset();
        rasterizers.reset();
        blends.reset();
        samplers.reset();
        direct3d.reset();
    }

    // Made on first use, released after the last test of the process.
    static GpuServices& get()
    {
        // The initialiser of a function-local static runs once, even with several threads. The
        // registered callback deletes the object; the pointer itself is not cleared, so get() must
        // not be called after that.
        static GpuServices* services = [] {
            auto* made = new GpuServices();
            ::Test::atEndOfTests([made] { delete made; });
            return made;
        }();
        return *services;
    }

    std::unique_ptr<System::Singleton<Media::Direct3DService>> direct3d;
    std::unique_ptr<Shader::SamplerStateList> samplers;
    std::unique_ptr<Shader::BlendStateList> blends;
    std::unique_ptr<Shader::RasterizerStateList> rasterizers;
    std::unique_ptr<Shader::ShaderList> shaders;
};

using ::Test::floatToHalf;
using ::Test::halfToFloat;

// A pixel-format (RGBA16F) image of half-float pixels, four a pixel.
inline std::unique_ptr<Media::ResourceBuffer> imageOfHalves(uint32_t width, uint32_t height,
                                                            const std::vector<uint16_t>& halves)
{
    auto buffer = std::make_unique<Media::ResourceBuffer>(0, 0);
    buffer->width = width;
    buffer->height = height;
    buffer->format = 10;
    // A pixel is four halves, 8 bytes, so a 4 x 4 image has rows of 32 bytes and 128 bytes in all.
    // The vector must hold width x height x 4 halves, as its length is not checked here.
    Platform::Gpu::SubresourceData init{halves.data(), width * 8, width * height * 8};
    buffer->createTexture2D(&init);
    return buffer;
}

// A pixel-format (RGBA16F) image filled from float pixels.
inline std::unique_ptr<Media::ResourceBuffer> image(uint32_t width, uint32_t height, const std::vector<float>& rgba)
{
    std::vector<uint16_t> halves(rgba.size());
    for (size_t i = 0; i < rgba.size(); ++i)
        halves[i] = floatToHalf(rgba[i]);
    return imageOfHalves(width, height, halves);
}

// The pixels of a GPU image as floats (formats 10, 41, 16 and 28).
inline std::vector<float> pixels(Media::ResourceBuffer& buffer)
{
    return readStagingCopy(buffer, [&buffer](const Platform::Gpu::MappedSubresource& mapped) {
        std::vector<float> out;
        for (uint32_t y = 0; y < buffer.height; ++y) {
            // The mapped rows can be longer than the pixels in them, so each row start comes from
            // rowPitch and not from the width.
            const uint8_t* row = static_cast<const uint8_t*>(mapped.data) + size_t(y) * mapped.rowPitch;
            for (uint32_t x = 0; x < buffer.width; ++x) {
                switch (buffer.format) {
                case 10:
                    for (int c = 0; c < 4; ++c)
                        out.push_back(halfToFloat(row + x * 8 + c * 2));
                    break;
                case 41: out.push_back(reinterpret_cast<const float*>(row)[x]); break;
                case 16:
                    out.push_back(reinterpret_cast<const float*>(row)[x * 2]);
                    out.push_back(reinterpret_cast<const float*>(row)[x * 2 + 1]);
                    break;
                // Other formats are read as four bytes a pixel, scaled so that 255 gives 1.0 and
                // 51 gives 0.2.
                default:
                    for (int c = 0; c < 4; ++c)
                        out.push_back(row[x * 4 + c] / 255.0f);
                    break;
                }
            }
        }
        return out;
    });
}

} // namespace GpuTest
