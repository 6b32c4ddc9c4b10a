// Vertex lists drawn on the software device and compared with a CPU
// rasterisation of the same triangles, their transforms, their shader
// pairs and the input layouts vertex shaders get.
#include "media/GpuServices.h"

#include "media/VertexBufferCommon.h"
#include "media/VertexList.h"
#include "media/VertexShader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <typeinfo>

using namespace Media;
using Platform::Gpu::ShaderStage;

namespace {

// Width and height of the square target in pixels. Object coordinates therefore run from -8 to 8,
// and toPixels adds 8 to reach 0 to 16.
constexpr int Size = 16;
// Half floats hold the 8-bit-like test colours to well within this.
constexpr float Tolerance = 2e-3f;

struct Point {
    float x, y;
};

// Where a pixel centre lies against a triangle in pixel coordinates
// (y down): 1 inside, 0 outside, -1 too close to an edge to tell.
int coverage(const Point t[3], float px, float py)
{
    // Each value is the cross product of an edge with the vector from its start to the point, so
    // its sign tells the side of that edge. Equal signs on all three edges mean inside, whichever
    // way the triangle winds.
    float e[3];
    for (int i = 0; i < 3; ++i) {
        Point a = t[i], b = t[(i + 1) % 3];
        e[i] = (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
    }
    // The test is against the whole line through an edge, so a point well outside the triangle but
    // on the extension of an edge also gives -1.
    for (float v : e)
        if (std::fabs(v) < 1e-3f)
            return -1;
    bool positive = e[0] > 0 && e[1] > 0 && e[2] > 0;
    bool negative = e[0] < 0 && e[1] < 0 && e[2] < 0;
    return positive || negative ? 1 : 0;
}

// Object space is centred on the target with y down, one unit a pixel.
Point toPixels(float x, float y)
{
    return {x + Size / 2.0f, y + Size / 2.0f};
}

class VertexLists : public ::testing::Test {
protected:
    // Members are initialised in declaration order and list is taken out of services, so services
    // has to stay above it.
    GpuTest::GpuServices& services = GpuTest::GpuServices::get();
    Direct3DService& d3d = *Direct3DService::Get();
    Shader::ShaderList& list = *services.shaders;
    std::unique_ptr<ResourceBuffer> target;

    void SetUp() override
    {
        target = ResourceBuffer::createWithFormat(Size, Size, 10);
        const float clear[4] = {0, 0, 0, 0};
        target->clear(clear);
        // The first sixteen floats are the projection, row by row. x = -8 gives 2/16 * -8 = -1 and
        // x = 8 gives 1, while y is negated so that -8 lands at the top. Depth comes from w alone,
        // so a vertex's z never moves or clips it, and the tilted face further down is still drawn
        // flat.
        float data[40] = {};
        data[0] = 2.0f / Size;   // x to clip space
        data[5] = -2.0f / Size;  // y down
        data[11] = 0.5f;         // depth 0.5 for every point
        data[15] = 1.0f;
        data[16] = 1.0f;         // alpha
        for (int i = 0; i < 4; ++i)
            data[20 + i * 5] = 1; // normal matrix: identity
        d3d.context->updateSubresource(list.objectConstantBuffer, data);
        // Shaders are not bound again when the cache lists them as current, so it is emptied to
        // make the first bind of each test reach the context.
        d3d.clearBoundState();
        for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Pixel})
            d3d.context->setConstantBuffer(stage, 0, list.objectConstantBuffer);
        d3d.context->rsSetState((*services.rasterizers)[0].createResource());
        d3d.context->omSetBlendState((*services.blends)[4].createResource(), nullptr, 0xffffffff);
        d3d.context->setSampler(ShaderStage::Pixel, 0, (*services.samplers)[6].createResource());
        d3d.setRenderTargetResource(*target);
    }

    void TearDown() override
    {
        // The context is reached through a shared service, while the target belongs to this
        // fixture and a texture to its test, so neither may stay bound for the test that follows.
        d3d.context->setShaderResource(ShaderStage::Pixel, 0, nullptr);
        d3d.context->omSetRenderTargets(0, nullptr);
        d3d.clearBoundState();
    }

