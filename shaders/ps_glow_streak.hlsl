// One line of glow streaks: sampleNum samples forward along step and as
// many backward (scaled by stepRatio), weighted by a smoothstep falling to
// the line's ends. Positions are cut toward zero; outside the light image
// is transparent.
Texture2D texture0 : register(t0);
// offset: where the target's pixel lies in the light image.
cbuffer constant0 : register(b0) { float2 offset; float2 step; float stepRatio; int sampleNum; };

float4 tap(float2 p, int2 size)
{
    int2 q = int2(p);
    return all(q >= int2(0, 0)) && all(q < size) ? texture0.Load(int3(q, 0)) : float4(0, 0, 0, 0);
}

float weightAt(int i)
{
    float s = saturate(float(sampleNum - i) / float(sampleNum));
    return s * s * (3.0 - 2.0 * s);
}

float4 main(float4 position : SV_Position) : SV_Target
{
    uint w, h;
    texture0.GetDimensions(w, h);
    int2 size = int2(w, h);
    float2 q = position.xy + offset;
    float4 sum = float4(0, 0, 0, 0);
    float weights = 0;
    for (int i = 0; i < sampleNum; ++i) {
        float weight = weightAt(i);
        sum += weight * tap(q + float(i) * step, size);
        weights += weight;
        if (i > 0) {
            sum += weight * tap(q - float(i) * step * stepRatio, size);
            weights += weight;
        }
    }
    return sum / weights;
}
