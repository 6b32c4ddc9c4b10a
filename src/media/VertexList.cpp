/*
 * Turns CPU vertex lists into draw calls and binds the shader pairs they are drawn with. A draw
 * trims the list to whole faces, converts each vertex to the plain or the normal form, then sends
 * it on as a triangle list, or as a strip for a lone quad. Binding is separate and must come
 * first, since drawing does not choose shaders. Bindings go through the current-shader fields of
 * the Direct3D service, and lone quads through two strip buffers held by the shader list, so both
 * are state shared between all vertex lists.
 */
#include "media/VertexList.h"

#include "media/Direct3DService.h"
#include "media/VertexBufferCommon.h"
#include "platform/gpu/Context.h"
#include "shader/ShaderList.h"
#include "shader/ShaderResource.h"
#include "system/Exception.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace Media {

namespace {

// `place` names the calling operation in the exception, as several operations share this lookup.
Shader::ShaderList& shaderList(const char* place)
{
    Resource::ShaderResource shaders;
    if (!shaders.shaderList)
        throw System::Exception::message(place, "shader list not available.");
    return *shaders.shaderList;
}

// ---------------------------------------------------------------- layouts

template <typename V>
constexpr bool HasNormal = std::is_same_v<V, XYZ_UV_NORM> || std::is_same_v<V, XYZ_COL_NORM>;
template <typename V>
constexpr bool HasUv = std::is_same_v<V, XYZ_UV> || std::is_same_v<V, XYZ_UV_NORM>;

// The plain and the normal form of each layout.
template <typename V>
using Plain = std::conditional_t<HasUv<V>, XYZ_UV, XYZ_COL>;
template <typename V>
using Normal = std::conditional_t<HasUv<V>, XYZ_UV_NORM, XYZ_COL_NORM>;

// The tail is the last 16 bytes of a vertex. It starts after the position at 12, or after position
// and normal at 24, which gives the sizes 12 + 16 = 28 and 24 + 16 = 40.
constexpr size_t TailSize = 16;
constexpr size_t PlainTail = 12;
constexpr size_t NormalTail = 24;

struct Vec3 {
    float x, y, z;
};

Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

template <typename V>
Vec3 position(const V& v)
{
    return {v.x, v.y, v.z};
}

// Face normals are worked out in double precision: the cross products and
// squared lengths of faces with float coordinates then never overflow, so
// huge faces keep their direction instead of turning into NaN.
struct Dvec3 {
    double x, y, z;
};

Dvec3 operator-(Dvec3 a, Dvec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Dvec3 operator+(Dvec3 a, Dvec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
double dot(Dvec3 a, Dvec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Dvec3 cross(Dvec3 a, Dvec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

template <typename V>
Dvec3 point(const V& v)
{
    return {v.x, v.y, v.z};
}

// Unit length, or zero for a zero vector.
Vec3 normalize(Dvec3 v)
{
    double length2 = dot(v, v);
    // An exact test, not a tolerance: it only keeps the division below from dividing by zero, so
    // very thin faces still get a unit normal.
    if (length2 == 0.0)
        return {0.0f, 0.0f, 0.0f};
    double inverse = 1.0 / std::sqrt(length2);
    return {float(v.x * inverse), float(v.y * inverse), float(v.z * inverse)};
}

template <typename V>
Plain<V> toPlain(const V& v)
{
    if constexpr (!HasNormal<V>) {
        return v;
    } else {
        Plain<V> out;
        // Copies the position, then moves the tail from offset 24 to 12, which skips the normal.
        // Copying bytes serves texture and colour tails alike.
        std::memcpy(&out, &v, 12);
        std::memcpy(reinterpret_cast<char*>(&out) + PlainTail, reinterpret_cast<const char*>(&v) + NormalTail,
                    TailSize);
        return out;
    }
}

template <typename V>
Normal<V> withNormal(const V& v, Vec3 normal)
{
    Normal<V> out;
    std::memcpy(&out, &v, 12);
    out.normalX = normal.x;
    out.normalY = normal.y;
    out.normalZ = normal.z;
    // Reads the tail at the plain offset, so V must be a layout without a normal; both callers
    // make sure of that with if constexpr.
    std::memcpy(reinterpret_cast<char*>(&out) + NormalTail, reinterpret_cast<const char*>(&v) + PlainTail, TailSize);
    return out;
}

template <typename V>
float& alphaOf(V& v)
{
    return v.alpha;
}

// ---------------------------------------------------------------- drawing

// One quad as a strip in the shared 4-vertex buffer of its vertex size,
// updated in place.
template <typename T>
void drawStrip(const T (&corners)[4])
{
    Shader::ShaderList& list = shaderList("Media::VertexList::draw");
    // The vertex size alone picks the buffer, so texture and colour vertices of the same size
    // share one.
    VertexBufferCommon& strip = sizeof(T) == 28 ? list.objectQuad : list.objectQuadNormal;
    strip.count = 4;
    strip.stride = sizeof(T);
    strip.topology = uint32_t(Platform::Gpu::Topology::TriangleStrip);
    // Each buffer sees a single size, 4 x 28 = 112 or 4 x 40 = 160 bytes, which is why update can
    // reuse it.
    strip.vertices.resize(sizeof(corners));
    std::memcpy(strip.vertices.data(), corners, sizeof(corners));
    strip.update();
    Direct3DService::Get()->drawVertexBuffer(strip);
}

// A temporary triangle-list buffer, released when the draw returns or
// throws.
template <typename T>
void drawList(const std::vector<T>& vertices)
{
    if (vertices.empty())
        return;
    // create narrows the byte count to 32 bits. With 28-byte vertices the limit is 153391689; one
    // more would wrap to a small buffer.
    if (vertices.size() > std::numeric_limits<uint32_t>::max() / sizeof(T))
        throw System::Exception::message("Media::VertexList::draw", "vertex list too large.");
    VertexBufferCommon buffer;
    buffer.topology = uint32_t(Platform::Gpu::Topology::TriangleList);
    buffer.create(vertices.data(), uint32_t(vertices.size()), sizeof(T));
    Direct3DService::Get()->drawVertexBuffer(buffer);
}

// Corner orders of a quad: the strip P0, P1, P3, P2 and the list of its
// two triangles; a folded quad starts from P1 so that it splits along the
// P0-P2 diagonal instead.
constexpr int StripOrder[2][4] = {{0, 1, 3, 2}, {1, 2, 0, 3}};
// The second triangle of each row is ordered to face the same way as in the strip, where every
// other triangle is flipped: strip corners 1, 3, 2 become 3, 1, 2 here.
constexpr int ListOrder[2][6] = {{0, 1, 3, 3, 1, 2}, {1, 2, 0, 0, 2, 3}};

// Draws quads of already converted vertices; `folded` tells per quad which
// diagonal to split along. Only a list of exactly one quad and nothing more
// goes through the shared strip.
template <typename T>
void drawQuads(const std::vector<T>& corners, const std::vector<bool>& folded, bool exactlyOne)
{
    size_t quads = corners.size() / 4;
    if (quads == 0)
        return;
    if (exactlyOne) {
        int form = folded[0] ? 1 : 0;
        T strip[4];
        for (int i = 0; i < 4; ++i)
            strip[i] = corners[StripOrder[form][i]];
        drawStrip(strip);
        return;
    }
    std::vector<T> list;
    // Each quad becomes two separate triangles, so 8 corners give 12 vertices.
    list.reserve(quads * 6);
    for (size_t q = 0; q < quads; ++q) {
        int form = folded[q] ? 1 : 0;
        for (int i = 0; i < 6; ++i)
            list.push_back(corners[q * 4 + ListOrder[form][i]]);
    }
    drawList(list);
}

template <typename V, typename Convert>
auto convertAll(const std::vector<V>& vertices, size_t count, Convert convert)
{
    // decltype does not evaluate its operand, so vertices[0] is not read when the list is empty.
    std::vector<decltype(convert(vertices[0]))> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i)
        out.push_back(convert(vertices[i]));
    return out;
}

// ---------------------------------------------------------------- shaders

struct ShaderPair {
    // Both are indexes into the shader list's object shader arrays.
    int vertex;
    int pixel;
};

// Per binding: uv layouts, colour layouts.
constexpr ShaderPair PlainPairs[2] = {{0, 0}, {3, 5}};
constexpr ShaderPair CameraPairs[2] = {{1, 1}, {4, 6}};
constexpr ShaderPair CameraLightPairs[2] = {{2, 2}, {5, 7}};
constexpr ShaderPair ShadowPairs[2] = {{7, 8}, {8, 9}};

void bindPair(ShaderPair pair, const char* place)
{
    Shader::ShaderList& list = shaderList(place);
    Direct3DService& d3d = *Direct3DService::Get();
    VertexShader& vertex = list.objectVertexShaders[pair.vertex];
    PixelShader& pixel = list.objectPixelShaders[pair.pixel];
    // The shader is set only when it differs from the one recorded. Code that sets shaders on the
    // context directly must keep these fields in step, or a needed bind is skipped here.
    if (d3d.currentVertexShader != &vertex) {
        d3d.context->vsSetShader(vertex.shader);
        // The input layout travels with the vertex shader and has no cache field of its own.
        d3d.context->iaSetInputLayout(vertex.inputLayout);
        d3d.currentVertexShader = &vertex;
    }
    if (d3d.currentPixelShader != &pixel) {
        d3d.context->psSetShader(pixel.shader);
        d3d.currentPixelShader = &pixel;
    }
}

// A normal layout uses the column of its plain form: for XYZ_UV and XYZ_UV_NORM the shadow binding
// is vertex shader 7 with pixel shader 8.
template <typename V>
constexpr int PairColumn = HasUv<V> ? 0 : 1;

// The plain pair, with `texturePixel` as the pixel shader of layouts with
// texture coordinates.
template <typename V>
void bindPlainPair(int texturePixel, const char* place)
{
    ShaderPair pair = PlainPairs[PairColumn<V>];
    // Colour layouts ignore `texturePixel`, so for them the direct and quad bindings are the same
    // as bindShader.
    if constexpr (HasUv<V>)
        pair.pixel = texturePixel;
    bindPair(pair, place);
}

} // namespace

// ---------------------------------------------------------------- VertexListTemplate

template <typename V>
void VertexListTemplate<V>::bindShader()
{
    bindPair(PlainPairs[PairColumn<V>], "Media::VertexList::bindShader");
}

template <typename V>
void VertexListTemplate<V>::bindDirectShader(bool normalBlend)
{
    bindPlainPair<V>(normalBlend ? Shader::ShaderList::ObjectTextureDirectNormal : Shader::ShaderList::ObjectTextureDirect,
                     "Media::VertexList::bindDirectShader");
}

template <typename V>
void VertexListTemplate<V>::bindQuadShader(bool normalBlend)
{
    bindPlainPair<V>(normalBlend ? Shader::ShaderList::ObjectTextureQuadNormal : Shader::ShaderList::ObjectTextureQuad,
                     "Media::VertexList::bindQuadShader");
}

template <typename V>
void VertexListTemplate<V>::bindCameraShader()
{
    bindPair(CameraPairs[PairColumn<V>], "Media::VertexList::bindCameraShader");
}

template <typename V>
void VertexListTemplate<V>::bindCameraLightShader()
{
    bindPair(CameraLightPairs[PairColumn<V>], "Media::VertexList::bindCameraLightShader");
}

template <typename V>
void VertexListTemplate<V>::bindShadowShader()
{
    bindPair(ShadowPairs[PairColumn<V>], "Media::VertexList::bindShadowShader");
}

template <typename V>
void VertexListTemplate<V>::appendTransformed(const VertexList& other, const float m[16], float alphaFactor)
{
    // The cast checks the vertex layout only. Quad and triangle lists of one layout both pass, and
    // the appended vertices are then grouped by the receiving list's own face size.
    const auto* source = dynamic_cast<const VertexListTemplate<V>*>(&other);
    if (!source)
        return;
    // Indexed after reserving, so that a list may append itself.
    const size_t count = source->vertices.size();
    // The count was taken before anything is added, so a list of 4 that appends itself stops at 8
    // and does not chase its own growth.
    vertices.reserve(vertices.size() + count);
    auto transform = [m](Vec3 p) {
        // The division by w allows perspective matrices. With m[3], m[7] and m[11] at 0 and m[15]
        // at 1, w is 1 and m[12] to m[14] are a plain offset.
        float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
        return Vec3{(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12]) / w,
                    (p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13]) / w,
                    (p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]) / w};
    };
    for (size_t i = 0; i < count; ++i) {
        V v = source->vertices[i];
        Vec3 p = transform(position(v));
        if constexpr (HasNormal<V>) {
            // The normal is carried as the difference of two transformed points, so translation
            // cancels out. Its length is not restored: (0, 0, 1) under a uniform scale of 2
            // becomes (0, 0, 2).
            Vec3 tip = transform(position(v) + Vec3{v.normalX, v.normalY, v.normalZ});
            Vec3 normal = tip - p;
            v.normalX = normal.x;
            v.normalY = normal.y;
            v.normalZ = normal.z;
        }
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
        alphaOf(v) *= alphaFactor;
        vertices.push_back(v);
    }
}

