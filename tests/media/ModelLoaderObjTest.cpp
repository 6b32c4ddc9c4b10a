// OBJ models with MTL materials: what a file becomes, damaged files refused
// with their errors, and a loaded model drawn on the software device.
#include "media/GpuServices.h"

#include "media/ModelBuffer.h"
#include "media/ModelLoaderObj.h"
#include "media/VertexList.h"
#include "shader/ShaderList.h"
#include "system/Log.h"
#include "system/Strings.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <random>

using namespace Media;

namespace {

// Expected texture paths are built with this same conversion, so they can be compared directly
// with the paths the loader stores.
std::wstring wide(const std::filesystem::path& path)
{
    return System::fromUtf8(path.string());
}

// Gives each test its own folder and gathers the warnings logged while it runs. load() and
// failure() both write model.obj, so a second call replaces the first model's file. Material and
// texture files must be written before them, since the loader looks for these while it reads the
// model.
class ObjFiles : public ::testing::Test {
protected:
    ::Test::TempDir dir{"plomer2-obj"};
    std::vector<std::string> warnings;

    void SetUp() override
    {
        // The sink keeps entries of type WARN, written as place and text, and drops the others. It
        // holds a pointer to this fixture.
        System::Log::setSink([this](const System::Log::Type& type, const char* place, const char* text) {
            if (std::string(type.name) == "WARN")
                warnings.push_back(std::string(place) + ": " + text);
        });
    }
    // The sink refers to the fixture, so it must be taken out before the fixture is destroyed.
    void TearDown() override { System::Log::setSink(nullptr); }

    std::wstring write(const std::string& name, const std::string& text)
    {
        ::Test::writeFile(dir / name, text);
        return wide(dir / name);
    }

    // Writes the text and reads it with a new loader. An exception from the loader passes through
    // and fails the test.
    std::shared_ptr<ModelBuffer> load(const std::string& obj, bool mirror = false)
    {
        ModelLoaderObj loader;
        return loader.loadFromFile(write("model.obj", obj), mirror);
    }

