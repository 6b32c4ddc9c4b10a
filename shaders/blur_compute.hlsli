// One whole line of a box pass per thread with a running sum, so that the
// cost does not grow with the radius: a horizontal pass runs one thread per
// row (groups 1 x height), a vertical one one per column (width x 1).
#include "blur.hlsli"

RWTexture2D<float4> target : register(u0);

void store(int2 q, float4 value)
{
    // The output may have been cut to the largest image side.
    uint w, h;
    target.GetDimensions(w, h);
    if (q.x < int(w) && q.y < int(h))
        target[q] = value;
}

[numthreads(1, 1, 1)] void main(uint3 group : SV_GroupID)
{
    int2 size = inputSize();
    int2 axis = BLUR_AXIS;
    int2 origin = int2(group.xy) * (int2(1, 1) - axis);
    int n = axis.x != 0 ? width : height;
    float4 sum = float4(0, 0, 0, 0);
#if BLUR_MODE == 0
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
