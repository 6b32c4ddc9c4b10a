// Softens the shape inward: the image times saturate(2 a b - 1), a its own
// alpha and b its blurred alpha (in `mask`). At an edge b is about one
// half, so the factor reaches 0 there and 1 only a radius inside.
Texture2D texture0 : register(t0);
Texture2D mask : register(t1);

float4 main(float4 position : SV_Position) : SV_Target
{
    int3 p = int3(position.xy, 0);
    float4 c = texture0.Load(p);
    float b = mask.Load(p).a;
    return c * saturate(2.0 * c.a * b - 1.0);
}
