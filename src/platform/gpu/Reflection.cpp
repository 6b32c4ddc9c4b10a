/*
 * Describes a SPIR-V shader in Direct3D's terms: stage, signatures, constant buffers and bound
 * registers, read through SPIRV-Cross. reflectSpirv drives the work and refuses shaders whose
 * resources don't fit the register model. For constant buffers it has Walker lay the block out
 * again by Direct3D's packing rules and note where each vector lies in both layouts. If the two
 * differ, those notes become the buffer's repack list, which repackConstants later uses to turn
 * the program's bytes into what the shader expects. fullScreenInputs works on the finished
 * description alone.
 */
#include "platform/gpu/Reflection.h"

#include "platform/gpu/Spirv.h"

#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

namespace Platform::Gpu {

// The name must match exactly, case included. The pointer leads into the constantBuffers vector,
// so it dies when that vector changes; null means there is no such buffer.
const ConstantBufferInfo* ShaderReflection::findConstantBuffer(const std::string& name) const
{
    for (const auto& buffer : constantBuffers)
        if (buffer.name == name)
            return &buffer;
    return nullptr;
}

// Searches by b register, not by Vulkan binding, since reflectSpirv has already taken the base
// off.
const ConstantBufferInfo* ShaderReflection::constantBufferAt(uint32_t bindPoint) const
{
    for (const auto& buffer : constantBuffers)
        if (buffer.bindPoint == bindPoint)
            return &buffer;
    return nullptr;
}

void repackConstants(const ConstantBufferInfo& info, const void* source, size_t sourceSize, void* target)
{
    auto* out = static_cast<uint8_t*>(target);
    auto* in = static_cast<const uint8_t*>(source);
    std::memset(out, 0, info.spirvSize);
    for (const CopyRange& range : info.repack) {
        // These tests also protect the subtractions below, which are unsigned and would wrap if a
        // range began beyond either end.
        if (range.from >= sourceSize || range.to >= info.spirvSize)
            continue;
        // Cuts the range to what both sides have: 16 bytes from offset 24 of a 32-byte source
        // become 8.
        size_t size = std::min<size_t>({range.size, sourceSize - range.from, info.spirvSize - range.to});
        std::memcpy(out + range.to, in + range.from, size);
    }
}

namespace {

// Splits "TEXCOORD12" into "TEXCOORD" and 12.
void splitSemantic(const std::string& text, std::string& name, uint32_t& index)
{
    // Walks back over the trailing digits. A name without digits, such as "COLOR", gets index 0.
    // The cast matters because isdigit is undefined for negative char values.
    size_t end = text.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(text[end - 1])))
        --end;
    name = text.substr(0, end);
    index = end < text.size() ? uint32_t(std::strtoul(text.c_str() + end, nullptr, 10)) : 0;
}

// Position, which a vertex shader writes, and FragCoord, which a pixel shader reads, share one
// name, as SV_Position serves both ends in Direct3D. Built-ins without a case come out as
// "SV_Unknown" and don't make the reflection fail.
const char* builtinName(SpvBuiltIn builtin, bool input, SpvExecutionModel model)
{
    switch (builtin) {
    case SpvBuiltInPosition:
    case SpvBuiltInFragCoord: return "SV_Position";
    case SpvBuiltInFrontFacing: return "SV_IsFrontFace";
    case SpvBuiltInVertexIndex: return "SV_VertexID";
    case SpvBuiltInInstanceIndex: return "SV_InstanceID";
    case SpvBuiltInSampleId: return "SV_SampleIndex";
    case SpvBuiltInSampleMask: return input ? "SV_Coverage" : "SV_Coverage";
    case SpvBuiltInFragDepth: return "SV_Depth";
    case SpvBuiltInPrimitiveId: return "SV_PrimitiveID";
    case SpvBuiltInGlobalInvocationId: return "SV_DispatchThreadID";
    case SpvBuiltInLocalInvocationId: return "SV_GroupThreadID";
    case SpvBuiltInWorkgroupId: return "SV_GroupID";
    case SpvBuiltInLocalInvocationIndex: return "SV_GroupIndex";
    default: return "SV_Unknown";
    }
}

