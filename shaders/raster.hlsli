// Lines shifted along a sine wave of `range` pixels (PI2divideRange = 2π /
// range) by up to `length` pixels. Each output pixel averages the input
// texels between the shifts of its two neighbouring lines, so steep waves
// leave no gaps; beyond the input is transparent. The random form sums
// nine sines of three frequencies and three phases, each wave's height
// read from the smoothed-noise field.
Texture2D texture0 : register(t0);
Texture2D random : register(t1);
cbuffer constant0 : register(b0)
{
    int type;
    int offset;
    float length;
    float cycle;
    float PI2divideRange;
    float divideRange;
};

float noiseTexel(int x, int y)
{
    if (x < 0 || y < 0)
        return 0;
    return random.Load(int3(x, y, 0)).r;
}

float displacement(float q)
{
#if RASTER_RANDOM
    static const float weights[3][3] = {{16.0 / 49, 8.0 / 49, 4.0 / 49},
                                        {8.0 / 49, 4.0 / 49, 2.0 / 49},
                                        {4.0 / 49, 2.0 / 49, 1.0 / 49}};
    float phases[3] = {q + cycle, q + 0.5 * cycle, q + 0.25 * cycle};
    float sum = 0;
    for (int f = 0; f < 3; ++f) {
        float m = float(1 << f);
        int i = f + 1;
        for (int k = 0; k < 3; ++k) {
            int j = (int(m * phases[k] * divideRange) + i + 6 * k) % 256;
            float amplitude = k == 0 ? noiseTexel(j, i) : k == 1 ? noiseTexel(6 + i, j) : noiseTexel(j, j);
            sum += amplitude * sin(m * phases[k] * PI2divideRange) * weights[f][k];
        }
    }
    return sum;
#else
    return sin((q + cycle) * PI2divideRange);
#endif
}

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
#if RASTER_VERTICAL
    int along = p.y, row = p.x;
#else
    int along = p.x, row = p.y;
#endif
    int start = along + offset - int(length);
    float a = displacement(row - 1);
    float b = displacement(row + 1);
    int lo = int(min(a, b) * length + 0.5);
    int hi = int(max(a, b) * length + 0.5);
    uint width, height;
    texture0.GetDimensions(width, height);
    float4 sum = 0;
    for (int s = start + lo; s <= start + hi; ++s) {
#if RASTER_VERTICAL
        int2 at = int2(row, s);
#else
        int2 at = int2(s, row);
#endif
        if (at.x >= 0 && at.y >= 0 && at.x < int(width) && at.y < int(height))
            sum += texture0.Load(int3(at, 0));
    }
    return sum / (hi - lo + 1);
}
