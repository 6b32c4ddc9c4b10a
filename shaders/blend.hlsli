// Blend-mode compositing shared by the compositing and object shaders. s is
// the premultiplied source colour, a its alpha, opacity the object's
// opacity and dst the destination pixel. The result goes through the
// premultiplied "over" blend state, so each mode is written so that the
// blend state completes it.

float3 toYCbCr(float3 c)
{
    return float3(dot(c, float3(0.299, 0.587, 0.114)), dot(c, float3(-0.169, -0.331, 0.5)),
                  dot(c, float3(0.5, -0.419, -0.081)));
}

float3 fromYCbCr(float3 y)
{
    return float3(y.x + 1.402 * y.z, y.x - 0.344 * y.y - 0.714 * y.z, y.x + 1.772 * y.y);
}

float4 blendMode(int blend, float4 source, float opacity, float4 dst)
{
    float3 s = source.rgb;
    float a = source.a;
    float3 d = dst.rgb;
    float outAlpha = a * opacity;
    float3 c;
    switch (blend) {
    case 1: c = d * a + s; break;
    case 2: c = d * a - s; break;
    case 3: c = d * s; break;
    case 4: c = s + d * (a - s); break;
    case 5: c = (d < 0.5) ? 2.0 * d * s : 2.0 * (s + d * (a - s)) - a; break;
    case 6: c = max(s, a * d); break;
    case 7: c = min(s, a * d); break;
    case 8: c = fromYCbCr(float3(toYCbCr(s).x, toYCbCr(a * d).yz)); break;
    case 9: c = fromYCbCr(float3(toYCbCr(a * d).x, toYCbCr(s).yz)); break;
    case 10: c = clamp(d * a + s - a, 0.0, a); break;
    case 11: c = clamp(d * a + 2.0 * s - a, 0.0, a); break;
    case 12: c = abs(d * a - s); break;
    case 20: {
        float4 t = float4(s, a) * opacity + dst;
        return (t / t.a) * min(a * opacity + dst.a, 1.0);
    }
    case 21: {
        float4 t = float4(s, a) * opacity + dst * (1.0 - a * opacity);
        return (t / t.a) * min(a * opacity + dst.a, 1.0);
    }
    case 22: {
        float4 t = float4(s, a) * opacity + dst;
        return (t / t.a) * max(dst.a, a * opacity);
    }
    case 23: return (dst / dst.a) * max(dst.a - a * opacity, 0.0);
    default: c = s; break;
    }
    return float4(c * opacity, outAlpha);
}

// One sample, or the average of up to 16 x 16 samples over the footprint of
// a target pixel when the source is minified (gx, gy: texture-coordinate
// steps of one target pixel; footprint: its size in source pixels).
float4 adaptiveSample(Texture2D source, SamplerState state, float2 uv, float2 gx, float2 gy, float2 footprint)
{
    if (footprint.x < 1.05 && footprint.y < 1.05)
        return source.SampleGrad(state, uv, gx, gy);
    int2 n = clamp(int2(trunc(footprint * 0.5 + 1.5)), 1, 16);
    float2 stepX = gx / n.x;
    float2 stepY = gy / n.y;
    float2 origin = uv - (gx + gy) * 0.5;
    float4 sum = 0;
    for (int j = 0; j < n.y; ++j) {
        for (int i = 0; i < n.x; ++i) {
            float2 at = origin + (i + 0.5) * stepX + (j + 0.5) * stepY;
            sum += source.SampleGrad(state, at, stepX, stepY);
        }
    }
    return sum / (n.x * n.y);
}
