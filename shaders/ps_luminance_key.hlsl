// Keeps each pixel by a factor of its luma's distance d from offset, in
// units of range, by mode: dark, bright, both (soft or hard), or the
// reference band (soft or hard) made transparent.
Texture2D texture0 : register(t0);
cbuffer constant0 : register(b0) { int type; float offset; float range; };

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = texture0.Load(int3(position.xy, 0));
    if (c.a < 0.001)
        return c;
    float d = dot(c.rgb / c.a, float3(0.299, 0.587, 0.114)) - offset;
    float k;
    switch (type) {
    case 0: k = d / range + 1.0; break;
    case 1: k = -d / range + 1.0; break;
    case 2: k = 1.0 - abs(d) / range; break;
    case 3: k = 1.0 - abs(d) / range >= 0.0 ? 1.0 : 0.0; break;
    case 4: k = abs(d) / range; break;
    case 5: k = abs(d) / range >= 1.0 ? 1.0 : 0.0; break;
    default: k = 0.0; break;
    }
    return c * saturate(k);
}
