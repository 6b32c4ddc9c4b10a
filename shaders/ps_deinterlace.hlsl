// Rebuilds the rows of the other field from their neighbours (type 0
// keeps even rows, 1 odd rows), or with type 2 softens every row with its
// two neighbours. Rows beyond the image repeat the edge row.
Texture2D texture0 : register(t0);
cbuffer constant0 : register(b0) { int type; };

float4 main(float4 position : SV_Position) : SV_Target
{
    uint w, h;
    texture0.GetDimensions(w, h);
    int2 p = int2(position.xy);
    int last = int(h) - 1;
    float4 c = texture0.Load(int3(p, 0));
    float4 above = texture0.Load(int3(p.x, clamp(p.y - 1, 0, last), 0));
    float4 below = texture0.Load(int3(p.x, clamp(p.y + 1, 0, last), 0));
    if (type == 2)
        return (2.0 * c + above + below) * 0.25;
    if ((p.y % 2) != type)
        return (above + below) * 0.5;
    return c;
}
