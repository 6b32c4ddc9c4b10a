// Inverts the transparency: clear pixels become opaque white, the others
// keep their colour at the opposite opacity.
Texture2D texture0 : register(t0);
float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = texture0.Load(int3(position.xy, 0));
    if (c.a < 0.001)
        return float4(1, 1, 1, 1);
    float a = 1.0 - c.a;
    return float4(c.rgb / c.a * a, a);
}
