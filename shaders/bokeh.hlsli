// The lens blur: every pixel becomes the average of its window weighted by
// the figure mask's coverage. The direct passes read whole texels (mask row
// j lies j pixels up from the window's lower row); the sampled pass reads
// filtered samples of a downscaled image. The image is in the exponential
// colour space, where transparent black is (e, e, e, 0): beyond the image
// and where the figure covers nothing the passes read that, so that the
// way back never takes the logarithm of 0.
Texture2D texture0 : register(t0);
Texture2D mask : register(t1);
SamplerState sampler0 : register(s0);
cbuffer constant0 : register(b0) { float2 offset; float2 step; float2 ratio; int sampleNum; int clampEdge; };

static const float4 ExpBlack = float4(2.718281828, 2.718281828, 2.718281828, 0.0);

// How much of a bilinear sample at texture coordinate uv falls inside an
// image of the given size, with a transparent border beyond.
float insideShare(float2 uv, float2 size)
{
    float2 f = saturate(min(uv * size + 0.5, (1.0 - uv) * size + 0.5));
    return f.x * f.y;
}

float4 bokehTexel(int x, int y, int width, int height)
{
#if BOKEH_CLAMP
    return texture0.Load(int3(clamp(x, 0, width - 1), clamp(y, 0, height - 1), 0));
#else
    if (x < 0 || y < 0 || x >= width || y >= height)
        return ExpBlack;
    return texture0.Load(int3(x, y, 0));
#endif
}

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 sum = 0;
    float weight = 0;
#if BOKEH_SAMPLED
    uint width, height;
    texture0.GetDimensions(width, height);
    float2 size = float2(width, height);
    float2 uv = position.xy * ratio + offset;
    for (int j = 0; j < sampleNum; ++j) {
        float v = uv.y - (j + 1) * step.y;
        for (int i = 0; i < sampleNum; ++i) {
            float m = mask.Load(int3(i, j, 0)).a;
            float2 at = float2(uv.x + i * step.x, v);
            float4 s = texture0.SampleLevel(sampler0, at, 0);
            if (clampEdge == 0)
                s.rgb += ExpBlack.rgb * (1.0 - insideShare(at, size));
            sum += m * s;
            weight += m;
        }
    }
#else
    uint width, height;
    texture0.GetDimensions(width, height);
    for (int j = 0; j < sampleNum; ++j) {
        int y = int(trunc(position.y + offset.y - 1.0 - j));
        for (int i = 0; i < sampleNum; ++i) {
            float m = mask.Load(int3(i, j, 0)).a;
            sum += m * bokehTexel(int(trunc(position.x + offset.x + i)), y, int(width), int(height));
            weight += m;
        }
    }
#endif
    return weight > 0 ? sum / weight : ExpBlack;
}
