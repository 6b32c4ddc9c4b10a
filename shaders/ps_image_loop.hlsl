// The image repeated: output pixel p samples the input, with a wrapping
// sampler, at p / (input size) + shift, so an output of n images' size
// shows n repetitions, moved by `shift` images.
Texture2D texture0 : register(t0);
SamplerState sampler0 : register(s0);
cbuffer constant0 : register(b0) { float2 shift; };

float4 main(float4 position : SV_Position) : SV_Target
{
    uint width, height;
    texture0.GetDimensions(width, height);
    return texture0.SampleLevel(sampler0, position.xy / float2(width, height) + shift, 0);
}
