// The straight clip's mask, multiplied into the image. d is the signed
// distance of the pixel centre from the line through the clip's centre
// along `direction`; `length` is the width of the soft edge. Without a
// band the side d > 0 stays; a band keeps |d| < range (range > 0) or cuts
// |d| < -range (range < 0).
#include "clip.hlsli"

cbuffer constant0 : register(b0) { float2 offset; float2 direction; float length; float range; };

float4 main(float4 position : SV_Position) : SV_Target
{
    float d = dot(position.xy + offset, direction);
#if LINE_CLIP_BAND
    float s = range > 0 ? 1.0 : -1.0;
    float t = (range - s * abs(d)) / length;
#else
    float t = (d + length * 0.5) / length;
#endif
    return float4(0, 0, 0, smoothStep01(t));
}
