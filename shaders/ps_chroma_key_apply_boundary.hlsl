#define KEY_BOUNDARY 1
#include "chroma_key_apply.hlsli"