    std::vector<float> read()
    {
        // The target is taken off the output before its pixels are read and put back afterwards,
        // so a test can go on drawing after a read.
        d3d.context->omSetRenderTargets(0, nullptr);
        auto got = GpuTest::pixels(*target);
        d3d.setRenderTargetResource(*target);
        return got;
    }

    // Every pixel a triangle of `triangles` covers must hold `colour`, every
    // other pixel nothing; pixels on an edge are not judged.
    void expectPicture(const std::vector<std::array<Point, 3>>& triangles,
                       const std::function<std::array<float, 4>(int x, int y)>& colour, const std::string& what)
    {
        // Only pixel centres are judged. The rectangle from (-5, -6) to (3, 2) covers 8 x 8
        // pixels, and the 8 whose centres lie on its diagonal are passed over, which leaves 56 to
        // compare.
        auto got = read();
        int inside = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                int state = 0;
                for (const auto& t : triangles) {
                    int c = coverage(t.data(), x + 0.5f, y + 0.5f);
                    // A triangle that surely covers the pixel settles it, whatever the others say.
                    // An edge result only replaces "outside", so a pixel on the border of one
                    // triangle but within another is still judged.
                    if (c == 1 || (c == -1 && state == 0))
                        state = c;
                }
                if (state < 0)
                    continue;
                std::array<float, 4> expected = state ? colour(x, y) : std::array<float, 4>{0, 0, 0, 0};
                inside += state;
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(expected[c], got[(y * Size + x) * 4 + c], Tolerance)
                        << what << " at " << x << "," << y << " channel " << c;
            }
        // Without this a shape that covers no judged pixel would pass against an empty target.
        EXPECT_GT(inside, 0) << what;
    }

    // A vertex shader that shows the normal as a colour (n / 2 + 0.5), for
    // checking the normals lists hand to the GPU.
    VertexShader& normalColourShader()
    {
        // Compiled on first use and kept for later tests, with the shader member telling whether
        // loading has happened.
        static VertexShader shader;
        if (!shader.shader) {
            // The position is declared with four components but the lists store three floats. The
            // input stage fills the absent w with 1, and the projection relies on that for both
            // depth and w. The output alpha is 1, so multiplying by alpha leaves the shown normal
            // unchanged.
            const char* source = R"(
cbuffer Constant : register(b0) { row_major float4x4 projection; };
struct Output { float4 position : SV_Position; float4 color : COLOR; };
Output main(float4 position : POSITION, float4 normal : NORMAL, float4 color : COLOR)
{
    Output o;
    o.position = mul(projection, position);
    o.color = float4(normal.xyz * 0.5 + 0.5, 1.0) + color * 0.0;
    return o;
})";
            ShaderBlob blob = ShaderCompile::compileFromMemory("normal-colour", source, "main", "vs_5_0");
            // The blob counts 32-bit words, hence the factor of four to get bytes.
            shader.loadFromMemory(blob.data(), blob.size() * 4);
        }
        return shader;
    }

    void bindNormalColour()
    {
        VertexShader& vertex = normalColourShader();
        d3d.context->vsSetShader(vertex.shader);
        d3d.context->iaSetInputLayout(vertex.inputLayout);
        // Pixel shader 5 is the partner of vertex shader 3, the pair that coloured lists bind in
        // bindShader, so it takes the same position and colour outputs.
        d3d.context->psSetShader(list.objectPixelShaders[5].shader);
        // These binds went straight to the context. Emptying the cache keeps a later bindShader
        // from skipping its work because of a stale entry.
        d3d.clearBoundState();
    }
};

XYZ_COL colour(float x, float y, float z = 0)
{
    return {x, y, z, 0.8f, 0.4f, 0.2f, 0.5f};
}

// The colour above times its alpha: 0.8, 0.4 and 0.2 times 0.5 give 0.4, 0.2 and 0.1, drawn over a
// target cleared to zero.
const std::array<float, 4> premultiplied{0.4f, 0.2f, 0.1f, 0.5f};

