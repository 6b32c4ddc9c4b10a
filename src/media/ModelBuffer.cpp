#include "media/ModelBuffer.h"

#include "media/ModelLoaderObj.h"
#include "media/ResourceBuffer.h"
#include "media/VertexList.h"
#include "shader/ShaderResource.h"
#include "shader/StateList.h"

#include <exception>

namespace Media {

namespace {

// Sampler 2 ("loop") of the state list, taken on the drawing thread: the
// state list makes its entries on first use without a lock.
std::shared_ptr<Platform::Gpu::SamplerState> loopSampler()
{
    Resource::ShaderStateResource states;
    if (!states.samplerStateList)
        return nullptr;
    return (*states.samplerStateList)[2].createResource();
}

// Gives the context back the values it came with, also when the output
// throws.
class ContextRestore {
public:
    explicit ContextRestore(ModelDrawContext& context)
        : context_(context), scaleX(context.scaleX), scaleY(context.scaleY), scaleZ(context.scaleZ),
          alpha(context.alpha)
    {
    }
    ~ContextRestore()
    {
        context_.vertexList.reset();
        context_.sampler.reset();
        context_.scaleX = scaleX;
        context_.scaleY = scaleY;
        context_.scaleZ = scaleZ;
        context_.alpha = alpha;
    }
    ContextRestore(const ContextRestore&) = delete;
    ContextRestore& operator=(const ContextRestore&) = delete;

private:
    ModelDrawContext& context_;

public:
    const float scaleX, scaleY, scaleZ, alpha;
};

} // namespace

std::shared_ptr<ModelBuffer> ModelBuffer::loadFromFile(const std::wstring& path, bool mirror)
{
    if (!ModelLoaderObj::isObjFile(path))
        return nullptr;
    try {
        ModelLoaderObj loader;
        return loader.loadFromFile(path, mirror);
    } catch (const std::exception&) {
        // The loader's own errors are logged where they are made.
        return nullptr;
    }
}

std::shared_ptr<VertexList> ModelBuffer::createVertexList(const Entry& entry, bool textured)
{
    if (textured) {
        auto list = std::make_shared<VertexListTrianglePosUvNorm>();
        list->vertices.reserve(entry.vertices.size());
        for (const ModelVertex& v : entry.vertices)
            list->vertices.push_back({v.x, v.y, v.z, v.normalX, v.normalY, v.normalZ, v.u, v.v, 1.0f, 0});
        return list;
    }
    // The entry's alpha reaches the drawing through the context's alpha,
    // as for textured entries; in the vertex colour as well it would count
    // twice.
    auto list = std::make_shared<VertexListTrianglePosColorNorm>();
    list->vertices.reserve(entry.vertices.size());
    for (const ModelVertex& v : entry.vertices)
        list->vertices.push_back({v.x, v.y, v.z, v.normalX, v.normalY, v.normalZ, entry.red, entry.green, entry.blue,
                                  1.0f});
    return list;
}

void ModelBuffer::draw(ModelDrawContext& context) const
{
    ContextRestore saved(context);
    for (const Entry& entry : entries) {
        // A group without faces draws nothing and needs no image.
        if (entry.vertices.empty())
            continue;
        std::shared_ptr<ResourceBuffer> texture;
        if (!entry.texturePath.empty())
            texture = context.getImageResource(entry.texturePath);
        // An image that cannot be had draws the entry in its colour, as a
        // missing texture file does, rather than an untextured polygon.
        context.vertexList = createVertexList(entry, texture != nullptr);
        context.sampler = loopSampler();
        context.scaleX = saved.scaleX * entry.scaleX;
        context.scaleY = saved.scaleY * entry.scaleY;
        context.scaleZ = saved.scaleZ * entry.scaleZ;
        context.alpha = saved.alpha * entry.alpha;
        context.outputVideo(texture.get());
    }
}

} // namespace Media