// Direct3D signatures have no boolean component type, so a value such as SV_IsFrontFace counts as
// an unsigned integer.
ComponentType componentOf(spvc_type type)
{
    switch (spvc_type_get_basetype(type)) {
    case SPVC_BASETYPE_FP32: return ComponentType::Float32;
    case SPVC_BASETYPE_INT32: return ComponentType::SInt32;
    case SPVC_BASETYPE_UINT32:
    case SPVC_BASETYPE_BOOLEAN: return ComponentType::UInt32;
    default: return ComponentType::Unknown;
    }
}

// Walks the members of a constant block, computing Direct3D offsets itself and reading the
// compiled ones from the module. It collects copy ranges from the first layout to the second in
// `ranges`, so a fresh Walker is needed for each buffer.
struct Walker {
    spvc_compiler compiler;
    std::vector<CopyRange> ranges;

    // Rounds up to a multiple of `step`, which must not be 0: 20 with step 16 gives (20 + 15) / 16
    // * 16 = 32.
    static uint32_t alignUp(uint32_t value, uint32_t step) { return (value + step - 1) / step * step; }

    // Multiplies the dimensions, so [2][3] counts as 6 elements. A dimension set by a
    // specialization constant has no literal length and counts as 1.
    uint32_t arrayLength(spvc_type type)
    {
        unsigned dims = spvc_type_get_num_array_dimensions(type);
        uint32_t count = 1;
        for (unsigned d = 0; d < dims; ++d)
            count *= spvc_type_array_dimension_is_literal(type, d) ? uint32_t(spvc_type_get_array_dimension(type, d)) : 1;
        return count;
    }

