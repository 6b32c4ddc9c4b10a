// The border of the frame line filter around the image, with rounded
// corners: d is the distance to the rounded outer edge (positive inside);
// the border is len wide, then the image shows with a one-pixel blend.
Texture2D texture0 : register(t0);
cbuffer constant0 : register(b0)
{
    float4 color;
    float2 center;
    float2 offset;
    float2 dist;
    float radius;
    float len;
};

float4 imageAt(float2 p)
{
    uint w, h;
    texture0.GetDimensions(w, h);
    int2 q = int2(floor(p));
    // Between the image and the border there is nothing.
    if (q.x < 0 || q.y < 0 || q.x >= int(w) || q.y >= int(h))
        return float4(0, 0, 0, 0);
    return texture0.Load(int3(q, 0));
}

float4 frameLine(float2 p, float4 k)
{
    float2 e = dist - abs(p - center);
    float d0 = min(e.x, e.y);
    float2 b = e - radius;
    float d = (b.x < 0.0 && b.y < 0.0) ? min(radius - length(b), d0) : d0;
    if (d < 0.0)
        return float4(0, 0, 0, 0);
    if (d < len)
        return min(d, 1.0) * k;
    float t = min(d - len, 1.0);
    return imageAt(p + offset) * t + k * min(len, 1.0) * (1.0 - t);
}
