// Two box passes along one axis in one: the first of radius `range`, the
// second of radius `range2` over the first's output, exactly as two passes
// of blur_compute would make them (the first's output beyond its ends read
// as the edge mode reads an image there), without the image between them.
// One line per invocation with two running sums; the first pass's recent
// outputs wait in a ring for the second's trailing end. Groups as in
// blur_compute.
#include "blur.hlsli"

#define BLUR_LINES 64
// Holds the first pass's outputs from 2 * range2 + 1 back to the newest:
// range2 up to 31.
#define BLUR_RING 64

RWTexture2D<float4> target : register(u0);

void store(int2 q, float4 value)
{
    // The output may have been cut to the largest image side.
    uint w, h;
    target.GetDimensions(w, h);
    if (q.x < int(w) && q.y < int(h))
        target[q] = value;
}

[numthreads(BLUR_LINES, 1, 1)] void main(uint3 thread : SV_DispatchThreadID)
{
    int2 size = inputSize();
    int2 axis = BLUR_AXIS;
    int index = int(thread.x);
    if (index >= (axis.x != 0 ? height : width))
        return;
    int2 origin = axis.x != 0 ? int2(0, index) : int2(index, 0);
    // The output's length along the axis, the first pass's and the input's.
    int n = axis.x != 0 ? width : height;
#if BLUR_MODE == 0
    int n1 = n - 2 * range2;
#else
    int n1 = n;
#endif
    float4 ring[BLUR_RING];

    // First pass: output j of the running sum `first` is made in order,
    // j = 0 .. n1 - 1.
    float4 first = float4(0, 0, 0, 0);
#if BLUR_MODE == 0
    for (int k = -2 * range; k < 0; ++k)
        first += tap(origin + axis * k, size);
#else
    for (int k = -range; k < range; ++k)
        first += tap(origin + axis * k, size);
#endif
    // The first pass's outputs made so far.
    int made = 0;

    // Second pass over the first pass's outputs.
    float4 second = float4(0, 0, 0, 0);
#if BLUR_MODE == 0
    // Output 0 takes the first pass's outputs -2 * range2 .. 0: all but the
    // last lie before it.
    for (int k2 = -2 * range2; k2 < 0; ++k2)
        second += outside;
#endif
    // Makes the first pass's outputs up to and including j into the ring.
#define MAKE_UP_TO(j)                                                                 \
    while (made <= (j) && made < n1) {                                                \
        int m = made;                                                                 \
        BLUR_FIRST_STEP(m)                                                            \
        ++made;                                                                       \
    }
#if BLUR_MODE == 0
#define BLUR_FIRST_STEP(m)                                                            \
        first += tap(origin + axis * (m), size);                                      \
        ring[(m) & (BLUR_RING - 1)] = first * divide;                                 \
        first -= tap(origin + axis * ((m) - 2 * range), size);
#else
#define BLUR_FIRST_STEP(m)                                                            \
        first += tap(origin + axis * ((m) + range), size);                            \
        ring[(m) & (BLUR_RING - 1)] = first * divide;                                 \
        first -= tap(origin + axis * ((m) - range), size);
#endif
    // The first pass's output j as the second pass reads it.
#if BLUR_MODE == 2
#define FIRST_AT(j) ring[clamp((j), 0, n1 - 1) & (BLUR_RING - 1)]
#else
#define FIRST_AT(j) (((j) >= 0 && (j) < n1) ? ring[(j) & (BLUR_RING - 1)] : outside)
#endif

#if BLUR_MODE != 0
    MAKE_UP_TO(range2)
    for (int k2 = -range2; k2 < range2; ++k2)
        second += FIRST_AT(k2);
    for (int i = 0; i < n; ++i) {
        MAKE_UP_TO(i + range2)
        second += FIRST_AT(i + range2);
        store(origin + axis * i, second * divide2);
        second -= FIRST_AT(i - range2);
    }
#else
    for (int i = 0; i < n; ++i) {
        MAKE_UP_TO(i)
        second += FIRST_AT(i);
        store(origin + axis * i, second * divide2);
        second -= FIRST_AT(i - 2 * range2);
    }
#endif
}
