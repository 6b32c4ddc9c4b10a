// The pixel operations of the scripts' compute shaders: c over, added to or
// taken from the destination d by the blend number.
float4 pixelBlend(int blend, float4 c, float4 d)
{
    if (blend < 0)
        return c;
    switch (blend) {
    case 0: return d * (1.0 - c.a) + c;
    case 1: return float4(d.rgb + c.rgb, c.a + d.a * (1.0 - c.a));
    case 2: return float4(d.rgb - c.rgb, c.a + d.a * (1.0 - c.a));
    case 3: {
        float4 m = float4(c.rgb * d.rgb, c.a);
        return d * (1.0 - m.a) + m;
    }
    default: return c;
    }
}
