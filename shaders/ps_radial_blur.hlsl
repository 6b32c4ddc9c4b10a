// The zoom blur: each output pixel is the average of sampleNum texels on
// the line from it toward the centre, all channels alike. Positions are
// cut toward zero; texels outside the input count as transparent.
Texture2D texture0 : register(t0);
// sampleStep is the step per sample as a fraction of the distance to the
// centre; center and offset are in input pixels, offset being where the
// output's top-left corner lies.
cbuffer constant0 : register(b0) { int sampleNum; float sampleStep; float2 center; float2 offset; };

float4 main(float4 position : SV_Position) : SV_Target
{
    uint w, h;
    texture0.GetDimensions(w, h);
    int2 size = int2(w, h);
    float2 q0 = position.xy + offset;
    float2 d = center - q0;
    float4 sum = float4(0, 0, 0, 0);
    for (int i = 0; i < sampleNum; ++i) {
        int2 q = int2(q0 + float(i) * sampleStep * d);
        if (all(q >= int2(0, 0)) && all(q < size))
            sum += texture0.Load(int3(q, 0));
    }
    return sum / float(max(sampleNum, 1));
}