    // Lays out a struct by the Direct3D rules, recording each vector's move
    // from its Direct3D offset (base + ...) to its compiled offset.
    uint32_t layoutStruct(spvc_type structType, uint32_t d3dBase, uint32_t spirvBase, std::vector<ShaderVariable>* top)
    {
        // Two positions run side by side: `offset` is worked out here by Direct3D's rules, and
        // spirvOffset is read from the member's decoration. Both are relative to the struct; the
        // bases are added when a range is recorded.
        uint32_t offset = 0;
        unsigned members = spvc_type_get_num_member_types(structType);
        for (unsigned i = 0; i < members; ++i) {
            spvc_type_id memberId = spvc_type_get_member_type(structType, i);
            spvc_type member = spvc_compiler_get_type_handle(compiler, memberId);
            unsigned spirvOffset = 0;
            spvc_compiler_type_struct_member_offset(compiler, structType, i, &spirvOffset);
            bool isArray = spvc_type_get_num_array_dimensions(member) > 0;
            bool isStruct = spvc_type_get_basetype(member) == SPVC_BASETYPE_STRUCT;
            unsigned columns = spvc_type_get_columns(member);
            unsigned vecsize = spvc_type_get_vector_size(member);
            bool isMatrix = !isStruct && columns > 1;
            bool rowMajor = spvc_compiler_has_member_decoration(compiler, spvc_type_get_base_type_id(structType), i,
                                                                SpvDecorationRowMajor);

            // Size of one element and of the whole member, in Direct3D terms.
            uint32_t elementSize;
            uint32_t vectors = 1, comps = vecsize;
            if (isStruct) {
                elementSize = layoutStruct(member, 0, 0, nullptr);
            } else if (isMatrix) {
                // `vectors` is how many 16-byte registers the matrix takes and `comps` how many
                // components each one holds. Stored by columns, a matrix of 4 columns with 3
                // components has 4 registers of 3; stored by rows it has 3 registers of 4.
                vectors = rowMajor ? vecsize : columns;
                comps = rowMajor ? columns : vecsize;
                // The last register counts just for what it uses: 4 vectors of 3 components take
                // 16 * 3 + 12 = 60 bytes, not 64.
                elementSize = 16 * (vectors - 1) + comps * 4;
            } else {
                elementSize = vecsize * 4;
            }
            uint32_t count = isArray ? arrayLength(member) : 1;
            // Array elements start on 16-byte boundaries, but the last one isn't padded. float3
            // a[2] takes 16 + 12 = 28 bytes, so a float declared next can still use bytes 28 to
            // 31.
            uint32_t size = isArray ? alignUp(elementSize, 16) * (count - 1) + elementSize : elementSize;

            // Arrays, structs and matrices start a new register. Other members do so only if they
            // would cross a 16-byte boundary: at offset 12 a float stays, as 12 + 4 = 16, while a
            // float2 moves to 16, as 12 + 8 = 20.
            if (isArray || isStruct || isMatrix)
                offset = alignUp(offset, 16);
            else if (offset % 16 + size > 16)
                offset = alignUp(offset, 16);

            // The strides stay 0 for members that aren't arrays or matrices. Those have one
            // element and one vector, so the products below are 0 as well.
            unsigned arrayStride = 0, matrixStride = 0;
            if (isArray)
                spvc_compiler_type_struct_member_array_stride(compiler, structType, i, &arrayStride);
            if (isMatrix)
                spvc_compiler_type_struct_member_matrix_stride(compiler, structType, i, &matrixStride);

            for (uint32_t e = 0; e < count; ++e) {
                // The Direct3D stride is the element size rounded up to whole registers: a 20-byte
                // element gives 16 * ((20 + 15) / 16) = 32, which puts element 2 at 64. The
                // compiled stride comes from the module and may be tighter.
                uint32_t d3dElement = d3dBase + offset + e * 16 * ((elementSize + 15) / 16);
                uint32_t spirvElement = spirvBase + spirvOffset + e * arrayStride;
                if (isStruct) {
                    layoutStruct(member, d3dElement, spirvElement, nullptr);
                } else {
                    // Records one move per vector, because the padding between vectors can differ
                    // in the two layouts.
                    for (uint32_t v = 0; v < vectors; ++v)
                        addRange(d3dElement + v * 16, spirvElement + v * matrixStride, comps * 4);
                }
            }

            // `top` is set just for the outermost struct, so the variable list names the block's
            // direct members and a nested struct appears as one variable.
            if (top) {
                ShaderVariable variable;
                const char* name = spvc_compiler_get_member_name(compiler, spvc_type_get_base_type_id(structType), i);
                variable.name = name ? name : "";
                // Needs no base added, as the outermost struct is laid out from 0. The variable
                // carries both offsets, this one in Direct3D's layout and spirvOffset in the
                // compiled one.
                variable.startOffset = offset;
                variable.size = size;
                variable.spirvOffset = spirvOffset;
                size_t spirvSize = 0;
                spvc_compiler_get_declared_struct_member_size(compiler, structType, i, &spirvSize);
                variable.spirvSize = uint32_t(spirvSize);
                variable.varClass = isStruct ? VariableClass::Struct
                                    : isMatrix ? (rowMajor ? VariableClass::MatrixColumns : VariableClass::MatrixRows)
                                    : vecsize > 1 ? VariableClass::Vector
                                                  : VariableClass::Scalar;
                switch (spvc_type_get_basetype(member)) {
                case SPVC_BASETYPE_FP32: variable.base = VariableBase::Float; break;
                case SPVC_BASETYPE_INT32: variable.base = VariableBase::Int; break;
                case SPVC_BASETYPE_UINT32: variable.base = VariableBase::UInt; break;
                case SPVC_BASETYPE_BOOLEAN: variable.base = VariableBase::Bool; break;
                case SPVC_BASETYPE_STRUCT: variable.base = VariableBase::Struct; break;
                default: variable.base = VariableBase::Other; break;
                }
                // HLSL names rows and columns the other way round from SPIR-V.
                variable.rows = isMatrix ? columns : 1;
                variable.columns = isMatrix ? vecsize : vecsize;
                // 0 marks a member that is no array, which keeps it apart from an array of one
                // element.
                variable.elements = isArray ? count : 0;
                top->push_back(variable);
            }

            offset += size;
            if (isStruct)
                offset = alignUp(offset, 16);
        }
        // The end of the last member, not rounded up when that is a plain value; reflectSpirv does
        // the rounding for the buffer's size.
        return offset;
    }

