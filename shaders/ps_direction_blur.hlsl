// The directional blur: sampleNum texels forward along step and as many
// backward (the centre once), each weighted 1 - i^2 / N^2 by its index i.
// Positions are cut toward zero; texels outside the input count as
// transparent. All channels alike.
Texture2D texture0 : register(t0);
// offset: where the output's top-left pixel lies in input pixels; step:
// the forward distance between samples; stepRatio: the backward steps'
// length relative to the forward ones.
cbuffer constant0 : register(b0) { float2 offset; float2 step; float stepRatio; int sampleNum; };

float4 tap(float2 p, int2 size)
{
    int2 q = int2(p);
    return all(q >= int2(0, 0)) && all(q < size) ? texture0.Load(int3(q, 0)) : float4(0, 0, 0, 0);
}

float4 main(float4 position : SV_Position) : SV_Target
{
    uint w, h;
    texture0.GetDimensions(w, h);
    int2 size = int2(w, h);
    float2 p0 = position.xy + offset;
    float n2 = float(sampleNum) * float(sampleNum);
    float4 sum = float4(0, 0, 0, 0);
    float weights = 0;
    for (int i = 0; i < sampleNum; ++i) {
        float weight = 1.0 - float(i * i) / n2;
        sum += weight * tap(p0 + float(i) * step, size);
        weights += weight;
        if (i > 0) {
            sum += weight * tap(p0 - float(i) * step * stepRatio, size);
            weights += weight;
        }
    }
    return sum / weights;
}