// Takes corners in object space and gives them in pixels, which is what coverage works in.
std::array<Point, 3> tri(Point a, Point b, Point c)
{
    return {toPixels(a.x, a.y), toPixels(b.x, b.y), toPixels(c.x, c.y)};
}

TEST_F(VertexLists, QuadAndTriangleListsDrawTheirWholeShapesOnly)
{
    struct Case {
        const char* what;
        std::shared_ptr<VertexList> list;
        std::vector<std::array<Point, 3>> triangles;
    };
    auto quad = std::make_shared<VertexListQuadPosColor>();
    quad->vertices = {colour(-5, -6), colour(3, -6), colour(3, 2), colour(-5, 2)};
    auto quadAndOne = std::make_shared<VertexListQuadPosColor>(*quad);
    quadAndOne->vertices.push_back(colour(7, 7)); // ignored
    auto twoQuads = std::make_shared<VertexListQuadPosColor>(*quad);
    for (auto v : {colour(4, 4), colour(7, 4), colour(7, 7), colour(4, 7)})
        twoQuads->vertices.push_back(v);
    auto triangles = std::make_shared<VertexListTrianglePosColor>();
    triangles->vertices = {colour(-8, -8), colour(0, -8), colour(-8, 0), colour(1, 1),
                           colour(7, 1),   colour(7, 6),  colour(-8, 7)}; // the seventh is ignored
    auto normals = std::make_shared<VertexListQuadPosColorNorm>();
    // The normals of 9 are neither unit length nor related to the face. The same picture is
    // expected as without normals, so they must not reach the colour.
    for (const auto& v : quad->vertices)
        normals->vertices.push_back({v.x, v.y, v.z, 9, 9, 9, v.red, v.green, v.blue, v.alpha});
    auto normalTriangles = std::make_shared<VertexListTrianglePosColorNorm>();
    for (const auto& v : triangles->vertices)
        normalTriangles->vertices.push_back({v.x, v.y, v.z, 0, 0, 1, v.red, v.green, v.blue, v.alpha});

    // Two triangles that together cover the rectangle. The shared strip splits a quad along the
    // other diagonal, but for a convex quad the union is the same, so the picture does not depend
    // on the split.
    const auto quadShape = std::vector{tri({-5, -6}, {3, -6}, {3, 2}), tri({-5, -6}, {3, 2}, {-5, 2})};
    auto twoShape = quadShape;
    twoShape.push_back(tri({4, 4}, {7, 4}, {7, 7}));
    twoShape.push_back(tri({4, 4}, {7, 7}, {4, 7}));
    const auto triangleShape = std::vector{tri({-8, -8}, {0, -8}, {-8, 0}), tri({1, 1}, {7, 1}, {7, 6})};
    const Case cases[] = {
        {"one quad", quad, quadShape},
        {"quad and a stray vertex", quadAndOne, quadShape},
        {"two quads", twoQuads, twoShape},
        {"seven triangle vertices", triangles, triangleShape},
        {"quad with normals", normals, quadShape},
        {"triangles with normals", normalTriangles, triangleShape},
    };
    for (const Case& c : cases) {
        const float clear[4] = {0, 0, 0, 0};
        // Each case starts from zero, since pixels left by an earlier shape would otherwise be
        // taken for drawn ones.
        target->clear(clear);
        d3d.setRenderTargetResource(*target);
        c.list->bindShader();
        c.list->draw();
        expectPicture(c.triangles, [](int, int) { return premultiplied; }, c.what);
    }
}

