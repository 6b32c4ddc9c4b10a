// A polygon in a camera scene: one opaque depth and one merged transparent
// layer per pixel (a larger depth is nearer).
RWTexture2D<float> depthBuffer : register(u1);
RWTexture2D<float4> transparentBuffer : register(u2);
RWTexture2D<float> transparentDepthBuffer : register(u3);
#ifdef CAMERA_NORMALS
RWTexture2D<float4> normalBuffer : register(u4);
RWTexture2D<float4> normalTransparentBuffer : register(u5);
#endif
Texture2D frameBuffer : register(t1);

float4 cameraPolygon(float4 position, float4 source, float opacity, bool scaleByOpacity, float4 normalShine)
{
    int2 p = int2(position.xy);
    float z = position.z;
    float S = depthBuffer[p];
    float4 C = transparentBuffer[p];
    float T = transparentDepthBuffer[p];
    float v = (z - S) * 51.2 + 0.5 * S * z;
    if (S > 0.0 && v <= 0.0)
        discard;
    float fade = S > 0.0 ? v / (S * z) : 1.0;

    float4 r;
    if (blend == 0) {
        r = scaleByOpacity ? source * opacity : source;
    } else {
        if (source.a < 0.001)
            discard;
        float4 F = frameBuffer.Load(int3(p, 0));
        float4 D = T < S ? C * (1.0 - F.a) + F : F;
        r = blendMode(blend, source, scaleByOpacity ? opacity : 1.0, D);
    }
    if (fade < 1.0)
        return fade * r;

    if (r.a < 0.99) {
        if (r.a < 0.001)
            discard;
#ifdef CAMERA_NORMALS
        if ((z >= T && r.a >= (1.0 - r.a) * C.a) || (z < T && C.a < (1.0 - C.a) * r.a))
            normalTransparentBuffer[p] = normalShine;
#endif
        if (z >= T) {
            transparentDepthBuffer[p] = z;
            transparentBuffer[p] = C * (1.0 - r.a) + r;
        } else {
            transparentBuffer[p] = r * (1.0 - C.a) + C;
        }
        discard;
    }
    if (T < z) {
        transparentDepthBuffer[p] = z;
        transparentBuffer[p] = float4(0.0, 0.0, 0.0, 0.0);
#ifdef CAMERA_NORMALS
        normalTransparentBuffer[p] = float4(0.0, 0.0, 0.0, -1.0);
#endif
    }
    depthBuffer[p] = z;
#ifdef CAMERA_NORMALS
    normalBuffer[p] = normalShine;
#endif
    return r;
}
