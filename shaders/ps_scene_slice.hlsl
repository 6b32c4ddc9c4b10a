// The slice transition: strips of the picture slide in alternate
// directions; pixels that would come from outside the picture are left.
Texture2D texture0 : register(t0);
cbuffer constant0 : register(b0) { int offsetX; int offsetY; int divide; };
float4 main(float4 position : SV_Position) : SV_Target
{
    uint width, height;
    texture0.GetDimensions(width, height);
    int w = int(width), h = int(height);
    int2 p = int2(position.xy);
    int s1 = ((p.y * divide / h) & 1) != 0 ? 1 : -1;
    int x = p.x + offsetX * s1;
    int s2 = ((int(floor(float(x) * divide / w))) & 1) != 0 ? 1 : -1;
    int y = p.y + offsetY * s2;
    if (x < 0 || y < 0 || x >= w || y >= h)
        discard;
    return texture0.Load(int3(x, y, 0));
}
