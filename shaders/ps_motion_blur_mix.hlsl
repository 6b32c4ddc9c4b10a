// One sample of the motion blur folded into its trail: the sample weighted
// by 1 - w over the trail weighted by w.
Texture2D texture0 : register(t0);
Texture2D texture1 : register(t1);
cbuffer constant0 : register(b0) { float weight; };
float4 main(float4 position : SV_Position) : SV_Target
{
    int3 p = int3(position.xy, 0);
    return texture0.Load(p) * (1.0 - weight) + texture1.Load(p) * weight;
}
