#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Platform::Gpu {
class SamplerState;
}

namespace Media {

class ResourceBuffer;
class VertexList;

// One corner of a model triangle.
struct ModelVertex {
    float x, y, z;
    float u, v;
    float normalX, normalY, normalZ;
};
static_assert(sizeof(ModelVertex) == 32);

// What model drawing reads and writes of the render context of the object
// being drawn (the drawing gets its own copy of the context), and the two
// services it calls through it: the video-memory cache for textures and
// the object's output.
class ModelDrawContext {
public:
    virtual ~ModelDrawContext() = default;

    // The GPU image of an image file, from the video-memory cache; null
    // when the file gives no image.
    virtual std::shared_ptr<ResourceBuffer> getImageResource(const std::wstring& path) = 0;
    // Draws `image` (null for none) as the object's image through the
    // object's output, with the vertex list, sampler, scale and alpha below.
    virtual void outputVideo(ResourceBuffer* image) = 0;

    float scaleX = 1.0f, scaleY = 1.0f, scaleZ = 1.0f;
    float alpha = 1.0f;
    // Null for the default sampler.
    std::shared_ptr<Platform::Gpu::SamplerState> sampler;
    // Null for the plain image quad.
    std::shared_ptr<VertexList> vertexList;
};

// A 3D model: one drawing entry per group of faces of the model file, each
// with its triangles and its material. Shared read-only once loaded.
class ModelBuffer {
public:
    struct Entry {
        std::vector<ModelVertex> vertices; // three per triangle
        std::wstring texturePath;          // empty: drawn in its colour
        float red = 0.5f, green = 0.5f, blue = 0.5f;
        float alpha = 1.0f;
        float scaleX = 100.0f, scaleY = 100.0f, scaleZ = 100.0f;
    };

    // The model of a file by its extension ("obj"); none for any other
    // extension and for a file that cannot be read. `mirror` turns the
    // model into the mirrored coordinate system (z and the winding
    // reversed).
    static std::shared_ptr<ModelBuffer> loadFromFile(const std::wstring& path, bool mirror);

    // Draws every entry through the context, which gets back the values it
    // came with (scale, alpha; no vertex list and no sampler) at the end.
    // On the drawing thread.
    void draw(ModelDrawContext& context) const;

    // The triangles of an entry as drawn: with texture coordinates when the
    // entry has a texture image, else in the entry's colour (opaque: the
    // entry's alpha goes through the context).
    static std::shared_ptr<VertexList> createVertexList(const Entry& entry, bool textured);

    std::vector<Entry> entries;
};

} // namespace Media