TEST_F(VertexLists, OneQuadGoesThroughTheSharedStripOthersDoNot)
{
    VertexListQuadPosColor quad;
    quad.vertices = {colour(0, 0), colour(1, 0), colour(1, 1), colour(0, 1)};
    quad.bindShader();
    quad.draw();
    // One XYZ_COL is seven floats, 28 bytes, and the strip's vertices are held as raw bytes, so
    // one quad fills 112.
    ASSERT_EQ(4u * 28, list.objectQuad.vertices.size());
    // Points into the strip's own storage, so later draws are seen through it without fetching it
    // again, as long as that storage is not reallocated.
    const auto* strip = reinterpret_cast<const XYZ_COL*>(list.objectQuad.vertices.data());
    // P0, P1, P3, P2.
    const float expectedX[4] = {0, 1, 0, 1}, expectedY[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expectedX[i], strip[i].x);
        EXPECT_EQ(expectedY[i], strip[i].y);
    }
    // Five vertices take a temporary list and leave the strip alone.
    quad.vertices = {colour(2, 2), colour(3, 2), colour(3, 3), colour(2, 3), colour(5, 5)};
    quad.draw();
    // The new list begins at x = 2, so a 0 here shows that the strip still holds the earlier quad.
    EXPECT_EQ(0.0f, strip[0].x);
    // A quad list with fewer than four vertices draws nothing.
    quad.vertices.resize(3);
    EXPECT_NO_THROW(quad.draw());
    EXPECT_NO_THROW(quad.drawWithNormal());
    VertexListTrianglePosUv empty;
    EXPECT_NO_THROW(empty.draw());
}

