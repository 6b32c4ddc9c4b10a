Texture2D texture0 : register(t0);
Texture2D texture1 : register(t1);
struct Output { float4 first : SV_Target0; float4 second : SV_Target1; };
Output main(float4 position : SV_Position)
{
    Output o;
    o.first = texture0.Load(int3(position.xy, 0));
    o.second = texture1.Load(int3(position.xy, 0));
    return o;
}
