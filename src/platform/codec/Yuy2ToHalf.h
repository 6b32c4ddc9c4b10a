#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform::Codec {

// Decodes rows of YUY2 pairs (Y0, Cb, Y1, Cr) into rows of RGBA half floats
// on the CPU, with the arithmetic of the YUY2 conversion shader: each pixel
// takes c = (Cb, its own Y, Cr, 1), the bytes as UNORM values (times 1 / 255), plus `offset`,
// and writes transform * c (row-major rows R, G, B, A) as halves rounded
// toward zero, which is how the software GPU device stores render-target
// halves: there both decodings give the same bits. On that device a
// full-frame pass costs far more CPU than this loop does.
struct Yuy2ToHalf {
    // Whether this CPU has the vector and half-float instructions the rows
    // are decoded with; decode must not be called otherwise.
    static bool available();

    // `width` pixels of `height` rows; each source row holds (width + 1) / 2
    // whole pairs, an odd width's last pair giving one pixel. Target rows
    // take 8 bytes a pixel.
    static void decode(const uint8_t* source, size_t sourcePitch, uint32_t width, uint32_t height,
                       const float transform[4][4], const float offset[4], uint16_t* target, size_t targetPitch);
};

} // namespace Platform::Codec
