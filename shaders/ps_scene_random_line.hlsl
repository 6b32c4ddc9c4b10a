// The random-line transition: each line of the picture disappears once the
// progress passes its own random moment.
Texture2D texture0 : register(t0);
Texture2D random : register(t1);
cbuffer constant0 : register(b0) { float ratio; int divideX; int divideY; };
float4 main(float4 position : SV_Position) : SV_Target
{
    uint width, height;
    texture0.GetDimensions(width, height);
    int2 p = int2(position.xy);
    int k = p.x * divideX / int(width) + p.y * divideY / int(height);
    float r = random.Load(int3(k % 256, k / 256, 0)).x;
    if (r < ratio)
        discard;
    return texture0.Load(int3(p, 0));
}
