struct LightSource { int type; float3 pos; float4 col; float range; float depth; float2 dummy; };
cbuffer Constant : register(b0)
{
    row_major float4x4 projection[8];
    LightSource source[8];
    int lightNum;
    float3 ambient;
};
SamplerState sampler0 : register(s0);
Texture2D normalBuffer : register(t0);
Texture2D depthBuffer : register(t1);
Texture2D shadow0 : register(t2);
Texture2D shadow1 : register(t3);
Texture2D shadow2 : register(t4);
Texture2D shadow3 : register(t5);
Texture2D shadow4 : register(t6);
Texture2D shadow5 : register(t7);
Texture2D shadow6 : register(t8);
Texture2D shadow7 : register(t9);

// Variance shadow: the moments of a 5 x 5 binomial neighbourhood.
float shadowOf(Texture2D map, float2 uv, float d)
{
    static const float weights[5] = {1.0 / 16.0, 4.0 / 16.0, 6.0 / 16.0, 4.0 / 16.0, 1.0 / 16.0};
    uint width, height;
    map.GetDimensions(width, height);
    float2 texel = 1.0 / float2(width, height);
    float2 m = 0;
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x)
            m += map.SampleLevel(sampler0, uv + float2(x, y) * texel, 0).xy * weights[x + 2] * weights[y + 2];
    if (d < m.x)
        return 1.0;
    float variance = clamp(m.y - m.x * m.x + 0.0001, 0.0, 1.0);
    return variance / (variance + (d - m.x) * (d - m.x));
}

float shadowAt(int i, float2 uv, float d)
{
    switch (i) {
    case 0: return shadowOf(shadow0, uv, d);
    case 1: return shadowOf(shadow1, uv, d);
    case 2: return shadowOf(shadow2, uv, d);
    case 3: return shadowOf(shadow3, uv, d);
    case 4: return shadowOf(shadow4, uv, d);
    case 5: return shadowOf(shadow5, uv, d);
    case 6: return shadowOf(shadow6, uv, d);
    default: return shadowOf(shadow7, uv, d);
    }
}

float4 main(float4 position : SV_Position, float4 view : NORMAL) : SV_Target
{
    int2 p = int2(position.xy);
    float4 G = normalBuffer.Load(int3(p, 0));
    if (G.w < 0.0)
        discard;
    float depth = depthBuffer.Load(int3(p, 0)).x;
    float3 N = normalize(G.xyz);
    float a = (1.0 - G.w) * (1.0 - G.w);
    float a2 = a * a;
    float3 V = normalize(view.xyz);
    float4 result = float4(ambient, 0.0);
    for (int i = 0; i < min(lightNum, 8); ++i) {
        int type = source[i].type;
        if (type != 1 && type != 2)
            continue;
        float3 L = source[i].pos;
        float3 H = normalize(V + L);
        float F = 0.04 + 0.96 * pow(saturate(1.0 - dot(H, L)), 5.0);
        float NL = saturate(dot(N, L));
        float NH = saturate(dot(N, H));
        float NV = saturate(dot(N, V));
        float denominator = NH * NH * (a2 - 1.0) + 1.0;
        float D = a2 / (denominator * denominator);
        float vis = 0.5 / (NL * sqrt(NV * NV * (1.0 - a2) + a2) + NV * sqrt(NL * NL * (1.0 - a2) + a2) + 0.00001);
        float shadow = 1.0;
        if (type == 2) {
            float4 q = mul(projection[i], float4(position.x, position.y, depth, 1.0));
            float2 uv = q.xy / q.w * 0.5 + 0.5;
            shadow = shadowAt(i, uv, q.z / q.w);
        }
        result += source[i].col * ((1.0 - F) + F * D * vis) * NL * shadow;
    }
    return result;
}
