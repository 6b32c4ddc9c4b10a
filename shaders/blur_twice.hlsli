// Two box passes along one axis in one: the first of radius `range`, the
// second of radius `range2` over the first's output, exactly as two passes
// of blur_compute would make them (the first's output beyond its ends read
// as the edge mode reads an image there), without the image between them.
// One line per invocation with three running sums: the second pass's, and
// one of the first pass for each end of the second's box, so that the first
// pass's outputs need no store between being made and leaving the box (a
// local array indexed at run time costs software devices a scattered memory
// access per lane). Groups as in blur_compute.
#define BLUR_READS_STORAGE
#include "blur.hlsli"

#define BLUR_LINES 64

RWTexture2D<float4> target : register(u0);

// The first pass's running sum at one end of the second pass's box: it
// makes the first pass's outputs in order, each with the very operations of
// a single pass, so that both ends see the same values.
struct Cursor {
    // The first pass's output made next.
    int next;
    // The input taps of that output but its leading one.
    float4 sum;
    // The output made last.
    float4 value;
};

// A cursor before the first pass's output 0.
Cursor startCursor(int2 origin, int2 axis, int2 size)
{
    Cursor c;
    c.next = 0;
    c.sum = float4(0, 0, 0, 0);
    c.value = float4(0, 0, 0, 0);
#if BLUR_MODE == 0
    // Output m takes input m - 2 * range .. m.
    for (int k = -2 * range; k < 0; ++k)
        c.sum += tap(origin + axis * k, size);
#else
    // Output m takes input m - range .. m + range.
    for (int k = -range; k < range; ++k)
        c.sum += tap(origin + axis * k, size);
#endif
    return c;
}

// Makes the first pass's output `c.next` into `c.value`.
void advance(inout Cursor c, int2 origin, int2 axis, int2 size)
{
    int m = c.next;
#if BLUR_MODE == 0
    c.sum += tap(origin + axis * m, size);
    c.value = c.sum * divide;
    c.sum -= tap(origin + axis * (m - 2 * range), size);
#else
    c.sum += tap(origin + axis * (m + range), size);
    c.value = c.sum * divide;
    c.sum -= tap(origin + axis * (m - range), size);
#endif
    c.next = m + 1;
}

// The first pass's output j (of n1) as the second pass reads it, for j one
// past the j of the cursor's previous call.
float4 firstAt(inout Cursor c, int j, int n1, int2 origin, int2 axis, int2 size)
{
#if BLUR_MODE == 2
    // The edge outputs repeat: the cursor stays on them beyond the ends.
    if (c.next <= clamp(j, 0, n1 - 1))
        advance(c, origin, axis, size);
    return c.value;
#else
    if (j < 0 || j >= n1)
        return outside;
    advance(c, origin, axis, size);
    return c.value;
#endif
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
    // The output may have been cut to the largest image side: the stored
    // length along the axis.
    uint targetWidth, targetHeight;
    target.GetDimensions(targetWidth, targetHeight);
    int stored = min(n, int(axis.x != 0 ? targetWidth : targetHeight));
    if (index >= int(axis.x != 0 ? targetHeight : targetWidth))
        stored = 0;

    Cursor lead = startCursor(origin, axis, size);
    Cursor trail = lead;
    float4 second = float4(0, 0, 0, 0);
#if BLUR_MODE != 0
    // Output i takes the first pass's outputs i - range2 .. i + range2.
    int leadOffset = range2, trailOffset = -range2;
    for (int k2 = -range2; k2 < range2; ++k2)
        second += firstAt(lead, k2, n1, origin, axis, size);
#else
    // Output i takes the first pass's outputs i - 2 * range2 .. i: all but
    // the last lie before output 0 at first.
    int leadOffset = 0, trailOffset = -2 * range2;
    for (int k2 = -2 * range2; k2 < 0; ++k2)
        second += outside;
#endif
    // Between the ends both cursors make one new output per pixel: no
    // bounds to test there (in mode 2 output 0 is made before it is
    // reached, so the new ones start at 1).
#if BLUR_MODE == 2
    int firstNew = 1;
#else
    int firstNew = 0;
#endif
    int middle = clamp(firstNew - trailOffset, 0, stored);
    int end = clamp(n1 - leadOffset, middle, stored);
    int i = 0;
    for (; i < middle; ++i) {
        second += firstAt(lead, i + leadOffset, n1, origin, axis, size);
        target[origin + axis * i] = second * divide2;
        second -= firstAt(trail, i + trailOffset, n1, origin, axis, size);
    }
    for (; i < end; ++i) {
        advance(lead, origin, axis, size);
        second += lead.value;
        target[origin + axis * i] = second * divide2;
        advance(trail, origin, axis, size);
        second -= trail.value;
    }
    for (; i < stored; ++i) {
        second += firstAt(lead, i + leadOffset, n1, origin, axis, size);
        target[origin + axis * i] = second * divide2;
        second -= firstAt(trail, i + trailOffset, n1, origin, axis, size);
    }
}