TEST_F(VertexLists, TheCentredQuadIsTheSharedTexturedRectangle)
{
    auto quad = VertexListQuadPosUvCommon::getCenteredQuad(100, 50);
    ASSERT_EQ(4u, quad->vertices.size());
    const float expected[4][4] = {{-50, -25, 0, 0}, {50, -25, 1, 0}, {50, 25, 1, 1}, {-50, 25, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        const XYZ_UV& v = quad->vertices[i];
        EXPECT_EQ((std::array<float, 6>{expected[i][0], expected[i][1], 0, expected[i][2], expected[i][3], 1}),
                  (std::array<float, 6>{v.x, v.y, v.z, v.u, v.v, v.alpha}));
        EXPECT_EQ(0u, v.word);
    }
    // Every call hands out the same object, and asking for another size changes it for all
    // holders. The corners are therefore checked before this call, and a quad has to be drawn
    // before the next size is requested.
    EXPECT_EQ(quad.get(), VertexListQuadPosUvCommon::getCenteredQuad(1, 1).get());

    // Drawn with a 4 x 4 texture over 8 x 8 pixels, point sampled: each
    // texel covers 2 x 2 pixels, texture row 0 at the top.
    std::vector<float> texels;
    // Red encodes the column and green the row, so each texel has its own colour and a flipped or
    // swapped axis shows up.
    for (int i = 0; i < 16; ++i)
        texels.insert(texels.end(), {(i % 4) / 4.0f, (i / 4) / 4.0f, 0.5f, 1.0f});
    auto texture = GpuTest::image(4, 4, texels);
    // The view has to exist before it is bound below, as shaderResourceView is read at that point.
    texture->createShaderResourceView();
    auto centred = VertexListQuadPosUvCommon::getCenteredQuad(8, 8);
    centred->bindShader();
    d3d.context->setShaderResource(ShaderStage::Pixel, 0, texture->shaderResourceView);
    centred->draw();
    expectPicture({tri({-4, -4}, {4, -4}, {4, 4}), tri({-4, -4}, {4, 4}, {-4, 4})},
                  [&](int x, int y) {
                      // The quad starts at pixel 4 and each texel is two pixels wide, so pixel (7,
                      // 10) reads column 1, row 3 and expects red 0.25 and green 0.75. The
                      // callback runs for covered pixels only, so the subtraction never goes
                      // negative.
                      int tx = (x - 4) / 2, ty = (y - 4) / 2;
                      const float* t = &texels[(ty * 4 + tx) * 4];
                      return std::array<float, 4>{t[0], t[1], t[2], t[3]};
                  },
                  "textured quad");
}

TEST_F(VertexLists, FaceNormalsFollowTheWindingAndFoldedQuadsSplitTheOtherWay)
{
    auto normalColour = [](float nx, float ny, float nz) {
        return std::array<float, 4>{nx * 0.5f + 0.5f, ny * 0.5f + 0.5f, nz * 0.5f + 0.5f, 1.0f};
    };
    // A flat quad counter-clockwise seen from +z (x right, y up).
    VertexListQuadPosColor flat;
    flat.vertices = {colour(-4, -4), colour(4, -4), colour(4, 4), colour(-4, 4)};
    // drawWithNormal leaves the choice of shader to the caller, so this must come first; the same
    // shader then serves the dart and the triangles too.
    bindNormalColour();
    flat.drawWithNormal();
    const auto* strip = reinterpret_cast<const XYZ_COL_NORM*>(list.objectQuadNormal.vertices.data());
    for (int i = 0; i < 4; ++i) {
        // With the same formula as for the dart below, (P3 - P0) x (P1 - P0) = (0, 8, 0) x (8, 0,
        // 0) = (0, 0, -64), which normalises to -z and shows as colour (0.5, 0.5, 0).
        EXPECT_EQ((std::array<float, 3>{0, 0, -1}), (std::array<float, 3>{strip[i].normalX, strip[i].normalY,
                                                                          strip[i].normalZ}));
        EXPECT_EQ(0.8f, strip[i].red); // the tail travels along
    }
    expectPicture({tri({-4, -4}, {4, -4}, {4, 4}), tri({-4, -4}, {4, 4}, {-4, 4})},
                  [&](int, int) { return normalColour(0, 0, -1); }, "flat quad");

    // A dart: P2 lies inside the triangle P0 P1 P3, so the halves split at
    // P1-P3 would face opposite ways; split at P0-P2 they cover the dart.
    const float clear[4] = {0, 0, 0, 0};
    target->clear(clear);
    d3d.setRenderTargetResource(*target);
    VertexListQuadPosColor dart;
    dart.vertices = {colour(-7, -7), colour(7, -7), colour(-1, -1), colour(-7, 7)};
    dart.drawWithNormal();
    // The strip P1, P2, P0, P3 makes the triangles P1 P2 P0 and P2 P0 P3, which share the edge
    // P0-P2. For the flat quad the order P0, P1, P3, P2 shares P1-P3 instead.
    const int order[4] = {1, 2, 0, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dart.vertices[order[i]].x, strip[i].x) << i;
        EXPECT_EQ(dart.vertices[order[i]].y, strip[i].y) << i;
    }
    // N1 = (P3 - P0) x (P1 - P0) = (0, 0, -196), N2 = (P2 - P3) x (P1 - P3)
    // = (0, 0, 28): the sum points to -z.
    const float nz = -1.0f;
    EXPECT_EQ(nz, strip[0].normalZ);
    expectPicture({tri({7, -7}, {-1, -1}, {-7, -7}), tri({-7, -7}, {-1, -1}, {-7, 7})},
                  [&](int, int) { return normalColour(0, 0, nz); }, "dart");

    // Triangles (and quads beyond one) take the normal of each face.
    target->clear(clear);
    d3d.setRenderTargetResource(*target);
    VertexListTrianglePosColor faces;
    // For the first face (C - A) x (B - A) = (8, 0, 0) x (0, 8, 0) = (0, 0, 64). Exchanging two of
    // its corners would turn the normal to -z.
    faces.vertices = {colour(-8, -8), colour(-8, 0), colour(0, -8),   // facing +z
                      colour(1, 1, 0), colour(7, 1, 6), colour(1, 7, 0)}; // tilted about y
    faces.drawWithNormal();
    // Second face: (C - A) x (B - A) = (0, 6, 0) x (6, 0, 6) = (36, 0, -36).
    const float r = 1.0f / std::sqrt(2.0f);
    auto got = read();
    auto at = [&](int x, int y) { return &got[(y * Size + x) * 4]; };
    const float* first = at(1, 1);
    EXPECT_NEAR(normalColour(0, 0, 1)[2], first[2], Tolerance);
    // Pixel (10, 10) has its centre at (2.5, 2.5) in object space, inside the second face, whose
    // long side runs along x + y = 8.
    const float* second = at(Size / 2 + 2, Size / 2 + 2);
    // r is about 0.707, so red is expected near 0.854 and blue near 0.146.
    EXPECT_NEAR(normalColour(r, 0, -r)[0], second[0], Tolerance);
    EXPECT_NEAR(normalColour(r, 0, -r)[2], second[2], Tolerance);
}

