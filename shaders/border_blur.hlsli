// The border blur's passes. range holds the horizontal and vertical
// radii, divide 1 / (2 r + 1) of each.
Texture2D texture0 : register(t0);
cbuffer constant0 : register(b0) { int2 range; float2 divide; };

int2 inputSize()
{
    uint w, h;
    texture0.GetDimensions(w, h);
    return int2(w, h);
}

// The alpha at q; 0 outside the image.
float alphaAt(int2 q, int2 size)
{
    return all(q >= int2(0, 0)) && all(q < size) ? texture0.Load(int3(q, 0)).a : 0.0;
}
