// The backlight along y: the transparency (1 - alpha) of the 2 range + 1
// texels centred on the pixel, in the light's colour; texels outside the
// image are transparent.
Texture2D texture0 : register(t0);
cbuffer constant0 : register(b0) { float4 color; int range; float divive; };
float4 main(float4 position : SV_Position) : SV_Target
{
    uint width, height;
    texture0.GetDimensions(width, height);
    int2 p = int2(position.xy);
    float sum = 0;
    for (int k = -range; k <= range; ++k) {
        int2 q = p + int2(0, k);
        float alpha = 0;
        if (q.x >= 0 && q.y >= 0 && q.x < int(width) && q.y < int(height))
            alpha = texture0.Load(int3(q, 0)).a;
        sum += 1.0 - alpha;
    }
    return sum * divive * color;
}