    // Joins a move to the one before if it continues it on both sides. Two neighbouring float4
    // values, 0 to 0 and 16 to 16, become one range of 32 bytes. With float3 array elements the
    // first ends at 12 and the next starts at 16, so they stay separate.
    void addRange(uint32_t from, uint32_t to, uint32_t size)
    {
        if (!ranges.empty()) {
            CopyRange& last = ranges.back();
            if (last.from + last.size == from && last.to + last.size == to) {
                last.size += size;
                return;
            }
        }
        ranges.push_back({from, to, size});
    }
};

// Frees the SPIRV-Cross context on whichever path reflectSpirv returns by. The parsed module,
// compiler, resource lists and the strings they hand out belong to the context, so whatever
// outlives the call must be copied out first.
struct ContextScope {
    spvc_context context = nullptr;
    ~ContextScope()
    {
        if (context)
            spvc_context_destroy(context);
    }
};

} // namespace

// Tells whether a pixel shader can run with nothing but a position, or with a position and one
// float TEXCOORD of whatever index. Other inputs, system values such as SV_IsFrontFace among them,
// give None. SV_Position itself may be absent: a shader without inputs yields Position.
FullScreenInputs fullScreenInputs(const ShaderReflection& reflection)
{
    const auto startsWith = [](const std::string& text, const char* prefix) {
        // Compares a prefix without regard to case, so "texcoord" and "TEXCOORD" both pass.
        return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
    };
    std::vector<const SignatureParameter*> others;
    for (const auto& input : reflection.inputs) {
        if (startsWith(input.semanticName, "SV_Position")) {
            if (input.componentType != ComponentType::Float32)
                return FullScreenInputs::None;
        } else {
            others.push_back(&input);
        }
    }
    if (others.empty())
        return FullScreenInputs::Position;
    if (others.size() == 1 && startsWith(others[0]->semanticName, "TEXCOORD") &&
        others[0]->componentType == ComponentType::Float32)
        return FullScreenInputs::PositionTexcoord;
    return FullScreenInputs::None;
}