    // The loader's error text for a model, or "" when it loads.
    std::string failure(const std::string& obj)
    {
        std::wstring path = write("model.obj", obj);
        try {
            ModelLoaderObj loader;
            loader.loadFromFile(path, false);
        } catch (const std::exception& e) {
            // The same file is read once more through ModelBuffer, which must turn the loader's
            // exception into a null result. Each damaged file in these tests is thus checked on
            // both ways in.
            EXPECT_EQ(nullptr, ModelBuffer::loadFromFile(path, false)) << obj;
            return e.what();
        }
        return "";
    }
};

// Four corners of a unit square, counter-clockwise with y up, their texture corners in the same
// order and one normal. Tests append faces to it; OBJ indices count from 1, so vertices 1 to 4,
// texture corners 1 to 4 and normal 1 are valid.
const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                           "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n";

// Puts a vertex into an array so that one comparison covers all eight fields. A zero whose sign
// was inverted still compares equal to zero.
std::array<float, 8> fields(const ModelVertex& v)
{
    return {v.x, v.y, v.z, v.u, v.v, v.normalX, v.normalY, v.normalZ};
}

TEST_F(ObjFiles, FacesBecomeTrianglesWithTheirCornersData)
{
    // The text mixes both line endings, a tab before a keyword, a plus sign and an exponent, all
    // of which must be read.
    auto model = load("# a comment\r\n"
                      "v 1 2 3\r\nv 4 5 6\r\nv 7 8 9.5\r\nv -1 -2e1 +3\r\nv 0 0 0\r\n"
                      "vt 0.25 0.75\r\nvt 0.5 0.5\r\nvn 0 1 0\r\nvn 1 0 0\r\n"
                      "\t f 1/1/1 2/2/2 3/1/1 4/2/2\r\n"
                      "f 1/1/1 2/2/1 3/2/1 4/2/1 5/1/2\n"
                      "f 1/1/1 2/2/1\n"    // too few corners: nothing
                      "vp 1 2 3\nxyz\n");  // unknown keywords are skipped
    ASSERT_EQ(1u, model->entries.size());
    const auto& v = model->entries[0].vertices;
    // A face with n corners gives n - 2 triangles: the four-cornered one gives 6 vertices, the
    // five-cornered one 9 and the two-cornered one none.
    ASSERT_EQ(15u, v.size());
    // y is inverted, and so is the normal's y.
    EXPECT_EQ((std::array<float, 8>{1, -2, 3, 0.25f, 0.75f, 0, -1, 0}), fields(v[0]));
    EXPECT_EQ((std::array<float, 8>{4, -5, 6, 0.5f, 0.5f, 1, 0, 0}), fields(v[1]));
    // This is the last corner of the second triangle, the file's fourth vertex: its y of -2e1 is
    // -20 and becomes 20 when inverted.
    EXPECT_EQ((std::array<float, 8>{-1, 20, 3, 0.5f, 0.5f, 1, 0, 0}), fields(v[5]));
    // Four corners: (1, 2, 3) and (1, 3, 4); five: a fan around corner 1.
    const float firstX[15] = {1, 4, 7, 1, 7, -1, 1, 4, 7, 1, 7, -1, 1, -1, 0};
    // The five vertices differ in x, so x alone tells which corner stands at each place.
    for (size_t i = 0; i < 15; ++i)
        EXPECT_EQ(firstX[i], v[i].x) << i;
    const auto& entry = model->entries[0];
    // A model without materials is drawn in an opaque mid grey.
    EXPECT_EQ((std::array<float, 4>{0.5f, 0.5f, 0.5f, 1}),
              (std::array<float, 4>{entry.red, entry.green, entry.blue, entry.alpha}));
    // The scale of 100 belongs to the entry and not to its vertices, which keep the file's units
    // apart from the inverted y.
    EXPECT_EQ((std::array<float, 3>{100, 100, 100}), (std::array<float, 3>{entry.scaleX, entry.scaleY, entry.scaleZ}));
    EXPECT_TRUE(entry.texturePath.empty());
}

TEST_F(ObjFiles, MirrorReversesTheCornersAndTheDepth)
{
    auto model = load("v 1 2 3\nv 4 5 6\nv 7 8 9\nvt 0.25 0.75\nvn 0.5 0.5 0.5\nf 1/1/1 2/1/1 3//1\n", true);
    const auto& v = model->entries[0].vertices;
    ASSERT_EQ(3u, v.size());
    // Mirroring negates z as well as y and takes the corners from last to first. The texture's v
    // becomes 1 - v, so the missing texture part, which reads 0, 0, ends up as 0, 1.
    EXPECT_EQ((std::array<float, 8>{7, -8, -9, 0, 1, 0.5f, -0.5f, -0.5f}), fields(v[0]));
    // Here the given v of 0.75 becomes 0.25, while u stays as it is.
    EXPECT_EQ((std::array<float, 8>{4, -5, -6, 0.25f, 0.25f, 0.5f, -0.5f, -0.5f}), fields(v[1]));
    EXPECT_EQ((std::array<float, 3>{1, -2, -3}), (std::array<float, 3>{v[2].x, v[2].y, v[2].z}));
}

TEST_F(ObjFiles, EmptyTexturePartsReadTheOrigin)
{
    // An index of 0 counts as an empty part for textures only; for a vertex or a normal it is an
    // error.
    auto model = load(square + "f 1//1 2//1 3//1\nf 1/0/1 2/0/1 3/0/1\n");
    for (const auto& v : model->entries[0].vertices) {
        EXPECT_EQ(0.0f, v.u);
        EXPECT_EQ(0.0f, v.v);
    }
}

TEST_F(ObjFiles, GroupsFollowTheGroupAndMaterialLines)
{
    write("m.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n");
    auto model = load("mtllib m.mtl\n" + square +
                      "g first\nusemtl red\nf 1/1/1 2/2/1 3/3/1\n"  // usemtl names the group just started
                      "g second\nf 1/1/1 3/3/1 4/4/1\n"             // the material in use goes on
                      "usemtl blue\nusemtl red\nf 1//1 2//1 3//1\n" // two in a row: one group
                      "g\nf 1//1 2//1 3//1\n");                    // "g" without a name starts nothing
    // The first usemtl keeps the group that "g first" began, as that has no faces yet. "g second"
    // begins another and carries red on. "usemtl blue" begins the third, and "usemtl red" merely
    // changes the material of it.
    ASSERT_EQ(3u, model->entries.size());
    EXPECT_EQ(1.0f, model->entries[0].red);
    EXPECT_EQ(1.0f, model->entries[1].red);
    EXPECT_EQ(1.0f, model->entries[2].red);
    // Two triangles: the bare "g" left the group open, so the last face joined it.
    EXPECT_EQ(6u, model->entries[2].vertices.size());

    model = load("mtllib m.mtl\n" + square + "f 1//1 2//1 3//1\nusemtl blue\nf 1//1 2//1 3//1\ng a\ng b\n");
    // The faces before any material form the first group and "usemtl blue" begins the second. "g
    // a" begins a third, and "g b" takes that one over because it is still empty.
    ASSERT_EQ(3u, model->entries.size()); // the last group has no faces
    // No material was in use yet, so the default grey shows.
    EXPECT_EQ(0.5f, model->entries[0].blue);
    EXPECT_EQ(1.0f, model->entries[1].blue);
    EXPECT_TRUE(model->entries[2].vertices.empty());
}

TEST_F(ObjFiles, MaterialsGiveColourOpacityAndTexture)
{
    ::Test::writeFile(dir / "my texture.bmp", "BM");
    // Tr states transparency and d states opacity, so the same number means opposite things in the
    // two lines.
    write("m.mtl", "# materials\n"
                   "newmtl glass\nKa 1 1 1\nTr 0.25\n"
                   "newmtl half\nTr 0.25\nd 0.5\nillum 2\n"
                   "newmtl pic\nKd 0.1 0.2 0.3\nmap_Kd -s 1 2 3 -o 0.5 my texture.bmp\n"
                   "newmtl glass\nKd 0 1 0\n" // a known name keeps its values
                   "newmtl lost\nmap_Kd missing.png\n"
                   "newmtl odd\nmap_Kd m.mtl\n");
    auto model = load("mtllib m.mtl\n" + square +
                      "usemtl glass\nf 1//1 2//1 3//1\nusemtl half\nf 1//1 2//1 3//1\n"
                      "usemtl pic\nf 1//1 2//1 3//1\nusemtl lost\nf 1//1 2//1 3//1\n"
                      "usemtl odd\nf 1//1 2//1 3//1\n");
    ASSERT_EQ(5u, model->entries.size());
    // The transparency of 0.25 leaves an opacity of 0.75. It survives the second "newmtl glass",
    // whose Kd is added to the material already there.
    EXPECT_FLOAT_EQ(0.75f, model->entries[0].alpha);
    EXPECT_EQ(1.0f, model->entries[0].green);
    // Both Tr and d are given, and the later d decides.
    EXPECT_FLOAT_EQ(0.5f, model->entries[1].alpha);
    const auto& pic = model->entries[2];
    EXPECT_EQ((std::array<float, 3>{0.1f, 0.2f, 0.3f}), (std::array<float, 3>{pic.red, pic.green, pic.blue}));
    // The options are skipped with their numbers, three after -s and one after -o. The rest of the
    // line is the file name, space included.
    EXPECT_EQ(wide(dir / "my texture.bmp"), pic.texturePath);
    // A missing file and a file no video reader takes are warned about and
    // leave the entry in its colour.
    EXPECT_TRUE(model->entries[3].texturePath.empty());
    EXPECT_TRUE(model->entries[4].texturePath.empty());
    // One warning each for the missing file and for m.mtl, which exists but is not a picture.
    // Neither stops the model from loading.
    ASSERT_EQ(2u, warnings.size());
    EXPECT_EQ("Media::ModelLoaderObj::loadFromFile: map file not available : " + (dir / "missing.png").string(),
              warnings[0]);
}

TEST_F(ObjFiles, DamagedFilesFailWithTheirError)
{
    write("m.mtl", "newmtl red\nKd 1 0 0\n");
    struct Case {
        std::string obj;
        std::string error; // "" for a failure without a message of its own
    };
    const std::string tri = "f 1//1 2//1 3//1\n";
    // The square has 4 vertices, 4 texture corners and 1 normal, so 5//1 and 1//2 each go one past
    // the end. Negative indices are refused and not counted back from the end, down to the
    // smallest 32-bit number, where subtracting 1 would overflow. Numbers that do not fit their
    // type fail as well, such as 1e39 for a float, and so do nan and inf.
    const Case cases[] = {
        {square + "f 1//1 2//1 5//1\n", "invalid vertex index"},
        {square + "f 1//1 2//1 0//1\n", "invalid vertex index"},
        {square + "f 1//1 2//1 -1//1\n", "invalid vertex index"},
        {square + "f 1//1 2//1 -2147483648//1\n", "invalid vertex index"},
        {square + "f 1/5/1 2//1 3//1\n", "invalid texture index"},
        {square + "f 1/-3/1 2//1 3//1\n", "invalid texture index"},
        {square + "f 1//2 2//1 3//1\n", "invalid normal index"},
        {square + "f 1//0 2//1 3//1\n", "invalid normal index"},
        {"v 0 0 0\n", "no model object"},
        {"", "no model object"},
        {"mtllib absent.mtl\n" + square + tri, "mtllib file read failed"},
        {"mtllib m.mtl\n" + square + "usemtl blue\n" + tri, ""},
        {square + "f 1 2 3\n", ""},
        {square + "f 1/1 2/2 3/3\n", ""},
        {square + "f a//1 2//1 3//1\n", ""},
        {square + "f 99999999999//1 2//1 3//1\n", ""},
        {"v 1 x 3\n" + tri, ""},
        {"v 1 1e39 3\n" + tri, ""},
        {"v nan 0 0\n" + tri, ""},
        {"v inf 0 0\n" + tri, ""},
    };
    for (const Case& c : cases) {
        std::string text = failure(c.obj);
        // An empty text would mean that the model loaded. Cases without an expected message need
        // no more than this.
        ASSERT_FALSE(text.empty()) << c.obj;
        if (!c.error.empty()) {
            EXPECT_NE(std::string::npos, text.find(c.error)) << c.obj << " -> " << text;
            EXPECT_NE(std::string::npos, text.find("Media::ModelLoaderObj::")) << text;
        }
    }
    // The index of a bad corner is its note.
    EXPECT_NE(std::string::npos, failure(square + "f 1//1 2//1 7//1\n").find("6"));

    // The place is the name of the parsing method that must appear in the error, which tells apart
    // failures with the same message.
    struct MaterialCase {
        std::string mtl;
        std::string error;
        std::string place;
    };
    const MaterialCase materials[] = {
        {"newmtl a\nKd 1 0\n", "invalid Kd params", "parseMaterialK"},
        {"newmtl\n", "invalid newmtl params", "parseMaterialNew"},
        {"Kd 1 0 0\nnewmtl a\n", "invalid material", "getCurrentMaterial"},
        {"d 0.5\n", "invalid material", "getCurrentMaterial"},
        {"newmtl a\nmap_Kd -bm 0.5 bump.png\n", "invalid map option", "parseMaterialMapOption"},
        {"newmtl a\nd half\n", "", ""},
    };
    for (const MaterialCase& c : materials) {
        write("bad.mtl", c.mtl);
        // The model itself is valid, so the failure can only come from its material file.
        std::string text = failure("mtllib bad.mtl\n" + square + tri);
        ASSERT_FALSE(text.empty()) << c.mtl;
        // Searching for an empty string finds it at position 0, so the case without message and
        // place passes here.
        EXPECT_NE(std::string::npos, text.find(c.error)) << c.mtl << " -> " << text;
        EXPECT_NE(std::string::npos, text.find(c.place)) << text;
    }
    EXPECT_NE(std::string::npos, failure("").find("no model object"));
    // failure() would write the model file first, so a missing file needs a loader of its own.
    ModelLoaderObj loader;
    try {
        loader.loadFromFile(wide(dir / "absent.obj"), false);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("obj file read failed"));
    }
}

