// Fades the image toward the four sides of its rectangle over the radii,
// with rounded corners: an inverted smoothstep of the distance to each
// side, combined as the length of the two. A radius of 0 leaves its axis
// unfaded.
#include "border_blur.hlsli"

float fade(float distance, int radius)
{
    float t = radius > 0 ? saturate(distance / float(radius)) : 1.0;
    return 1.0 - (3.0 * t * t - 2.0 * t * t * t);
}

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 size = float2(inputSize());
    float2 p = position.xy;
    float sx = fade(min(p.x, size.x - p.x), range.x);
    float sy = fade(min(p.y, size.y - p.y), range.y);
    float f = max(0.0, 1.0 - sqrt(sx * sx + sy * sy));
    return texture0.Load(int3(p, 0)) * f;
}