TEST_F(VertexLists, NormalsOfHugeAndDegenerateFacesStayFinite)
{
    // Faces of 1e19 units have a squared normal length beyond the float
    // range; a collinear face has no normal at all.
    VertexListQuadPosColor quad;
    // The cross product of two such sides is about 1e38 and still fits a float, but squaring it
    // for the length gives about 1e76, which becomes infinity unless the length is worked out in a
    // wider range or after scaling.
    quad.vertices = {colour(0, 0), colour(1e19f, 0), colour(1e19f, 1e19f), colour(0, 1e19f)};
    bindNormalColour();
    quad.drawWithNormal();
    const auto* strip = reinterpret_cast<const XYZ_COL_NORM*>(list.objectQuadNormal.vertices.data());
    EXPECT_FLOAT_EQ(-1.0f, strip[0].normalZ);
    EXPECT_EQ(0.0f, strip[0].normalX);
    // All four points lie on one line, so the cross products are zero. Dividing by that length
    // would give NaN, and the expected normal is zero instead.
    quad.vertices = {colour(0, 0), colour(1, 1), colour(2, 2), colour(3, 3)};
    quad.drawWithNormal();
    EXPECT_EQ((std::array<float, 3>{0, 0, 0}),
              (std::array<float, 3>{strip[0].normalX, strip[0].normalY, strip[0].normalZ}));
}

TEST_F(VertexLists, BindingsPickThePairOfTheLayoutAndSkipWhatIsBound)
{
    struct Case {
        std::shared_ptr<VertexList> list;
        // Each pair is an index into objectVertexShaders and one into objectPixelShaders. Texture
        // coordinates or colour decide the pair; having normals, or being quads or triangles,
        // makes no difference.
        int pairs[4][2]; // bindShader, camera, camera light, shadow
    };
    const Case cases[] = {
        {std::make_shared<VertexListQuadPosUv>(), {{0, 0}, {1, 1}, {2, 2}, {7, 8}}},
        {std::make_shared<VertexListTrianglePosUvNorm>(), {{0, 0}, {1, 1}, {2, 2}, {7, 8}}},
        {std::make_shared<VertexListQuadPosColorNorm>(), {{3, 5}, {4, 6}, {5, 7}, {8, 9}}},
        {std::make_shared<VertexListTrianglePosColor>(), {{3, 5}, {4, 6}, {5, 7}, {8, 9}}},
    };
    for (const Case& c : cases) {
        // The order has to match the columns of pairs, since the loop uses one index for both.
        void (VertexList::*binds[4])() = {&VertexList::bindShader, &VertexList::bindCameraShader,
                                          &VertexList::bindCameraLightShader, &VertexList::bindShadowShader};
        for (int i = 0; i < 4; ++i) {
            // With the cache emptied, the pointers compared below can only come from this one
            // bind.
            d3d.clearBoundState();
            ((*c.list).*binds[i])();
            EXPECT_EQ(&list.objectVertexShaders[c.pairs[i][0]], d3d.currentVertexShader) << typeid(*c.list).name();
            EXPECT_EQ(&list.objectPixelShaders[c.pairs[i][1]], d3d.currentPixelShader) << typeid(*c.list).name();
        }
    }
    // What the cache shows as bound is not bound again: a shader bound
    // behind the cache's back stays in force.
    VertexListQuadPosColor quad;
    quad.vertices = {colour(-4, -4), colour(4, -4), colour(4, 4), colour(-4, 4)};
    quad.bindShader();
    bindNormalColour();
    // bindNormalColour has just emptied the cache, so the entries are set after it. They now name
    // the pair that a coloured quad wants while the context really holds the normal shader, and
    // bindShader should find nothing to do.
    d3d.currentVertexShader = &list.objectVertexShaders[3];
    d3d.currentPixelShader = &list.objectPixelShaders[5];
    quad.bindShader();
    VertexListQuadPosColor withNormals;
    withNormals.vertices = quad.vertices;
    withNormals.drawWithNormal(); // drawn by the normal-colour shader
    auto got = read();
    // The ordinary colour pair would leave blue at 0.2 * 0.5 = 0.1 here, so a 0 shows that the
    // normal shader was still in force.
    EXPECT_NEAR(0.0f, got[(8 * Size + 8) * 4 + 2], Tolerance); // normal z -1 as colour 0
}