TEST_F(ObjFiles, ArbitraryBytesNeverCrashTheReader)
{
    // The option -s has a single number and no file name follows, so rounds whose mtllib line
    // survives also read an incomplete map line.
    write("m.mtl", "newmtl red\nKd 1 0 0\nmap_Kd -s 1\n");
    const std::string valid = "mtllib m.mtl\n" + square + "usemtl red\nf 1/1/1 2/2/1 3/3/1 4/4/1\n";
    // The fixed seed gives the same damaged files on each run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::string text = valid;
        // Cut, overwrite and insert bytes, then read.
        text.resize(random() % (text.size() + 1));
        for (int k = 0; k < 4 && !text.empty(); ++k)
            text[random() % text.size()] = char(random() % 256);
        // The literal has eight characters and its closing zero is the ninth, so index 8 inserts a
        // zero byte.
        text.insert(random() % (text.size() + 1), std::string(1, "/ -\t\r\n9f"[random() % 9]));
        // ModelBuffer gives null for a file it cannot read, and either outcome is accepted. Even
        // rounds read mirrored, odd rounds do not.
        auto model = ModelBuffer::loadFromFile(write("model" + std::to_string(round) + ".obj", text), round % 2 == 0);
        if (model) {
            // Whatever the damage, a model that loads consists of whole triangles.
            for (const auto& entry : model->entries)
                EXPECT_EQ(0u, entry.vertices.size() % 3);
        }
    }
}

