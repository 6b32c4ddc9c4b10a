// Inverts the luminance (Y' = step Y + offset) and turns the hue by half a
// circle (both colour differences times invert) of premultiplied pixels;
// clear pixels stay as they are.
Texture2D texture0 : register(t0);
cbuffer constant0 : register(b0) { float offset; float step; float invert; };
float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = texture0.Load(int3(position.xy, 0));
    if (c.a < 0.001)
        return c;
    float3 rgb = c.rgb / c.a;
    float y = dot(float3(0.299, 0.587, 0.114), rgb) * step + offset;
    float cb = dot(float3(-0.169, -0.331, 0.5), rgb) * invert;
    float cr = dot(float3(0.5, -0.419, -0.081), rgb) * invert;
    float3 o = float3(y + 1.402 * cr, y - 0.344 * cb - 0.714 * cr, y + 1.772 * cb);
    return float4(o * c.a, c.a);
}