TEST(VertexListTransform, AppendTransformedMovesPointsNormalsAndAlpha)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    VertexListQuadPosUv source;
    source.vertices = {{1, 2, 3, 0.25f, 0.75f, 0.8f, 7}, {-1, 0, 4, 1, 0, 1, 0}};

    VertexListTrianglePosUv copies; // another shape, the same layout
    copies.appendTransformed(source, identity, 0.5f);
    ASSERT_EQ(2u, copies.vertices.size());
    // 0.8 * 0.5. Only alpha takes the factor; the texture coordinates and the extra word are
    // carried over as they are.
    EXPECT_EQ(0.4f, copies.vertices[0].alpha);
    EXPECT_EQ(7u, copies.vertices[0].word);
    EXPECT_EQ(0.75f, copies.vertices[0].v);

    // A source of another layout is ignored without an error and leaves the list as it was.
    // Normals count as part of the layout, as the next list shows.
    VertexListQuadPosColor otherLayout;
    otherLayout.appendTransformed(source, identity, 1);
    EXPECT_TRUE(otherLayout.isEmpty());
    VertexListQuadPosUvNorm withNormals;
    withNormals.appendTransformed(source, identity, 1);
    EXPECT_TRUE(withNormals.isEmpty());

    // Scale 2, then move by (10, 20, 30): rows act on the row vector.
    const float move[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1};
    VertexListQuadPosUv moved;
    moved.appendTransformed(source, move, 1);
    // (1, 2, 3) doubled is (2, 4, 6), and the last row then adds (10, 20, 30).
    EXPECT_EQ((std::array<float, 3>{12, 24, 36}),
              (std::array<float, 3>{moved.vertices[0].x, moved.vertices[0].y, moved.vertices[0].z}));
    // A fourth column divides: w = 1 + z.
    const float perspective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1};
    VertexListQuadPosUv divided;
    divided.appendTransformed(source, perspective, 1);
    // For z = 3 the divisor w is 4, so x = 1/4 and z = 3/4.
    EXPECT_FLOAT_EQ(0.25f, divided.vertices[0].x);
    EXPECT_FLOAT_EQ(0.75f, divided.vertices[0].z);

    // Normals go through the matrix as point + normal, less the new point,
    // without normalising.
    VertexListTrianglePosColorNorm lit;
    lit.vertices = {{1, 1, 1, 0, 0, 1, 0.1f, 0.2f, 0.3f, 1}};
    const float stretch[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 3, 0, 5, 0, 0, 1};
    VertexListTrianglePosColorNorm litOut;
    litOut.appendTransformed(lit, stretch, 0.25f);
    const auto& v = litOut.vertices[0];
    // The point (1, 1, 1) goes to (6, 1, 3), and point plus normal, (1, 1, 2), goes to (6, 1, 6).
    // The difference (0, 0, 3) has lost the translation but keeps the stretch.
    EXPECT_EQ((std::array<float, 6>{6, 1, 3, 0, 0, 3}), (std::array<float, 6>{v.x, v.y, v.z, v.normalX, v.normalY,
                                                                               v.normalZ}));
    EXPECT_EQ(0.25f, v.alpha);
    EXPECT_EQ(0.2f, v.green);

    // A list may append itself.
    source.appendTransformed(source, identity, 1);
    ASSERT_EQ(4u, source.vertices.size());
    EXPECT_EQ(source.vertices[0].x, source.vertices[2].x);
    EXPECT_EQ(source.vertices[1].z, source.vertices[3].z);
}