TEST(ObjFileNames, OnlyObjFilesAreModels)
{
    // The ending decides, in either case of letters. A longer ending or a folder named like a
    // model does not count.
    EXPECT_TRUE(ModelLoaderObj::isObjFile(L"/a/b.obj"));
    EXPECT_TRUE(ModelLoaderObj::isObjFile(L"C:\\models\\B.OBJ"));
    EXPECT_FALSE(ModelLoaderObj::isObjFile(L"/a/b.obj2"));
    EXPECT_FALSE(ModelLoaderObj::isObjFile(L"/a.obj/b"));
    // Another ending and a missing OBJ file both give null, without an exception.
    EXPECT_EQ(nullptr, ModelBuffer::loadFromFile(L"/nowhere/model.mqo", false));
    EXPECT_EQ(nullptr, ModelBuffer::loadFromFile(L"/nowhere/model.obj", false));
}

// ------------------------------------------------------------ drawing

constexpr int Size = 16;

// The object's output as the output effect would do it: the list with its
// shader pair, projected at the context's scale (one unit a pixel at 1,
// centred, y down) and drawn with the context's alpha and sampler.
class DrawingContext : public ModelDrawContext {
public:
    // The state of the context at one outputVideo() call. It is copied because the model puts the
    // context's fields back after drawing.
    struct Call {
        float scale[3];
        float alpha;
        bool textured;
        bool loopSampler;
    };

