#include "object.hlsli"
cbuffer LightConstant : register(b1) { row_major float4x4 lightProjection; };