// Appends to the lists in `out`, so it should be handed an empty description. On failure it
// returns false with a message in `error`, and `out` may already be partly filled.
bool reflectSpirv(const uint32_t* words, size_t count, ShaderReflection& out, std::string& error)
{
    ContextScope scope;
    if (spvc_context_create(&scope.context) != SPVC_SUCCESS) {
        // There is no context to ask for a message yet, hence the fixed text. The later failures
        // copy the library's string before `scope` frees it.
        error = "spvc_context_create failed";
        return false;
    }
    spvc_parsed_ir ir = nullptr;
    if (spvc_context_parse_spirv(scope.context, words, count, &ir) != SPVC_SUCCESS) {
        error = spvc_context_get_last_error_string(scope.context);
        return false;
    }
    spvc_compiler compiler = nullptr;
    // No backend is needed, as the module is only inspected and not translated. The compiler takes
    // over the parsed module, so `ir` is not to be used after this.
    if (spvc_context_create_compiler(scope.context, SPVC_BACKEND_NONE, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                     &compiler) != SPVC_SUCCESS) {
        error = spvc_context_get_last_error_string(scope.context);
        return false;
    }
    spvc_resources resources = nullptr;
    if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS) {
        error = spvc_context_get_last_error_string(scope.context);
        return false;
    }

    SpvExecutionModel model = spvc_compiler_get_execution_model(compiler);
    switch (model) {
    case SpvExecutionModelVertex: out.stage = ShaderStage::Vertex; break;
    case SpvExecutionModelFragment: out.stage = ShaderStage::Pixel; break;
    case SpvExecutionModelGLCompute: out.stage = ShaderStage::Compute; break;
    default: error = "unsupported shader stage"; return false;
    }
    if (model == SpvExecutionModelGLCompute) {
        // The three arguments are the group's size in x, y and z.
        for (unsigned i = 0; i < 3; ++i)
            out.threadGroupSize[i] =
                spvc_compiler_get_execution_mode_argument_by_index(compiler, SpvExecutionModeLocalSize, i);
    }

    // Clears the results first, so a query that fails reads as an empty list. The callers below
    // rely on this, as they pass uninitialised variables.
    auto list = [&](spvc_resource_type type, const spvc_reflected_resource** items, size_t* n) {
        *items = nullptr;
        *n = 0;
        spvc_resources_get_resource_list_for_type(resources, type, items, n);
    };

    // Signatures: user variables by location, then the system values.
    for (int direction = 0; direction < 2; ++direction) {
        bool input = direction == 0;
        auto& params = input ? out.inputs : out.outputs;
        const spvc_reflected_resource* items;
        size_t n;
        list(input ? SPVC_RESOURCE_TYPE_STAGE_INPUT : SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &items, &n);
        for (size_t i = 0; i < n; ++i) {
            SignatureParameter p;
            // Prefers the HLSL semantic stored in the module; without one the variable's own name
            // is split in its place.
            const char* semantic = spvc_compiler_get_decoration_string(compiler, items[i].id, SpvDecorationUserSemantic);
            if (semantic && *semantic)
                splitSemantic(semantic, p.semanticName, p.semanticIndex);
            else
                splitSemantic(model == SpvExecutionModelFragment && !input ? "SV_Target" : items[i].name,
                              p.semanticName, p.semanticIndex);
            p.location = spvc_compiler_get_decoration(compiler, items[i].id, SpvDecorationLocation);
            if (p.semanticName == "SV_TARGET") {
                p.semanticName = "SV_Target";
                p.semanticIndex = p.location;
                p.systemValue = true;
            }
            spvc_type type = spvc_compiler_get_type_handle(compiler, items[i].type_id);
            p.componentType = componentOf(type);
            // Sets one bit per component: a float3 gives (1 << 3) - 1 = 7.
            p.mask = uint8_t((1u << spvc_type_get_vector_size(type)) - 1);
            params.push_back(p);
        }
        // Sorted before the system values join, because those have no location of their own and
        // would get mixed in with the user variables.
        std::sort(params.begin(), params.end(),
                  [](const SignatureParameter& a, const SignatureParameter& b) { return a.location < b.location; });

        const spvc_reflected_builtin_resource* builtins = nullptr;
        size_t builtinCount = 0;
        spvc_resources_get_builtin_resource_list_for_type(
            resources, input ? SPVC_BUILTIN_RESOURCE_TYPE_STAGE_INPUT : SPVC_BUILTIN_RESOURCE_TYPE_STAGE_OUTPUT,
            &builtins, &builtinCount);
        std::vector<SignatureParameter> system;
        for (size_t i = 0; i < builtinCount; ++i) {
            SignatureParameter p;
            p.semanticName = builtinName(builtins[i].builtin, input, model);
            p.systemValue = true;
            spvc_type type = spvc_compiler_get_type_handle(compiler, builtins[i].value_type_id);
            p.componentType = componentOf(type);
            p.mask = uint8_t((1u << std::max(1u, spvc_type_get_vector_size(type))) - 1);
            system.push_back(p);
        }
        // SV_Position leads the inputs of a pixel shader in the input
        // signature Direct3D compilers write; other system values follow the
        // user ones.
        for (auto& p : system) {
            // Done for both directions, so the position also leads a vertex shader's outputs. A
            // compute shader's system values are left out of its signature.
            if (p.semanticName == "SV_Position")
                params.insert(params.begin(), p);
            else if (model != SpvExecutionModelGLCompute)
                params.push_back(p);
        }
    }

    // Constant buffers.
    {
        const spvc_reflected_resource* items;
        size_t n;
        list(SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &items, &n);
        for (size_t i = 0; i < n; ++i) {
            ConstantBufferInfo info;
            const char* typeName = spvc_compiler_get_name(compiler, items[i].base_type_id);
            // The block type's name comes first, with the resource's name in reserve when the type
            // has none.
            info.name = typeName && *typeName ? typeName : items[i].name;
            uint32_t binding = spvc_compiler_get_decoration(compiler, items[i].id, SpvDecorationBinding);
            info.bindPoint = binding - Binding::ConstantBufferBase;
            spvc_type type = spvc_compiler_get_type_handle(compiler, items[i].base_type_id);
            size_t spirvSize = 0;
            spvc_compiler_get_declared_struct_size(compiler, type, &spirvSize);
            info.spirvSize = uint32_t(spirvSize);
            Walker walker{compiler, {}};
            uint32_t d3dSize = walker.layoutStruct(type, 0, 0, &info.variables);
            // Rounds up to whole 16-byte registers: a layout that ends at 20 gives a size of 32.
            info.size = (d3dSize + 15) / 16 * 16;
            bool identity = true;
            // Joining ranges keeps the distance between both sides, so testing the start of each
            // is enough. A single range that moves makes the whole list necessary, since
            // repackConstants copies nothing that isn't listed.
            for (const auto& r : walker.ranges)
                identity = identity && r.from == r.to;
            if (!identity)
                info.repack = walker.ranges;
            out.constantBuffers.push_back(info);

            // The buffer is listed a second time as a plain resource, because the descriptor
            // bindings are built from `resources` and not from constantBuffers.
            BoundResource resource;
            resource.name = info.name;
            resource.type = ResourceType::ConstantBuffer;
            resource.bindPoint = info.bindPoint;
            out.resources.push_back(resource);
        }
    }

    struct Kind {
        spvc_resource_type type;
        ResourceType resource;
        uint32_t base;
    };
    const Kind kinds[] = {
        {SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, ResourceType::Texture, Binding::TextureBase},
        {SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS, ResourceType::Sampler, Binding::SamplerBase},
        {SPVC_RESOURCE_TYPE_STORAGE_IMAGE, ResourceType::UnorderedAccess, Binding::UnorderedAccessBase},
    };
    for (const Kind& kind : kinds) {
        const spvc_reflected_resource* items;
        size_t n;
        list(kind.type, &items, &n);
        for (size_t i = 0; i < n; ++i) {
            BoundResource resource;
            resource.name = items[i].name;
            resource.type = kind.resource;
            uint32_t binding = spvc_compiler_get_decoration(compiler, items[i].id, SpvDecorationBinding);
            // Tested before the subtraction, which is unsigned and would turn a binding below the
            // base into a huge register number.
            if (binding < kind.base) {
                error = "resource '" + resource.name + "' is bound outside its register range";
                return false;
            }
            resource.bindPoint = binding - kind.base;
            spvc_type type = spvc_compiler_get_type_handle(compiler, items[i].type_id);
            // An array of resources takes its length from the type. Without a literal length
            // bindCount keeps its default.
            if (spvc_type_get_num_array_dimensions(type) > 0 && spvc_type_array_dimension_is_literal(type, 0))
                resource.bindCount = uint32_t(spvc_type_get_array_dimension(type, 0));
            out.resources.push_back(resource);
        }
    }
    // Storage buffers, combined samplers and the like have no place in the
    // register model (b, t, s and u registers) the layer offers; the one
    // exception is the buffer of a shader's tables of constants, which the
    // layer binds itself (Spirv::Module::moveConstantTables).
    for (spvc_resource_type unsupported : {SPVC_RESOURCE_TYPE_STORAGE_BUFFER, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE,
                                           SPVC_RESOURCE_TYPE_PUSH_CONSTANT}) {
        const spvc_reflected_resource* items;
        size_t n;
        list(unsupported, &items, &n);
        for (size_t i = 0; i < n; ++i) {
            // The binding number alone marks the table buffer; a storage buffer at another binding
            // is refused.
            if (unsupported == SPVC_RESOURCE_TYPE_STORAGE_BUFFER &&
                spvc_compiler_get_decoration(compiler, items[i].id, SpvDecorationBinding) ==
                    Spirv::ConstantTableBinding)
                continue;
            error = std::string("unsupported resource kind: ") + items[i].name;
            return false;
        }
    }
    // Groups the resources by type in the order of the enumeration, then by ascending register, so
    // the result doesn't depend on the order the module declares them in.
    std::stable_sort(out.resources.begin(), out.resources.end(), [](const BoundResource& a, const BoundResource& b) {
        return a.type != b.type ? a.type < b.type : a.bindPoint < b.bindPoint;
    });
    return true;
}

} // namespace Platform::Gpu