    // The target is held by reference and must outlive the context.
    explicit DrawingContext(ResourceBuffer& target) : target_(target) {}

    // Notes each path before looking it up, so requests that fail are recorded too. Null tells the
    // model that the image cannot be had, and it then draws the entry in its colour.
    std::shared_ptr<ResourceBuffer> getImageResource(const std::wstring& path) override
    {
        asked.push_back(path);
        auto found = images.find(path);
        return found == images.end() ? nullptr : found->second;
    }

    // Called back by the model for an entry, with vertexList, scale, alpha and sampler already set
    // on the context. A null image means a coloured list without a texture.
    void outputVideo(ResourceBuffer* image) override
    {
        auto& services = GpuTest::GpuServices::get();
        Direct3DService& d3d = *Direct3DService::Get();
        Shader::ShaderList& list = *services.shaders;
        // The sampler is compared by identity with the one the shared list holds at index 2.
        calls.push_back({{scaleX, scaleY, scaleZ}, alpha, image != nullptr,
                         sampler == (*services.samplers)[2].createResource()});
        float data[40] = {};
        // Clip space is 2 wide and the target 16 pixels, so one unit becomes 0.125, one pixel. The
        // file's x of -7 gives -0.875, the left edge of pixel column 1.
        data[0] = scaleX * 2.0f / Size;
        // The loader has already inverted y and clip space points up, so the sign is turned again:
        // a file y of 7 becomes -7 and then 0.875, near the top.
        data[5] = -scaleY * 2.0f / Size;
        data[11] = 0.5f;
        data[15] = 1.0f;
        // The alpha follows directly after the 16 floats of the matrix.
        data[16] = alpha;
        d3d.context->updateSubresource(list.objectConstantBuffer, data);
        using Platform::Gpu::ShaderStage;
        for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Pixel})
            d3d.context->setConstantBuffer(stage, 0, list.objectConstantBuffer);
        d3d.context->rsSetState((*services.rasterizers)[0].createResource());
        d3d.context->omSetBlendState((*services.blends)[4].createResource(), nullptr, 0xffffffff);
        d3d.context->setSampler(ShaderStage::Pixel, 0, sampler);
        d3d.setRenderTargetResource(target_);
        if (image) {
            // The view must exist before it can be bound as a shader input.
            image->createShaderResourceView();
            d3d.context->setShaderResource(ShaderStage::Pixel, 0, image->shaderResourceView);
        }
        vertexList->bindShader();
        vertexList->draw();
        // Image and target are unbound again, so the next call does not inherit this texture and
        // the target is no longer an output when it is read.
        d3d.context->setShaderResource(ShaderStage::Pixel, 0, nullptr);
        d3d.context->omSetRenderTargets(0, nullptr);
    }

    std::map<std::wstring, std::shared_ptr<ResourceBuffer>> images;
    std::vector<std::wstring> asked;
    std::vector<Call> calls;

