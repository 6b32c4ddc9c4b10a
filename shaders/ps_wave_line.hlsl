// The waveform: one sample per column, the line joining each column's value
// to the next one's lit in full, its neighbours' slopes faded in.
#include "wave.hlsli"

int rowOf(int column) { return int(floor(float(res.y) * (rowValue(column) * vol + 0.5))); }

// (r - from) / span where the span is not empty; an empty span (a
// one-row step) adds nothing instead of dividing by zero.
float ramp(float numerator, float span) { return span == 0.0 ? 0.0 : numerator / span; }

float4 main(float4 position : SV_Position) : SV_Target
{
    float u = float(res.x) * position.x / float(size.x);
    float v = float(res.y) * position.y / float(size.y);
    if (inGap(u, v))
        return float4(0, 0, 0, 0);
    int c = int(u), r = int(v);
    int y0 = rowOf(c - 1), y1 = rowOf(c), y2 = rowOf(c + 1), y3 = rowOf(c + 2);
    if ((y1 <= r && r <= y2 + 1) || (y2 <= r && r <= y1 + 1))
        return color;
    float a = 0.0;
    if (y0 <= r && r <= y1 + 1)
        a = ramp(float(r - y0), float(y1 + 1 - y0));
    else if (y1 <= r && r <= y0 + 1)
        a = ramp(float(r - y0 - 1), float(y1 - y0 - 1));
    if (y2 <= r && r <= y3 + 1)
        a += ramp(float(r - y3 - 1), float(y2 - y3 - 1));
    else if (y3 <= r && r <= y2 + 1)
        a += ramp(float(r - y3), float(y2 + 1 - y3));
    return color * saturate(a);
}
