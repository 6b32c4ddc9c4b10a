#include "platform/codec/Yuy2ToHalf.h"

#include <cpuid.h>
#include <immintrin.h>

namespace Platform::Codec {

namespace {

constexpr unsigned F16cBit = 1u << 29; // CPUID leaf 1, ECX
// The software device's render targets truncate floats to halves.
constexpr int HalfRounding = _MM_FROUND_TO_ZERO;
// A byte's UNORM value, as the texture units take it.
constexpr float UnormScale = 1.0f / 255.0f;

#define PLOMER2_HALF_TARGET __attribute__((target("avx2,f16c")))

// Per output channel: its transform row and the constant part of the sum.
struct Channel {
    float u, y, v, constant;
};

PLOMER2_HALF_TARGET uint16_t toHalf(float value)
{
    return uint16_t(_cvtss_sh(value, HalfRounding));
}

PLOMER2_HALF_TARGET __m128i channelOf(const Channel& c, __m256 cb, __m256 luma, __m256 cr)
{
    // Summed in the shader's order: Cb, Y, Cr, then the constant term.
    __m256 sum = _mm256_mul_ps(_mm256_set1_ps(c.u), cb);
    sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_set1_ps(c.y), luma));
    sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_set1_ps(c.v), cr));
    sum = _mm256_add_ps(sum, _mm256_set1_ps(c.constant));
    return _mm256_cvtps_ph(sum, HalfRounding);
}

// Eight unsigned bytes picked from `pairs` in `order`, as UNORM values
// plus `add`.
PLOMER2_HALF_TARGET __m256 unorm(__m128i pairs, __m128i order, __m256 add)
{
    const __m256 value = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_shuffle_epi8(pairs, order)));
    return _mm256_add_ps(_mm256_mul_ps(value, _mm256_set1_ps(UnormScale)), add);
}

PLOMER2_HALF_TARGET void decodeRow(const uint8_t* in, uint32_t width, const Channel channels[4], const float base[3],
                                   uint16_t* out)
{
    // Eight pixels (four pairs, 16 bytes) at a time: luma of every pixel,
    // each pair's chroma twice.
    const __m128i lumaOrder = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i cbOrder = _mm_setr_epi8(1, 1, 5, 5, 9, 9, 13, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i crOrder = _mm_setr_epi8(3, 3, 7, 7, 11, 11, 15, 15, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256 baseCb = _mm256_set1_ps(base[0]), baseY = _mm256_set1_ps(base[1]), baseCr = _mm256_set1_ps(base[2]);
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(x) * 2));
        const __m256 luma = unorm(pairs, lumaOrder, baseY), cb = unorm(pairs, cbOrder, baseCb);
        const __m256 cr = unorm(pairs, crOrder, baseCr);
        const __m128i r = channelOf(channels[0], cb, luma, cr), g = channelOf(channels[1], cb, luma, cr);
        const __m128i b = channelOf(channels[2], cb, luma, cr), a = channelOf(channels[3], cb, luma, cr);
        const __m128i rgLow = _mm_unpacklo_epi16(r, g), rgHigh = _mm_unpackhi_epi16(r, g);
        const __m128i baLow = _mm_unpacklo_epi16(b, a), baHigh = _mm_unpackhi_epi16(b, a);
        __m128i* target = reinterpret_cast<__m128i*>(out + size_t(x) * 4);
        _mm_storeu_si128(target + 0, _mm_unpacklo_epi32(rgLow, baLow));
        _mm_storeu_si128(target + 1, _mm_unpackhi_epi32(rgLow, baLow));
        _mm_storeu_si128(target + 2, _mm_unpacklo_epi32(rgHigh, baHigh));
        _mm_storeu_si128(target + 3, _mm_unpackhi_epi32(rgHigh, baHigh));
    }
    for (; x < width; ++x) {
        const uint8_t* pair = in + size_t(x / 2) * 4;
        const float cb = float(pair[1]) * UnormScale + base[0];
        const float luma = float(pair[(x & 1) ? 2 : 0]) * UnormScale + base[1];
        const float cr = float(pair[3]) * UnormScale + base[2];
        for (int i = 0; i < 4; ++i) {
            const Channel& c = channels[i];
            out[size_t(x) * 4 + i] = toHalf(c.u * cb + c.y * luma + c.v * cr + c.constant);
        }
    }
}

#undef PLOMER2_HALF_TARGET

} // namespace

bool Yuy2ToHalf::available()
{
    static const bool present = [] {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
            return false;
        // The AVX2 check covers the operating system's saving of the vector registers.
        return (ecx & F16cBit) != 0 && __builtin_cpu_supports("avx2");
    }();
    return present;
}

void Yuy2ToHalf::decode(const uint8_t* source, size_t sourcePitch, uint32_t width, uint32_t height,
                        const float transform[4][4], const float offset[4], uint16_t* target, size_t targetPitch)
{
    Channel channels[4];
    for (int i = 0; i < 4; ++i)
        channels[i] = {transform[i][0], transform[i][1], transform[i][2], transform[i][3] * (1.0f + offset[3])};
    const float base[3] = {offset[0], offset[1], offset[2]};
    for (uint32_t y = 0; y < height; ++y)
        decodeRow(source + size_t(y) * sourcePitch, width, channels, base,
                  reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(target) + size_t(y) * targetPitch));
}

} // namespace Platform::Codec
