// The `obj` functions that run a script's own shaders: `pixelshader` draws
// one full-screen pass into one named image, `computeshader` dispatches
// over any number of named images. Inputs, a block of float constants, a
// blend and a sampler come from the call; the shaders are compiled from the
// script's shader blocks by the script effect.
#include "effect/script/ScriptEffect.h"
#include "media/ComputeShader.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DService.h"
#include "media/PixelShader.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Types.h"
#include "plugin/LuaFunctions.h"
#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"
#include "plugin/lua/LuaInstance.h"
#include "plugin/lua/ScriptApi.h"
#include "plugin/lua/ScriptArguments.h"
#include "plugin/lua/ScriptBufferNames.h"
#include "plugin/lua/ShaderParts.h"
#include "resource/ResourceService.h"
#include "shader/ShaderResource.h"
#include "shader/StateList.h"
#include "system/Log.h"
#include "system/Singleton.h"

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Plugin {

namespace {

constexpr const char* InvalidShaderName = "invalid shader name";
constexpr const char* InvalidOutput = "invalid shader output parameter";
constexpr const char* InvalidBlend = "invalid shader blend mode";
constexpr const char* InvalidSampler = "invalid shader sampler type";
constexpr const char* InvalidInput = "invalid shader input parameter";
constexpr const char* InvalidGroupCount = "invalid shader thread group count";
// The images one call binds: its outputs (computeshader) take the
// unordered-access slots u0 .., its inputs the resource slots t0 .. of
// the GPU layer's register ranges; a list that resolves to more raises the
// output or input error before anything is drawn.
constexpr size_t MaxOutputs = Platform::Gpu::Binding::UnorderedAccessSlots;
constexpr size_t MaxInputs = Platform::Gpu::Binding::SlotsPerClass;
// The most shader invocations one computeshader call may run: the thread
// groups (x × y × z) times the threads of one group (the shader's
// numthreads), one per pixel of a 4096 × 4096 image. The software device
// runs a dispatch to its end once it is recorded, and no limit can stop it
// then, so the work one call may ask for is bounded here; more ends the
// script with this error, which names what it counts. Since a group holds
// at least one thread, the group count alone is checked first, before the
// shader is looked up.
constexpr uint64_t MaxComputeInvocations = uint64_t{1} << 24;
constexpr const char* TooManyInvocations =
    "too many shader invocations (thread groups times threads per group: at most 16777216 in one call)";
constexpr const char* InvalidConstant = "invalid shader constant";
// Each call runs its pass in parts (see ShaderParts) and waits for them to
// end on the device before it returns, so that the time the pass takes
// counts towards the script's run-time limit: a loop that ends within the
// limit runs to its end, one that does not ends the script with the
// limit's error and leaves the outputs as they were, and a script that
// calls again and again stops at the limit instead of queueing work the
// device would run long after it.
constexpr const char* TooManyConstants = "too many shader constants";
// A device may stop a shader's loops after a number of rounds of its own,
// counted over every loop of one pixel or thread, without a word; a call
// whose loops reach it would give a wrong picture, so it ends the script
// with this error (the limit's rounds filled in) and leaves its outputs as
// they were.
constexpr const char* DeviceLoopLimit =
    "shader loops too long: the device stops a shader's loops after %d rounds (all loops of one pixel or "
    "thread together)";
constexpr const char* RandomName = "random";
constexpr size_t FloatsPerRegister = 4;

struct NamedIndex {
    const char* name;
    size_t index;
};
// Entries of the shared blend-state list.
constexpr NamedIndex BlendNames[] = {{"copy", 4}, {"draw", 0}, {"mask", 8}, {"add", 12}};
// Entries of the shared sampler-state list.
constexpr NamedIndex SamplerNames[] = {{"clip", 0}, {"clamp", 1}, {"loop", 2}, {"mirror", 3}, {"dot", 5}};

template <size_t N>
const NamedIndex* findNamed(const NamedIndex (&table)[N], const char* name)
{
    for (const NamedIndex& entry : table)
        if (std::strcmp(entry.name, name) == 0)
            return &entry;
    return nullptr;
}

LuaInstance& instance()
{
    return LuaInstance::running("Plugin::shader");
}

// --- arguments, read before anything with a destructor exists ---

// Raises the library's argument error for a buffer-name argument that is
// absent or neither nil, a string nor a table, before the caller makes
// anything with a destructor.
void checkNamesArgument(lua_State* L, const LuaModule& lua, int index)
{
    const int type = lua.lua_type(L, index);
    if (type != Lua::typeNil && type != Lua::typeTable)
        lua.luaL_checklstring(L, index, nullptr);
}

// Buffer names: nil gives none, a string one, a table its values (in
// lua_next order). The argument was checked.
void readNames(lua_State* L, const LuaModule& lua, int index, std::vector<std::string>& names)
{
    const int type = lua.lua_type(L, index);
    if (type == Lua::typeNil)
        return;
    if (type != Lua::typeTable) {
        names.emplace_back(lua.lua_tolstring(L, index, nullptr));
        return;
    }
    lua.lua_pushnil(L);
    while (lua.lua_next(L, index) != 0) {
        // Converting the value leaves the walk's key (below it) alone.
        const char* text = lua.lua_type(L, -1) == Lua::typeString || lua.lua_type(L, -1) == Lua::typeNumber
                               ? lua.lua_tolstring(L, -1, nullptr)
                               : nullptr;
        names.emplace_back(text ? text : "");
        lua.lua_settop(L, -2);
    }
}

// The numbers of an optional table argument: none for an absent or nil
// argument; false for another kind or a value that is no number.
bool readNumbers(lua_State* L, const LuaModule& lua, int index, std::vector<float>& values)
{
    if (lua.lua_gettop(L) < index || lua.lua_type(L, index) == Lua::typeNil)
        return true;
    if (lua.lua_type(L, index) != Lua::typeTable)
        return false;
    return readNumberTable(L, lua, index, values);
}

// --- buffers ---

struct ShaderBuffer {
    ScriptBufferHandle handle;
    std::shared_ptr<Media::ResourceBuffer> noise;

    const void* identity() const
    {
        return handle.image ? static_cast<const void*>(handle.image) : static_cast<const void*>(handle.frame);
    }
};

Media::ResourceBuffer* noiseImage()
{
    auto* resources = System::Singleton<Resource::ResourceService>::instance();
    if (!resources)
        return nullptr;
    return resources->permutationNoise.createResource().get();
}

// The images of the names that resolve, in order; it stops at one past
// `most`, which the caller refuses.
std::vector<ShaderBuffer> resolve(LuaInstance& self, const std::vector<std::string>& names, bool allowRandom,
                                  size_t most)
{
    std::vector<ShaderBuffer> buffers;
    for (const std::string& name : names) {
        if (buffers.size() > most)
            break;
        ShaderBuffer buffer;
        if (allowRandom && name == RandomName) {
            buffer.handle.image = noiseImage();
            if (!buffer.handle.image) {
                System::Log::script(self.scriptName().c_str(), "invalid buffer type. name=%s", name.c_str());
                continue;
            }
        } else {
            buffer.handle = openReadBuffer(self, name);
            if (!buffer.handle)
                continue;
        }
        buffers.push_back(std::move(buffer));
    }
    return buffers;
}

// The input views: an input that is also an output is read from a copy
// of it as it was before the pass (kept in `copies`).
std::vector<std::shared_ptr<Platform::Gpu::View>> inputViews(const std::vector<ShaderBuffer>& inputs,
                                                             const std::vector<ShaderBuffer>& outputs,
                                                             std::vector<std::unique_ptr<Media::ResourceBuffer>>& copies)
{
    std::vector<std::shared_ptr<Platform::Gpu::View>> views;
    for (const ShaderBuffer& input : inputs) {
        bool written = false;
        for (const ShaderBuffer& output : outputs)
            written = written || output.identity() == input.identity();
        if (!written) {
            views.push_back(input.handle.shaderView());
            continue;
        }
        copies.push_back(input.handle.frame ? input.handle.frame->createResourceBuffer(true)
                                            : input.handle.image->clone());
        copies.back()->createShaderResourceView();
        views.push_back(copies.back()->shaderResourceView);
    }
    return views;
}

void dropReadbackOf(LuaInstance& self, const std::vector<ShaderBuffer>& outputs)
{
    for (const ShaderBuffer& output : outputs)
        if (self.pixelReadback.image && self.pixelReadback.source == output.identity())
            self.dropPixelReadback();
}

// The constant block padded to whole registers, or null for no values.
std::shared_ptr<Platform::Gpu::Buffer> constantBlock(std::vector<float> values)
{
    if (values.empty())
        return nullptr;
    values.resize((values.size() + FloatsPerRegister - 1) / FloatsPerRegister * FloatsPerRegister, 0.0f);
    std::shared_ptr<Platform::Gpu::Buffer> buffer;
    Media::ConstantBufferCommon::create(buffer, values.data(), static_cast<uint32_t>(values.size() * sizeof(float)));
    return buffer;
}

const Platform::Gpu::DeviceFeatures& deviceFeatures()
{
    return Media::Direct3DService::Get()->device->features();
}

bool constantsFit(size_t count)
{
    const size_t padded = (count + FloatsPerRegister - 1) / FloatsPerRegister * FloatsPerRegister;
    return padded * sizeof(float) <= deviceFeatures().maxConstantBufferBytes;
}

const std::shared_ptr<Platform::Gpu::SamplerState>* samplerState(const std::optional<size_t>& sampler)
{
    if (!sampler)
        return nullptr;
    Shader::SamplerStateList* samplers = Resource::ShaderStateResource().samplerStateList;
    if (!samplers)
        throw std::runtime_error("Plugin::shader: no sampler list installed.");
    return &(*samplers)[*sampler].createResource();
}

// The runner of a call's parts, which looks at the running script's time.
ShaderParts parts(Media::Direct3DService& d3d)
{
    return ShaderParts(*d3d.device, *d3d.context, &LuaInstance::runTimeLeft, d3d.device->loopWeightPerSecond());
}

// --- pixelshader ---

struct PixelCall {
    const char* name = nullptr;
    std::vector<std::string> outputs, inputs;
    std::vector<float> constants;
    std::optional<size_t> blend, sampler;
};

enum class Failure {
    None,
    ShaderName,
    Output,
    Input,
    Blend,
    Sampler,
    ConstantValue,
    Constants,
    GroupCount,
    TooManyInvocations,
    PastLimit,
    DeviceLimit
};

int raise(lua_State* L, const LuaModule& lua, Failure failure)
{
    switch (failure) {
    case Failure::ShaderName: return lua.luaL_error(L, "%s", InvalidShaderName);
    case Failure::Output: return lua.luaL_error(L, "%s", InvalidOutput);
    case Failure::Input: return lua.luaL_error(L, "%s", InvalidInput);
    case Failure::Blend: return lua.luaL_error(L, "%s", InvalidBlend);
    case Failure::Sampler: return lua.luaL_error(L, "%s", InvalidSampler);
    case Failure::ConstantValue: return lua.luaL_error(L, "%s", InvalidConstant);
    case Failure::Constants: return lua.luaL_error(L, "%s", TooManyConstants);
    case Failure::GroupCount: return lua.luaL_error(L, "%s", InvalidGroupCount);
    case Failure::TooManyInvocations: return lua.luaL_error(L, "%s", TooManyInvocations);
    case Failure::PastLimit: return LuaInstance::raiseRunTimeExceeded(L, 2);
    case Failure::DeviceLimit:
        return lua.luaL_error(L, DeviceLoopLimit,
                              static_cast<int>(Media::Direct3DService::Get()->device->loopRoundLimit().value_or(0)));
    case Failure::None: break;
    }
    return 0;
}

Failure failureOf(ShaderParts::End end)
{
    switch (end) {
    case ShaderParts::End::Done: return Failure::None;
    case ShaderParts::End::PastLimit: return Failure::PastLimit;
    case ShaderParts::End::DeviceLimit: return Failure::DeviceLimit;
    }
    return Failure::PastLimit;
}

Failure runPixelShader(const PixelCall& call)
{
    LuaInstance& self = instance();
    Media::PixelShader* shader = self.getEffect().findPixelShader(call.name);
    if (!shader)
        return Failure::ShaderName;
    if (!shader->draw)
        throw std::runtime_error("pixel shader inputs are neither a position nor a position and a texture coordinate");
    const std::vector<ShaderBuffer> outputs = resolve(self, call.outputs, false, 1);
    if (outputs.size() != 1)
        return Failure::Output;
    const std::vector<ShaderBuffer> inputs = resolve(self, call.inputs, true, MaxInputs);
    if (inputs.size() > MaxInputs)
        return Failure::Input;
    dropReadbackOf(self, outputs);
    Media::BlendStatePointer blend;
    if (call.blend) {
        Shader::BlendStateList* blends = Resource::ShaderStateResource().blendStateList;
        if (!blends)
            throw std::runtime_error("Plugin::pixelshader: no blend list installed.");
        blend = (*blends)[*call.blend].createResource();
    }
    Media::Direct3DService* d3d = Media::Direct3DService::Get();
    if (const auto* sampler = samplerState(call.sampler); sampler && d3d->currentSampler0 != sampler->get()) {
        d3d->context->setSampler(Platform::Gpu::ShaderStage::Pixel, 0, *sampler);
        d3d->currentSampler0 = sampler->get();
    }
    const std::shared_ptr<Platform::Gpu::Buffer> constants = constantBlock(call.constants);
    std::vector<std::unique_ptr<Media::ResourceBuffer>> copies;
    const std::vector<std::shared_ptr<Platform::Gpu::View>> views = inputViews(inputs, outputs, copies);
    const ScriptBufferHandle& target = outputs.front().handle;
    const auto count = static_cast<uint32_t>(views.size());
    const ShaderParts::End end =
        parts(*d3d).draw(target.frame ? target.frame->texture : target.image->texture, target.width(),
                         target.height(), [&] {
                             if (target.frame)
                                 shader->drawViewsToRenderBuffer(*target.frame, views.data(), count,
                                                                 constants ? &constants : nullptr, blend);
                             else
                                 shader->drawViews(*target.image, views.data(), count,
                                                   constants ? &constants : nullptr, blend);
                         });
    return failureOf(end);
}

int luaPixelShader(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const char* name = lua.luaL_checklstring(L, 1, nullptr);
    const char* blendName = optionalString(L, lua, 5);
    const char* samplerName = optionalString(L, lua, 6);
    checkNamesArgument(L, lua, 2);
    checkNamesArgument(L, lua, 3);
    Failure failure = Failure::None;
    {
        PixelCall call;
        call.name = name;
        readNames(L, lua, 2, call.outputs);
        readNames(L, lua, 3, call.inputs);
        if (!readNumbers(L, lua, 4, call.constants))
            failure = Failure::ConstantValue;
        else if (!constantsFit(call.constants.size()))
            failure = Failure::Constants;
        else if (blendName && !(call.blend = Shader::BlendStateList::indexOfName(blendName)))
            failure = Failure::Blend;
        else if (samplerName && !(call.sampler = Shader::SamplerStateList::indexOfName(samplerName)))
            failure = Failure::Sampler;
        else
            failure = runPixelShader(call);
    }
    // Raised after every object with a destructor is gone.
    if (failure == Failure::None && LuaInstance::pastRunTimeLimit())
        return LuaInstance::raiseRunTimeExceeded(L, 2);
    return raise(L, lua, failure);
}

// --- computeshader ---

struct ComputeCall {
    const char* name = nullptr;
    std::vector<std::string> outputs, inputs;
    std::vector<float> constants;
    Lua::Integer groups[3] = {1, 1, 1};
    std::optional<size_t> sampler;
};

Failure runComputeShader(const ComputeCall& call)
{
    using Platform::Gpu::ShaderStage;
    LuaInstance& self = instance();
    Media::ComputeShader* shader = self.getEffect().findComputeShader(call.name);
    if (!shader)
        return Failure::ShaderName;
    uint64_t invocations = 1, threadsPerGroup = 1;
    for (int axis = 0; axis < 3; ++axis) {
        const uint64_t threads = shader->shader ? shader->shader->reflection().threadGroupSize[axis] : 1;
        threadsPerGroup *= threads == 0 ? 1 : threads;
        // Each factor is checked against what is left before it is
        // multiplied in, so the product never wraps.
        for (const uint64_t factor : {static_cast<uint64_t>(call.groups[axis]), threads}) {
            if (factor > MaxComputeInvocations / invocations)
                return Failure::TooManyInvocations;
            invocations *= factor == 0 ? 1 : factor;
        }
    }
    const std::vector<ShaderBuffer> outputs = resolve(self, call.outputs, false, MaxOutputs);
    if (outputs.empty() || outputs.size() > MaxOutputs)
        return Failure::Output;
    const std::vector<ShaderBuffer> inputs = resolve(self, call.inputs, true, MaxInputs);
    if (inputs.size() > MaxInputs)
        return Failure::Input;
    dropReadbackOf(self, outputs);
    Media::Direct3DService* d3d = Media::Direct3DService::Get();
    Platform::Gpu::Context& context = *d3d->context;
    if (const auto* sampler = samplerState(call.sampler))
        context.setSampler(ShaderStage::Compute, 0, *sampler);
    const std::shared_ptr<Platform::Gpu::Buffer> constants = constantBlock(call.constants);
    if (constants)
        context.setConstantBuffer(ShaderStage::Compute, 0, constants);
    std::vector<std::unique_ptr<Media::ResourceBuffer>> copies;
    const std::vector<std::shared_ptr<Platform::Gpu::View>> views = inputViews(inputs, outputs, copies);
    for (size_t i = 0; i < outputs.size(); ++i) {
        const ScriptBufferHandle& output = outputs[i].handle;
        if (output.frame) {
            if (!output.frame->unorderedAccessView)
                output.frame->createUnorderedAccessView();
            context.csSetUnorderedAccessView(static_cast<uint32_t>(i), output.frame->unorderedAccessView);
        } else {
            d3d->setComputeUnorderedAccessView(static_cast<uint32_t>(i), *output.image);
        }
    }
    for (size_t i = 0; i < views.size(); ++i)
        context.setShaderResource(ShaderStage::Compute, static_cast<uint32_t>(i), views[i]);
    std::vector<std::shared_ptr<Platform::Gpu::Texture>> written;
    for (const ShaderBuffer& output : outputs)
        written.push_back(output.handle.frame ? output.handle.frame->texture : output.handle.image->texture);
    const uint32_t groups[3] = {static_cast<uint32_t>(call.groups[0]), static_cast<uint32_t>(call.groups[1]),
                                static_cast<uint32_t>(call.groups[2])};
    const ShaderParts::End end = parts(*d3d).dispatch(
        written, groups, threadsPerGroup,
        [&](const uint32_t* first, const uint32_t* count) { shader->dispatchPart(first, count); });
    for (size_t i = 0; i < views.size(); ++i)
        context.setShaderResource(ShaderStage::Compute, static_cast<uint32_t>(i), nullptr);
    for (size_t i = 0; i < outputs.size(); ++i)
        context.csSetUnorderedAccessView(static_cast<uint32_t>(i), nullptr);
    if (constants)
        context.setConstantBuffer(ShaderStage::Compute, 0, nullptr);
    return failureOf(end);
}

int luaComputeShader(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const int count = lua.lua_gettop(L);
    const char* name = lua.luaL_checklstring(L, 1, nullptr);
    Lua::Integer groups[3] = {1, 1, 1};
    for (int axis = 0; axis < 3; ++axis)
        if (count >= 5 + axis && lua.lua_type(L, 5 + axis) != Lua::typeNil)
            groups[axis] = lua.luaL_checkinteger(L, 5 + axis);
    const char* samplerName = optionalString(L, lua, 8);
    checkNamesArgument(L, lua, 2);
    checkNamesArgument(L, lua, 3);
    Failure failure = Failure::None;
    {
        ComputeCall call;
        call.name = name;
        readNames(L, lua, 2, call.outputs);
        readNames(L, lua, 3, call.inputs);
        bool groupsFit = true;
        const Platform::Gpu::DeviceFeatures& features = deviceFeatures();
        for (int axis = 0; axis < 3; ++axis) {
            // Between one group and as many as the device runs in one dispatch.
            groupsFit = groupsFit && groups[axis] >= 1 &&
                        static_cast<uint64_t>(groups[axis]) <= features.maxComputeGroupCount[axis];
            call.groups[axis] = groups[axis];
        }
        if (!groupsFit)
            failure = Failure::GroupCount;
        else if (static_cast<uint64_t>(groups[0]) * static_cast<uint64_t>(groups[1]) * static_cast<uint64_t>(groups[2]) >
                 MaxComputeInvocations)
            failure = Failure::TooManyInvocations;
        else if (!readNumbers(L, lua, 4, call.constants))
            failure = Failure::ConstantValue;
        else if (!constantsFit(call.constants.size()))
            failure = Failure::Constants;
        else if (samplerName && !(call.sampler = Shader::SamplerStateList::indexOfName(samplerName)))
            failure = Failure::Sampler;
        else
            failure = runComputeShader(call);
    }
    if (failure == Failure::None && LuaInstance::pastRunTimeLimit())
        return LuaInstance::raiseRunTimeExceeded(L, 2);
    return raise(L, lua, failure);
}

} // namespace

void ScriptApi::registerShaders(LuaFunctions& functions)
{
    functions.define("pixelshader", luaFunction<luaPixelShader>);
    functions.define("computeshader", luaFunction<luaComputeShader>);
}

} // namespace Plugin
