// A line of the camera's edit overlay: hidden behind the camera scene's
// geometry, faded close to it, merged into the transparent layer when
// translucent, and writing its depth when opaque (a larger depth is nearer).
RWTexture2D<float> depthBuffer : register(u1);
RWTexture2D<float4> transparentBuffer : register(u2);
RWTexture2D<float> transparentDepthBuffer : register(u3);
cbuffer Constant : register(b0) { float4 color; };

float2 outside(float2 a) { return max(a, 1.0) - 1.0 - min(a, 0.0); }

float4 main(float4 position : SV_Position, float2 t : TEXCOORD) : SV_Target
{
    int2 p = int2(position.xy);
    float z = position.z;
    float s = depthBuffer[p];
    float q = (z - s) * 51.2 + 0.5 * s * z;
    if (s > 0.0 && q <= 0.0)
        discard;
    float o = s > 0.0 ? q / (s * z) : 1.0;

    float2 dx = ddx(t);
    float2 dy = ddy(t);
    float2 S = outside(t - dx) + outside(t + dx) + outside(t - dy) + outside(t + dy);
    float coverage = max(0.0, 1.0 - abs(S.y - S.x));
    float4 c = coverage * color * (1.0 - saturate(z * 0.000001));
    if (o < 1.0)
        return o * c;

    if (c.a < 0.99) {
        if (c.a < 0.001)
            discard;
        float T = transparentDepthBuffer[p];
        float4 C = transparentBuffer[p];
        if (z >= T) {
            transparentDepthBuffer[p] = z;
            transparentBuffer[p] = C * (1.0 - c.a) + c;
        } else {
            transparentBuffer[p] = c * (1.0 - C.a) + C;
        }
        discard;
    }
    if (transparentDepthBuffer[p] < z) {
        transparentDepthBuffer[p] = z;
        transparentBuffer[p] = float4(0.0, 0.0, 0.0, 0.0);
    }
    depthBuffer[p] = z;
    return c;
}