// ---------------------------------------------------------------- quads

template <typename V>
void VertexListQuadTemplate<V>::draw()
{
    // The base class depends on V, so its member is reachable only through this->.
    const auto& vertices = this->vertices;
    size_t count = vertices.size() / 4 * 4;
    auto plain = convertAll(vertices, count, [](const V& v) { return toPlain(v); });
    // The last argument looks at the full list, not the trimmed count: 5 vertices hold one quad
    // but still go through a temporary list buffer.
    drawQuads(plain, std::vector<bool>(count / 4, false), vertices.size() == 4);
}

template <typename V>
void VertexListQuadTemplate<V>::drawWithNormal()
{
    const auto& vertices = this->vertices;
    size_t count = vertices.size() / 4 * 4;
    if constexpr (HasNormal<V>) {
        // Stored normals are used as they are, without a fold test, so these quads split along
        // P1-P3.
        drawQuads(std::vector<V>(vertices.begin(), vertices.begin() + count), std::vector<bool>(count / 4, false),
                  vertices.size() == 4);
    } else {
        std::vector<Normal<V>> out;
        out.reserve(count);
        std::vector<bool> folded(count / 4);
        for (size_t q = 0; q < count / 4; ++q) {
            const V* p = &vertices[q * 4];
            Dvec3 p0 = point(p[0]), p1 = point(p[1]), p2 = point(p[2]), p3 = point(p[3]);
            // One cross product for each half of the quad cut along P1-P3. Their lengths are twice
            // the triangle areas, so the sum weights the larger half more. For corners (0,0),
            // (1,0), (1,1), (0,1) both are (0, 0, -1), and so is the normal.
            Dvec3 n1 = cross(p3 - p0, p1 - p0);
            Dvec3 n2 = cross(p2 - p3, p1 - p3);
            Vec3 normal = normalize(n1 + n2);
            // A negative dot product means the halves face opposite ways. Corners (0,0), (4,0),
            // (1,1), (0,4) give z values -16 and 8, so the dot product is -128 and the quad is
            // split along P0-P2. A flat half gives 0 and keeps the usual diagonal.
            folded[q] = dot(n1, n2) < 0.0;
            for (int i = 0; i < 4; ++i)
                out.push_back(withNormal(p[i], normal));
        }
        drawQuads(out, folded, vertices.size() == 4);
    }
}