private:
    ResourceBuffer& target_;
};

TEST_F(ObjFiles, AModelWithMaterialsDrawsEachGroup)
{
    // The services must exist before Direct3DService::Get() is used. They are shared by the whole
    // process, so state bound by earlier tests is cleared next.
    GpuTest::GpuServices::get();
    Direct3DService::Get()->clearBoundState();
    ::Test::writeFile(dir / "tex.png", "png");
    ::Test::writeFile(dir / "gone.bmp", "bmp");
    write("scene.mtl", "newmtl pic\nmap_Kd tex.png\n"
                       "newmtl red\nKd 1 0 0\nd 0.5\n"
                       "newmtl unreadable\nKd 0 1 0\nmap_Kd gone.bmp\n");
    // In pixels (x + 8, -y + 8): a textured 8 x 8 square at (1, 1), a red
    // triangle at the bottom right and a green one at the top right whose
    // image cannot be had.
    auto model = load("mtllib scene.mtl\n"
                      "v -7 7 0\nv 1 7 0\nv 1 -1 0\nv -7 -1 0\n"
                      "v 2 -2 0\nv 7 -2 0\nv 2 -7 0\n"
                      "v 2 7 0\nv 7 7 0\nv 2 2 0\n"
                      "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 -1\n"
                      "usemtl pic\nf 1/1/1 2/2/1 3/3/1 4/4/1\n"
                      "usemtl red\nf 5//1 6//1 7//1\n"
                      "usemtl unreadable\nf 8//1 9//1 10//1\n"
                      "g empty\n");
    // The group "empty" has no faces but still counts as an entry.
    ASSERT_EQ(4u, model->entries.size());

    auto target = ResourceBuffer::createWithFormat(Size, Size, 10);
    const float clear[4] = {0, 0, 0, 0};
    target->clear(clear);
    std::vector<float> texels;
    // Red grows from left to right in thirds, green from top to bottom, and blue falls as red
    // grows. Texel (1, 2) is thus 1/3, 2/3, 2/3, so exchanged axes or channels would show.
    for (int i = 0; i < 16; ++i)
        texels.insert(texels.end(), {(i % 4) / 3.0f, (i / 4) / 3.0f, 1.0f - (i % 4) / 3.0f, 1.0f});
    DrawingContext context(*target);
    context.images[wide(dir / "tex.png")] = GpuTest::image(4, 4, texels);
    // Multiplied by the entry's scale of 100 this gives 1, one unit a pixel.
    context.scaleX = context.scaleY = context.scaleZ = 0.01f;
    context.alpha = 0.8f;
    model->draw(context);

    // Each texture is asked for once, in the order of the entries; the red entry has none and asks
    // for nothing. The files hold no real pictures, as the image comes from the context's map.
    EXPECT_EQ((std::vector<std::wstring>{wide(dir / "tex.png"), wide(dir / "gone.bmp")}), context.asked);
    ASSERT_EQ(3u, context.calls.size()); // the empty group draws nothing
    for (const auto& call : context.calls) {
        EXPECT_FLOAT_EQ(1.0f, call.scale[0]);
        EXPECT_FLOAT_EQ(1.0f, call.scale[2]);
        EXPECT_TRUE(call.loopSampler);
    }
    EXPECT_TRUE(context.calls[0].textured);
    EXPECT_FLOAT_EQ(0.8f, context.calls[0].alpha);
    // The context's 0.8 times the material's opacity of 0.5.
    EXPECT_FLOAT_EQ(0.4f, context.calls[1].alpha);
    EXPECT_FALSE(context.calls[2].textured);
    // The context is given back as it came.
    EXPECT_EQ(nullptr, context.vertexList);
    // The model sets these fields for each entry, so it must restore them for whoever uses the
    // context next.
    EXPECT_EQ(nullptr, context.sampler);
    EXPECT_EQ(0.01f, context.scaleX);
    EXPECT_EQ(0.8f, context.alpha);

    // CPU reference: the square samples the texture bilinearly with
    // wrapping; the triangles are flat colours times the alpha.
    auto texel = [&](int x, int y) {
        // The remainder of a negative number is negative in C++, so 4 is added before the second
        // one: -1 becomes 3, the texel at the far edge.
        x = (x % 4 + 4) % 4;
        y = (y % 4 + 4) % 4;
        return &texels[(y * 4 + x) * 4];
    };
    auto sample = [&](float u, float v) {
        // Texel centres lie at halves. For the first pixel u is 0.0625, so tx is -0.25: x0 is -1,
        // which wraps to 3, and fx is 0.75. Rounding towards zero would give 0 for x0, hence
        // floor().
        float tx = u * 4 - 0.5f, ty = v * 4 - 0.5f;
        int x0 = int(std::floor(tx)), y0 = int(std::floor(ty));
        float fx = tx - x0, fy = ty - y0;
        std::array<float, 4> out{};
        for (int c = 0; c < 4; ++c)
            out[c] = (texel(x0, y0)[c] * (1 - fx) + texel(x0 + 1, y0)[c] * fx) * (1 - fy) +
                     (texel(x0, y0 + 1)[c] * (1 - fx) + texel(x0 + 1, y0 + 1)[c] * fx) * fy;
        return out;
    };
    auto got = GpuTest::pixels(*target);
    auto at = [&](int x, int y) { return &got[(y * Size + x) * 4]; };
    // Bilinear weights have 8 bits on the device.
    const float tolerance = 6e-3f;
    // The square runs from -7 to 1 in x, which is pixels 1 to 8, and covers the same rows.
    for (int y = 1; y < 9; ++y)
        for (int x = 1; x < 9; ++x) {
            // Taken at the pixel's centre and relative to the square's corner at (1, 1), over its
            // 8 pixels.
            auto expected = sample((x + 0.5f - 1) / 8, (y + 0.5f - 1) / 8);
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(expected[c] * 0.8f, at(x, y)[c], tolerance) << x << "," << y << " channel " << c;
        }
    // Red at the material's half opacity, counted once, times the
    // context's 0.8.
    EXPECT_NEAR(0.4f, at(11, 11)[0], 2e-3f);
    // Green stays at 0, so neither the default grey nor a neighbouring entry has leaked in.
    EXPECT_NEAR(0.0f, at(11, 11)[1], 2e-3f);
    EXPECT_NEAR(0.4f, at(11, 11)[3], 2e-3f);
    // The texture that cannot be had leaves its entry green.
    EXPECT_NEAR(0.8f, at(11, 2)[1], 2e-3f);
    EXPECT_NEAR(0.8f, at(11, 2)[3], 2e-3f);
    // Outside every face nothing is drawn.
    EXPECT_EQ(0.0f, at(0, 0)[3]);
    // Column 15 is right of both triangles, and row 8 lies between the green one above and the red
    // one below.
    EXPECT_EQ(0.0f, at(15, 8)[3]);
}

