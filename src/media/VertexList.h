#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Media {

// The four vertex layouts of geometry drawing: a position, optionally a
// normal, then a 16-byte tail (texture coordinate, alpha and a further word
// no shader reads, or a colour).
struct XYZ_UV {
    float x, y, z;
    float u, v;
    float alpha;
    uint32_t word;
};
struct XYZ_COL {
    float x, y, z;
    float red, green, blue, alpha;
};
struct XYZ_UV_NORM {
    float x, y, z;
    float normalX, normalY, normalZ;
    float u, v;
    float alpha;
    uint32_t word;
};
struct XYZ_COL_NORM {
    float x, y, z;
    float normalX, normalY, normalZ;
    float red, green, blue, alpha;
};
static_assert(sizeof(XYZ_UV) == 28 && sizeof(XYZ_COL) == 28);
static_assert(sizeof(XYZ_UV_NORM) == 40 && sizeof(XYZ_COL_NORM) == 40);

// CPU-side geometry that draws itself with the object shader set of the
// shader list. The caller binds the shader pair (one of the bind
// operations), its textures, constants, states and targets, then draws.
// Drawing uses the immediate context, the service's bound-state cache and
// the shared strip buffers: one drawing thread at a time.
class VertexList {
public:
    virtual ~VertexList() = default;

    // The vertices in their own layout (the normal layouts without their
    // normals).
    virtual void draw() = 0;
    // With a normal per face: computed for the layouts without one, the
    // stored normals otherwise.
    virtual void drawWithNormal() = 0;
    virtual void bindShader() = 0;
    // As bindShader, for a draw known never to shrink the image: one
    // sample per pixel instead of the footprint average (the same result
    // there, at a fraction of the cost on software rasterisers).
    // `normalBlend` picks the variant for the normal blend mode alone.
    virtual void bindDirectShader(bool normalBlend) = 0;
    // As bindShader, for a draw known to take a 2 x 2 grid of samples on
    // every pixel: the grid written out instead of the footprint loop.
    virtual void bindQuadShader(bool normalBlend) = 0;
    virtual void bindCameraShader() = 0;
    virtual void bindCameraLightShader() = 0;
    virtual void bindShadowShader() = 0;
    virtual std::shared_ptr<VertexList> createEmpty() const = 0;
    virtual bool isEmpty() const = 0;
    // Appends the other list's vertices through `matrix` (four rows, a
    // point is the row vector (x, y, z, 1)) with their alpha times
    // `alphaFactor`; nothing when the other list has another layout.
    virtual void appendTransformed(const VertexList& other, const float matrix[16], float alphaFactor) = 0;
};

template <typename V>
class VertexListTemplate : public VertexList {
public:
    using Vertex = V;

    void bindShader() override;
    void bindDirectShader(bool normalBlend) override;
    void bindQuadShader(bool normalBlend) override;
    void bindCameraShader() override;
    void bindCameraLightShader() override;
    void bindShadowShader() override;
    bool isEmpty() const override { return vertices.empty(); }
    void appendTransformed(const VertexList& other, const float matrix[16], float alphaFactor) override;

    std::vector<V> vertices;
};

// Quads of four corners P0 to P3 (in drawing order around the quad);
// vertices beyond a multiple of four are ignored.
template <typename V>
class VertexListQuadTemplate : public VertexListTemplate<V> {
public:
    void draw() override;
    void drawWithNormal() override;
};

// Triangles of three corners; vertices beyond a multiple of three are
// ignored.
template <typename V>
class VertexListTriangleTemplate : public VertexListTemplate<V> {
public:
    void draw() override;
    void drawWithNormal() override;
};

extern template class VertexListTemplate<XYZ_UV>;
extern template class VertexListTemplate<XYZ_COL>;
extern template class VertexListTemplate<XYZ_UV_NORM>;
extern template class VertexListTemplate<XYZ_COL_NORM>;
extern template class VertexListQuadTemplate<XYZ_UV>;
extern template class VertexListQuadTemplate<XYZ_COL>;
extern template class VertexListQuadTemplate<XYZ_UV_NORM>;
extern template class VertexListQuadTemplate<XYZ_COL_NORM>;
extern template class VertexListTriangleTemplate<XYZ_UV>;
extern template class VertexListTriangleTemplate<XYZ_COL>;
extern template class VertexListTriangleTemplate<XYZ_UV_NORM>;
extern template class VertexListTriangleTemplate<XYZ_COL_NORM>;

class VertexListQuadPosUv : public VertexListQuadTemplate<XYZ_UV> {
public:
    std::shared_ptr<VertexList> createEmpty() const override { return std::make_shared<VertexListQuadPosUv>(); }
};
class VertexListQuadPosColor : public VertexListQuadTemplate<XYZ_COL> {
public:
    std::shared_ptr<VertexList> createEmpty() const override { return std::make_shared<VertexListQuadPosColor>(); }
};
class VertexListQuadPosUvNorm : public VertexListQuadTemplate<XYZ_UV_NORM> {
public:
    std::shared_ptr<VertexList> createEmpty() const override { return std::make_shared<VertexListQuadPosUvNorm>(); }
};
class VertexListQuadPosColorNorm : public VertexListQuadTemplate<XYZ_COL_NORM> {
public:
    std::shared_ptr<VertexList> createEmpty() const override
    {
        return std::make_shared<VertexListQuadPosColorNorm>();
    }
};
class VertexListTrianglePosUv : public VertexListTriangleTemplate<XYZ_UV> {
public:
    std::shared_ptr<VertexList> createEmpty() const override { return std::make_shared<VertexListTrianglePosUv>(); }
};
class VertexListTrianglePosColor : public VertexListTriangleTemplate<XYZ_COL> {
public:
    std::shared_ptr<VertexList> createEmpty() const override
    {
        return std::make_shared<VertexListTrianglePosColor>();
    }
};
class VertexListTrianglePosUvNorm : public VertexListTriangleTemplate<XYZ_UV_NORM> {
public:
    std::shared_ptr<VertexList> createEmpty() const override
    {
        return std::make_shared<VertexListTrianglePosUvNorm>();
    }
};
class VertexListTrianglePosColorNorm : public VertexListTriangleTemplate<XYZ_COL_NORM> {
public:
    std::shared_ptr<VertexList> createEmpty() const override
    {
        return std::make_shared<VertexListTrianglePosColorNorm>();
    }
};

// The unit quad of the ordinary object draw, shared by the whole process.
class VertexListQuadPosUvCommon : public VertexListQuadPosUv {
public:
    VertexListQuadPosUvCommon();

    // The shared quad rewritten as a width x height rectangle centred on
    // the origin, texture coordinates (0, 0) to (1, 1), alpha 1.
    static const std::shared_ptr<VertexListQuadPosUvCommon>& getCenteredQuad(float width, float height);
};

} // namespace Media
