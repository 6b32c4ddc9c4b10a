// The image bent into a disc: the angle runs once around across the width,
// the bottom edge maps to the outer radius rsize. Near the centre, where
// one output pixel covers many source pixels across, a row of samples over
// the footprint is averaged.
Texture2D texture0 : register(t0);
SamplerState sampler0 : register(s0);
cbuffer constant0 : register(b0) { float rsize; float offset; float pix; float pia; float pio; float kx; float ky; };

float4 main(float4 position : SV_Position) : SV_Target
{
    uint width, height;
    texture0.GetDimensions(width, height);
    float W = width, H = height;
    float2 d = position.xy - rsize;
    float r = length(d);
    float phi = pix + pia * (rsize - r) - atan2(d.y, d.x);
    float x = phi * kx;
    x -= W * floor(x / W);
    float y = r * ky - offset;
    float aa = kx * 1.41421356 / max(r, 1.0) + pio;
    if (abs(aa) < 1.05)
        return texture0.SampleLevel(sampler0, float2(x / W, y / H), 0);
    int n = min(int(floor(abs(aa) * 0.5 + 1.5)), 16);
    float2 gx = float2(aa / (n * W), 0);
    float2 gy = float2(0, 0.5 / H);
    float4 sum = 0;
    for (int i = 0; i < n; ++i) {
        float sx = (x + aa * ((i + 0.5) / n - 0.5)) / W;
        sum += texture0.SampleGrad(sampler0, float2(sx, (y - 0.25) / H), gx, gy);
        sum += texture0.SampleGrad(sampler0, float2(sx, (y + 0.25) / H), gx, gy);
    }
    return sum / (2 * n);
}