TEST_F(ObjFiles, EntriesBecomeTheListsOfTheirKind)
{
    ModelBuffer::Entry entry;
    // The fields follow the order position, texture coordinates, normal; both lists put the normal
    // directly after the position.
    entry.vertices = {{1, 2, 3, 0.25f, 0.5f, 0, 0, 1}, {4, 5, 6, 1, 1, 0, 1, 0}, {7, 8, 9, 0, 0, 1, 0, 0}};
    entry.red = 0.1f;
    entry.alpha = 0.3f;
    // The flag chooses the textured list, and the cast gives null if the other kind comes back.
    auto uv = std::dynamic_pointer_cast<VertexListTrianglePosUvNorm>(ModelBuffer::createVertexList(entry, true));
    ASSERT_TRUE(uv);
    const auto& a = uv->vertices[0];
    EXPECT_EQ((std::array<float, 9>{1, 2, 3, 0, 0, 1, 0.25f, 0.5f, 1}),
              (std::array<float, 9>{a.x, a.y, a.z, a.normalX, a.normalY, a.normalZ, a.u, a.v, a.alpha}));
    EXPECT_EQ(0u, a.word);
    auto coloured =
        std::dynamic_pointer_cast<VertexListTrianglePosColorNorm>(ModelBuffer::createVertexList(entry, false));
    ASSERT_TRUE(coloured);
    const auto& b = coloured->vertices[1];
    // Red was set to 0.1 and green keeps the entry's default of 0.5.
    EXPECT_EQ((std::array<float, 8>{4, 5, 6, 0, 1, 0, 0.1f, 0.5f}),
              (std::array<float, 8>{b.x, b.y, b.z, b.normalX, b.normalY, b.normalZ, b.red, b.green}));
    // The entry's opacity of 0.3 is left out of the vertices because drawing puts it into the
    // context's alpha. In both places it would count twice.
    EXPECT_EQ(1.0f, b.alpha);
}

} // namespace
