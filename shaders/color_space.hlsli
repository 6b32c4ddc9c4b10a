// The one set of luma and colour-difference coefficients the colour
// filters share, on straight (not premultiplied) colours in 0..1.
float3 toYuv(float3 rgb)
{
    return float3(dot(rgb, float3(0.299, 0.587, 0.114)), dot(rgb, float3(-0.169, -0.331, 0.5)),
                  dot(rgb, float3(0.5, -0.419, -0.081)));
}

float3 toRgb(float3 yuv)
{
    return float3(yuv.x + 1.402 * yuv.z, yuv.x - 0.344 * yuv.y - 0.714 * yuv.z, yuv.x + 1.772 * yuv.y);
}

// The sum of a texture's alpha over the (2 r + 1)^2 square around p;
// outside counts 0.
float squareAlphaSum(Texture2D image, int2 p, int r)
{
    uint w, h;
    image.GetDimensions(w, h);
    int2 size = int2(w, h);
    float sum = 0;
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x) {
            int2 q = p + int2(x, y);
            if (all(q >= int2(0, 0)) && all(q < size))
                sum += image.Load(int3(q, 0)).a;
        }
    return sum;
}

// Erodes a weight m by its neighbourhood: 1 inside a kept area, falling to
// 0 about r pixels from a removed one.
float erode(float m, float sum, int r, float divide)
{
    return max(1.0 + float(r) * (m * divide * sum - 1.0), 0.0);
}
