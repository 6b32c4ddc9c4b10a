#define KEY_BOUNDARY 0
#include "chroma_key_apply.hlsli"