// ---------------------------------------------------------------- triangles

template <typename V>
void VertexListTriangleTemplate<V>::draw()
{
    const auto& vertices = this->vertices;
    // Integer division drops an incomplete triangle: 7 vertices draw 6.
    size_t count = vertices.size() / 3 * 3;
    drawList(convertAll(vertices, count, [](const V& v) { return toPlain(v); }));
}

template <typename V>
void VertexListTriangleTemplate<V>::drawWithNormal()
{
    const auto& vertices = this->vertices;
    size_t count = vertices.size() / 3 * 3;
    if constexpr (HasNormal<V>) {
        drawList(std::vector<V>(vertices.begin(), vertices.begin() + count));
    } else {
        std::vector<Normal<V>> out;
        out.reserve(count);
        for (size_t t = 0; t < count; t += 3) {
            Dvec3 a = point(vertices[t]), b = point(vertices[t + 1]), c = point(vertices[t + 2]);
            // The operand order matches the quad case, so both kinds of list give the same side
            // for the same corner order. Corners on one line give a zero normal.
            Vec3 normal = normalize(cross(c - a, b - a));
            for (int i = 0; i < 3; ++i)
                out.push_back(withNormal(vertices[t + i], normal));
        }
        drawList(out);
    }
}

// The member definitions exist only in this source, and the header declares these instances
// extern. A new layout needs its lines in both places or it will not link.
template class VertexListTemplate<XYZ_UV>;
template class VertexListTemplate<XYZ_COL>;
template class VertexListTemplate<XYZ_UV_NORM>;
template class VertexListTemplate<XYZ_COL_NORM>;
template class VertexListQuadTemplate<XYZ_UV>;
template class VertexListQuadTemplate<XYZ_COL>;
template class VertexListQuadTemplate<XYZ_UV_NORM>;
template class VertexListQuadTemplate<XYZ_COL_NORM>;
template class VertexListTriangleTemplate<XYZ_UV>;
template class VertexListTriangleTemplate<XYZ_COL>;
template class VertexListTriangleTemplate<XYZ_UV_NORM>;
template class VertexListTriangleTemplate<XYZ_COL_NORM>;