TEST(VertexListTransform, EmptyListsOfTheSameClass)
{
    std::vector<std::shared_ptr<VertexList>> lists = {
        std::make_shared<VertexListQuadPosUv>(),          std::make_shared<VertexListQuadPosColor>(),
        std::make_shared<VertexListQuadPosUvNorm>(),      std::make_shared<VertexListQuadPosColorNorm>(),
        std::make_shared<VertexListTrianglePosUv>(),      std::make_shared<VertexListTrianglePosColor>(),
        std::make_shared<VertexListTrianglePosUvNorm>(), std::make_shared<VertexListTrianglePosColorNorm>(),
    };
    for (const auto& list : lists) {
        auto empty = list->createEmpty();
        // typeid on the dereferenced pointers compares the dynamic classes, so a createEmpty
        // inherited from another list class would be caught.
        EXPECT_EQ(typeid(*list), typeid(*empty));
        EXPECT_TRUE(empty->isEmpty());
    }
    VertexListTrianglePosColor one;
    // A vertex of all zeros still counts; isEmpty goes by the number of vertices and not by their
    // values.
    one.vertices.push_back({});
    EXPECT_FALSE(one.isEmpty());
}

TEST(VertexShaderLayout, FormatsFollowTheDeclaredComponents)
{
    // Called for its effect only. This test has no fixture, and the services must be up before a
    // shader and its input layout can be created.
    GpuTest::GpuServices::get();
    const char* source = R"(
struct Output { float4 position : SV_Position; float4 color : COLOR; };
Output main(float4 position : POSITION, float4 normal : NORMAL, float2 uv : TEXUV, float4 color : COLOR,
            float3 tangent : TANGENT, uint id : BLENDINDICES, int2 cell : CELL, float4 position1 : POSITION1)
{
    Output o;
    o.position = position + normal + position1;
    o.color = color + float4(uv, tangent.x, float(id + cell.x + cell.y));
    return o;
})";
    ShaderBlob blob = ShaderCompile::compileFromMemory("layout", source, "main", "vs_5_0");
    VertexShader shader;
    shader.loadFromMemory(blob.data(), blob.size() * 4);
    namespace F = Platform::Gpu::Format;
    struct Expected {
        const char* name;
        uint32_t index;
        uint32_t format;
    };
    // POSITION and NORMAL are declared float4 but stored as three floats, and POSITION1 follows
    // the same rule with its digit split off as the index. COLOR keeps all four components, and
    // the integer inputs keep their signedness.
    const Expected expected[] = {{"POSITION", 0, F::R32G32B32_FLOAT}, {"NORMAL", 0, F::R32G32B32_FLOAT},
                                 {"TEXUV", 0, F::R32G32_FLOAT},       {"COLOR", 0, F::R32G32B32A32_FLOAT},
                                 {"TANGENT", 0, F::R32G32B32_FLOAT},  {"BLENDINDICES", 0, F::R32_UINT},
                                 {"CELL", 0, F::R32G32_SINT},         {"POSITION", 1, F::R32G32B32_FLOAT}};
    const auto& elements = shader.inputLayout->elements();
    // Stops the test on a different count, because the loop runs over elements and uses the same
    // index for expected and sizes.
    ASSERT_EQ(std::size(expected), elements.size());
    uint32_t offset = 0;
    // Bytes of each format above, giving the offsets 0, 12, 24, 32, 48, 60, 64 and 72 without
    // padding. A new input needs its entry at the same place in both tables.
    const uint32_t sizes[] = {12, 12, 8, 16, 12, 4, 8, 12};
    for (size_t i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(expected[i].name, elements[i].semanticName) << i;
        EXPECT_EQ(expected[i].index, elements[i].semanticIndex) << i;
        EXPECT_EQ(expected[i].format, elements[i].format) << expected[i].name;
        EXPECT_EQ(offset, elements[i].offset) << expected[i].name; // appended in order
        offset += sizes[i];
    }
}

} // namespace
