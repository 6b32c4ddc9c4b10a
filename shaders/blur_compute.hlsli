// One whole line of a box pass per invocation with a running sum, so that
// the cost does not grow with the radius: a horizontal pass runs one
// invocation per row, a vertical one one per column, BLUR_LINES lines to a
// group (groups ceil(lines / BLUR_LINES) x 1), so that software devices
// run a group's lines side by side in their vector lanes.
#define BLUR_READS_STORAGE
#include "blur.hlsli"

#define BLUR_LINES 64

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
    int n = axis.x != 0 ? width : height;
    float4 sum = float4(0, 0, 0, 0);
#if BLUR_MODE == 0
    // Output i takes input i - 2 * range .. i: the first output already
    // holds the 2 * range taps before the line (the outside texel, which
    // is not always 0).
    for (int k = -2 * range; k < 0; ++k)
        sum += tap(origin + axis * k, size);
    for (int i = 0; i < n; ++i) {
        sum += tap(origin + axis * i, size);
        store(origin + axis * i, sum * divide);
        sum -= tap(origin + axis * (i - 2 * range), size);
    }
#else
    for (int k = -range; k < range; ++k)
        sum += tap(origin + axis * k, size);
    for (int i = 0; i < n; ++i) {
        sum += tap(origin + axis * (i + range), size);
        store(origin + axis * i, sum * divide);
        sum -= tap(origin + axis * (i - range), size);
    }
#endif
}