// ---------------------------------------------------------------- the shared quad

VertexListQuadPosUvCommon::VertexListQuadPosUvCommon()
{
    // All four corners start at the origin with alpha 1, so the quad covers no area until
    // getCenteredQuad sets it.
    vertices.resize(4);
    for (XYZ_UV& v : vertices)
        v = {0, 0, 0, 0, 0, 1, 0};
}

// Every call returns the same object with its corners overwritten, so a pointer kept from an
// earlier call shows the newest size. Draw before asking for another size.
const std::shared_ptr<VertexListQuadPosUvCommon>& VertexListQuadPosUvCommon::getCenteredQuad(float width,
                                                                                           float height)
{
    // Creation happens once and is thread-safe by the language; the rewriting below takes no lock.
    static const std::shared_ptr<VertexListQuadPosUvCommon> quad = std::make_shared<VertexListQuadPosUvCommon>();
    // A 200 x 100 request puts the corners at x = -100 and 100, y = -50 and 50.
    float x = width / 2, y = height / 2;
    // Brings back exactly four corners in case a holder changed the public array.
    quad->vertices.resize(4);
    quad->vertices[0] = {-x, -y, 0, 0, 0, 1, 0};
    quad->vertices[1] = {x, -y, 0, 1, 0, 1, 0};
    quad->vertices[2] = {x, y, 0, 1, 1, 1, 0};
    quad->vertices[3] = {-x, y, 0, 0, 1, 1, 0};
    return quad;
}

} // namespace Media
