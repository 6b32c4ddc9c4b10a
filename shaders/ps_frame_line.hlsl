// The border in one colour.
#include "frame_line.hlsli"
float4 main(float4 position : SV_Position) : SV_Target { return frameLine(position.xy, color); }
