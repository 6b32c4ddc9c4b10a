// The mean alpha along one axis (BORDER_AXIS) over 2 r + 1 texels; outside
// counts 0. Colour is dropped.
#include "border_blur.hlsli"

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 size = inputSize();
    int2 p = int2(position.xy);
    int2 axis = BORDER_AXIS;
    int r = dot(axis, range);
    float sum = 0;
    for (int k = -r; k <= r; ++k)
        sum += alphaAt(p + axis * k, size);
    return float4(0, 0, 0, sum * dot(float2(axis), divide));
}
