/*
 * Builds the program's shader objects and full-screen geometry in one constructor, and later
 * refreshes the small constant buffer that passes share. Name tables tie each array slot to a
 * built-in shader; load looks the name up through blob and hands the words to the shader object. A
 * name that isn't found throws out of the constructor, so no partly filled list comes into being.
 * setConstants reaches the graphics context through Direct3DService, which must exist by then.
 */
#include "shader/ShaderList.h"

#include "media/ConstantBufferCommon.h"
#include "platform/gpu/Context.h"
#include "shader/BuiltinShaders.h"
#include "system/Exception.h"

#include <algorithm>
#include <cstring>

namespace Shader {

namespace {

// Position is the MainPixelShader value, so a new entry must go into the enum and this table at
// the same place.
const char* const mainNames[MainPixelShaderCount] = {
    "ps_yuv_to_rgb",   "ps_rgb_to_yuv",   "ps_copy",          "ps_fill_color",        "ps_fill_one",
    "ps_copy_offset",  "ps_copy_offset_clamp", "ps_copy_two", "ps_alpha_color",       "ps_opacity",
    "ps_offset_opacity", "ps_stretch",    "ps_premultiply",   "ps_unpremultiply",     "ps_opaque",
    "ps_clamp_alpha",  "ps_saturate",     "ps_box_horizontal", "ps_box_vertical",     "ps_resize",
    "ps_threshold",    "ps_exp_light",    "ps_log_light",     "ps_transition_mask",   "ps_blend",
    "ps_blend_offset", "ps_yuy2_to_rgb",
};

// Entries 10 to 13 must stay in step with the ObjectTexture constants of ShaderList.
const char* const objectPixelNames[ShaderList::ObjectPixelShaderCount] = {
    "ps_object_texture",       "ps_object_texture_camera", "ps_object_texture_light", "ps_object_lighting",
    "ps_object_resolve",       "ps_object_color",          "ps_object_color_camera",  "ps_object_color_light",
    "ps_object_shadow_texture", "ps_object_shadow_color",   "ps_object_texture_direct",
    "ps_object_texture_quad",  "ps_object_texture_direct_normal", "ps_object_texture_quad_normal",
};

const char* const objectVertexNames[9] = {
    "vs_object_texture",       "vs_object_texture_camera", "vs_object_texture_normal",
    "vs_object_color",         "vs_object_color_camera",   "vs_object_color_normal",
    "vs_object_lighting",      "vs_object_shadow_texture", "vs_object_shadow_color",
};

const char* const computeNames[3] = {"cs_draw_pixel", "cs_copy_pixel", "cs_copy_pixel_from"};

// Turns a failed lookup into an exception that carries the shader's name, so callers can use the
// reference without a null test.
const BuiltinShader& blob(const char* name)
{
    const BuiltinShader* shader = findBuiltinShader(name);
    if (!shader)
        throw System::Exception::message("Shader::ShaderList::ShaderList", "built-in shader missing.", name);
    return *shader;
}

template <typename T>
void load(T& shader, const char* name)
{
    // The count is in 32-bit words, while the loader is given bytes, hence the factor 4.
    const BuiltinShader& b = blob(name);
    shader.loadFromMemory(b.words, b.count * 4);
}

} // namespace

ShaderList::ShaderList()
{
    // Four corners of three floats each, 12 bytes a vertex, covering clip space from -1 to 1.
    const float quad[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    fullScreenQuad.topology = 5;
    fullScreenQuad.create(quad, 4, 12);
    // Seven floats a vertex, 28 bytes: position, then u and v, then 1 and 0 for every corner. v is
    // 1 at y = -1 and 0 at y = 1, because texture rows run downwards while clip space runs
    // upwards.
    const float texturedQuad[] = {-1, -1, 0, 0, 1, 1, 0, 1, -1, 0, 1, 1, 1, 0,
                                  -1, 1,  0, 0, 0, 1, 0, 1, 1,  0, 1, 0, 1, 0};
    fullScreenTexcoordQuad.topology = 5;
    fullScreenTexcoordQuad.create(texturedQuad, 4, 28);
    // The 16 bytes match the constants array that setConstants uploads.
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, 16);

    Media::ConstantBufferCommon::create(objectConstantBuffer, nullptr, 160);
    Media::ConstantBufferCommon::create(lightProjectionBuffer, nullptr, 64);

    // Object vertex and pixel shaders in pairs, then the main set, the
    // full-screen vertex shaders and the compute shaders.
    const int pairs[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 5}, {4, 6}, {5, 7}, {-1, 8}, {7, 9}, {8, 3}, {6, 4}};
    // Each pair holds a vertex index and a pixel index, and sets only the loading order: a shader
    // goes to the slot of its own table index. Together the pairs cover all nine vertex shaders
    // and pixel shaders 0 to 9 once.
    for (const auto& pair : pairs) {
        // An index of -1 means this step loads no vertex shader.
        if (pair[0] >= 0)
            load(objectVertexShaders[pair[0]], objectVertexNames[pair[0]]);
        load(objectPixelShaders[pair[1]], objectPixelNames[pair[1]]);
    }
    // The cheaper variants of the texture shader have no vertex shader of their own.
    for (int i = ObjectTextureDirect; i < ObjectPixelShaderCount; ++i)
        load(objectPixelShaders[i], objectPixelNames[i]);
    for (uint32_t i = 0; i < MainPixelShaderCount; ++i)
        load(pixelShaders[i], mainNames[i]);
    load(rgbToYuy2, "ps_rgb_to_yuy2");
    load(fullScreenVertexShader, "vs_position");
    load(fullScreenTexcoordVertexShader, "vs_position_texcoord");
    for (uint32_t i = 0; i < 3; ++i)
        load(computeShaders[i], computeNames[i]);
}

void ShaderList::setConstants(const void* data, uint32_t size)
{
    // Clearing first keeps values of an earlier pass from showing through a shorter write: 4 bytes
    // of data leave the other 12 zero. Of 20 bytes only the first 16 are taken.
    std::memset(constants, 0, sizeof(constants));
    std::memcpy(constants, data, std::min<uint32_t>(size, sizeof(constants)));
    Media::Direct3DService::Get()->context->updateSubresource(constantBuffer, constants);
}

} // namespace Shader
