// One output pixel of a box pass per invocation, gathering its taps.
#include "blur.hlsli"

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 size = inputSize();
    int2 p = int2(position.xy);
    int2 axis = BLUR_AXIS;
#if BLUR_MODE == 0
    int first = -2 * range;
    int last = 0;
#else
    int first = -range;
    int last = range;
#endif
    float4 sum = float4(0, 0, 0, 0);
    for (int k = first; k <= last; ++k)
        sum += tap(p + axis * k, size);
    return sum * divide;
}
