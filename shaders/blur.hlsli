// The box passes of the shared blur. Each output pixel is the plain average
// of 2 * range + 1 input texels along one axis (BLUR_AXIS), all channels
// alike. BLUR_MODE 0 grows the axis by 2 * range (output i takes input
// i - 2 * range .. i), 1 keeps the size with transparent texels outside, 2
// keeps it with the edge texels repeated.
#ifdef BLUR_READS_STORAGE
// The compute passes read their input as a storage image: software devices
// load those with less work per texel than sampled images.
RWTexture2D<float4> source : register(u1);
#else
Texture2D source : register(t0);
#endif
// The pass's output size, its radius and 1 / (2 * range + 1); the texel
// read beyond the image in modes 0 and 1 (transparent black, or another
// colour space's black); the radius of a second box along the same axis
// and its 1 / (2 * range2 + 1), for the passes that run two (blur_twice).
cbuffer constant0 : register(b0)
{
    int width;
    int height;
    int range;
    float divide;
    float4 outside;
    int range2;
    float divide2;
};

int2 inputSize()
{
    uint w, h;
    source.GetDimensions(w, h);
    return int2(w, h);
}

// The texel at q; outside the image `outside`, or in mode 2 the nearest
// edge texel. The load itself never leaves the image.
float4 tap(int2 q, int2 size)
{
    int2 c = clamp(q, int2(0, 0), size - 1);
#ifdef BLUR_READS_STORAGE
    float4 v = source[c];
#else
    float4 v = source.Load(int3(c, 0));
#endif
#if BLUR_MODE == 2
    return v;
#else
    return all(c == q) ? v : outside;
#endif
}
