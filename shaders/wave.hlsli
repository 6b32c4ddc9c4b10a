// The constant block of the waveform image input's three passes and what
// they share: cells of res.x by res.y over the image, each shrunk to pad
// of its width and height about its centre.
Texture2D<float> texture0 : register(t0);
cbuffer constant0 : register(b0)
{
    float4 color;
    int2 size;
    int2 res;
    float2 pad;
    float vol;
};

// Outside the row the values are 0.
float rowValue(int column)
{
    uint width, height;
    texture0.GetDimensions(width, height);
    return (column < 0 || column >= int(width)) ? 0.0 : texture0.Load(int3(column, 0, 0));
}

bool inGap(float u, float v)
{
    return abs(frac(u) - 0.5) > pad.x || abs(frac(v) - 0.5) > pad.y;
}
