#include "platform/gpu/SpirvMeasure.h"

// For SpvHasResultAndType.
#define SPV_ENABLE_UTILITY_CODE
#include <spirv/unified1/GLSL.std.450.h>
#include <spirv/unified1/spirv.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace Platform::Gpu::Spirv {

namespace {

// Sums saturate here: a measure past every bound needs no exact figure,
// and calls nested in calls multiply.
constexpr uint64_t Saturated = uint64_t{1} << 62;

uint64_t add(uint64_t a, uint64_t b)
{
    return std::min(Saturated, a + std::min(b, Saturated));
}

uint64_t multiply(uint64_t a, uint64_t b)
{
    if (a == 0 || b == 0)
        return 0;
    return a > Saturated / b ? Saturated : a * b;
}

// What an operation costs a software device against a plain one (an add),
// per value it makes. Inverse trigonometry and matrix determinants and
// inverses are expanded into long polynomial sequences; the other extended
// instructions (fused multiply-add, fract, min, sin, exp ...) into a few
// operations.
constexpr uint64_t PlainWeight = 1;
constexpr uint64_t ExtendedWeight = 2;
constexpr uint64_t ExpandedWeight = 32;

uint64_t extendedWeight(uint32_t instruction)
{
    switch (instruction) {
    case GLSLstd450Asin:
    case GLSLstd450Acos:
    case GLSLstd450Atan:
    case GLSLstd450Asinh:
    case GLSLstd450Acosh:
    case GLSLstd450Atanh:
    case GLSLstd450Atan2:
    case GLSLstd450Determinant:
    case GLSLstd450MatrixInverse:
        return ExpandedWeight;
    default:
        return ExtendedWeight;
    }
}

bool ownMemory(uint32_t storageClass)
{
    return storageClass == SpvStorageClassFunction || storageClass == SpvStorageClassPrivate ||
           storageClass == SpvStorageClassWorkgroup;
}

struct Function {
    uint64_t code = 0;          // its own instructions, weighted
    uint64_t variableBytes = 0; // its own Function variables
    uint64_t storedElements = 0;
    std::vector<uint32_t> calls;
};

struct Type {
    uint64_t bytes = 8;     // images, samplers and the like: a handle
    uint64_t values = 1;    // scalars of a vector or matrix
    uint64_t elements = 1;  // leaf elements of an array or structure
};

struct Pointer {
    uint32_t storageClass = 0;
    uint32_t pointee = 0;
};

// The walk over a module's instructions.
class Measurer {
public:
    explicit Measurer(const std::vector<uint32_t>& words) : words_(words) {}

    Measure run()
    {
        Measure out;
        if (words_.size() < 5 || words_[0] != SpvMagicNumber)
            return out;
        Function* current = nullptr;
        for (size_t at = 5; at < words_.size();) {
            const uint32_t count = words_[at] >> 16;
            const uint32_t opcode = words_[at] & 0xffff;
            if (count == 0 || count > words_.size() - at)
                return out;
            const uint32_t* operands = words_.data() + at + 1;
            const size_t operandCount = count - 1;
            at += count;
            bool hasResult = false;
            bool hasType = false;
            SpvHasResultAndType(SpvOp(opcode), &hasResult, &hasType);
            if (hasResult && hasType && operandCount >= 2)
                valueTypes_[operands[1]] = operands[0];
            if (opcode == SpvOpFunction) {
                if (operandCount < 2)
                    return out;
                current = &functions_[operands[1]];
                continue;
            }
            if (opcode == SpvOpFunctionEnd) {
                current = nullptr;
                continue;
            }
            if (current) {
                inFunction(*current, opcode, operands, operandCount, hasType);
                continue;
            }
            global(opcode, operands, operandCount, out);
        }
        if (current)
            return out;

        // Each entry point's code with its calls inlined; functions no
        // entry point reaches still cost their own.
        std::unordered_set<uint32_t> reached;
        uint64_t deepestBytes = 0;
        for (const uint32_t entry : entryPoints_) {
            const Expanded inlined = expanded(entry, out.recursive);
            out.code = add(out.code, inlined.code);
            out.storedElements = add(out.storedElements, inlined.stored);
            deepestBytes = std::max(deepestBytes, inlined.bytes);
            markReached(entry, reached);
        }
        for (const auto& [id, function] : functions_) {
            if (!reached.count(id)) {
                out.code = add(out.code, function.code);
                out.storedElements = add(out.storedElements, function.storedElements);
            }
        }
        out.privateBytes = add(out.privateBytes, deepestBytes);
        out.readable = true;
        return out;
    }

private:
    struct Expanded {
        uint64_t code = 0;
        uint64_t bytes = 0;
        uint64_t stored = 0;
    };

    void global(uint32_t opcode, const uint32_t* operands, size_t count, Measure& out)
    {
        switch (opcode) {
        case SpvOpEntryPoint:
            if (count >= 2)
                entryPoints_.push_back(operands[1]);
            break;
        case SpvOpExtInstImport:
            if (count >= 1) {
                const std::string name = literal(operands + 1, count - 1);
                if (name == "GLSL.std.450")
                    glslSets_.insert(operands[0]);
                else if (name.rfind("NonSemantic.", 0) == 0)
                    debugSets_.insert(operands[0]);
            }
            break;
        case SpvOpTypeBool:
            if (count >= 1)
                types_[operands[0]] = {4, 1, 1};
            break;
        case SpvOpTypeInt:
        case SpvOpTypeFloat:
            if (count >= 2)
                types_[operands[0]] = {std::max<uint64_t>(1, operands[1] / 8), 1, 1};
            break;
        case SpvOpTypeVector:
        case SpvOpTypeMatrix:
            if (count >= 3) {
                const Type part = typeOf(operands[1]);
                types_[operands[0]] = {multiply(part.bytes, operands[2]), multiply(part.values, operands[2]), 1};
            }
            break;
        case SpvOpTypeArray:
            if (count >= 3) {
                const Type element = typeOf(operands[1]);
                const uint64_t length = constantValue(operands[2]);
                types_[operands[0]] = {multiply(element.bytes, length), 1, multiply(element.elements, length)};
            }
            break;
        case SpvOpTypeStruct: {
            Type whole{0, 1, 0};
            for (size_t i = 1; i < count; ++i) {
                const Type member = typeOf(operands[i]);
                whole.bytes = add(whole.bytes, member.bytes);
                whole.elements = add(whole.elements, member.elements);
            }
            if (count >= 1)
                types_[operands[0]] = whole;
            break;
        }
        case SpvOpTypePointer:
            if (count >= 3)
                pointers_[operands[0]] = {operands[1], operands[2]};
            break;
        case SpvOpConstant:
        case SpvOpSpecConstant:
            // An array's length: the first word is enough for any length
            // a module can declare a type with.
            if (count >= 3)
                constants_[operands[1]] = operands[2];
            break;
        case SpvOpVariable:
            if (count >= 3) {
                const Pointer pointer = pointerOf(operands[0]);
                const Type type = typeOf(pointer.pointee);
                if (operands[2] == SpvStorageClassPrivate)
                    out.privateBytes = add(out.privateBytes, type.bytes);
                else if (operands[2] == SpvStorageClassWorkgroup)
                    out.workgroupBytes = add(out.workgroupBytes, type.bytes);
                // An initial value is written whole at the start.
                if (count >= 4 && ownMemory(operands[2]))
                    out.storedElements = add(out.storedElements, type.elements);
            }
            break;
        default:
            break;
        }
    }

    void inFunction(Function& function, uint32_t opcode, const uint32_t* operands, size_t count, bool hasType)
    {
        // The values an instruction makes: its result's scalars.
        const uint64_t values = hasType && count >= 1 ? typeOf(operands[0]).values : 1;
        uint64_t weight = PlainWeight;
        switch (opcode) {
        case SpvOpLine:
        case SpvOpNoLine:
        case SpvOpNop:
        case SpvOpFunctionParameter:
            return;
        case SpvOpExtInst:
            // Result type, result, set, instruction, operands.
            if (count < 4 || debugSets_.count(operands[2]))
                return;
            weight = glslSets_.count(operands[2]) ? extendedWeight(operands[3]) : ExtendedWeight;
            break;
        case SpvOpCompositeConstruct:
            // Result type, result, constituents: each a value placed.
            weight = std::max<uint64_t>(1, count > 2 ? count - 2 : 0);
            function.code = add(function.code, weight);
            return;
        case SpvOpFunctionCall:
            if (count >= 3)
                function.calls.push_back(operands[2]);
            break;
        case SpvOpVariable:
            if (count >= 3 && operands[2] == SpvStorageClassFunction) {
                const Type type = typeOf(pointerOf(operands[0]).pointee);
                function.variableBytes = add(function.variableBytes, type.bytes);
                if (count >= 4)
                    function.storedElements = add(function.storedElements, type.elements);
            }
            break;
        case SpvOpStore:
        case SpvOpCopyMemory:
            // The target pointer first.
            if (count >= 1) {
                const Pointer target = pointerOf(valueType(operands[0]));
                if (ownMemory(target.storageClass))
                    function.storedElements = add(function.storedElements, typeOf(target.pointee).elements);
            }
            break;
        default:
            break;
        }
        function.code = add(function.code, multiply(weight, values));
    }

    // The code, variable bytes and stored elements of `id` with every
    // call inlined.
    Expanded expanded(uint32_t id, bool& recursive)
    {
        if (const auto done = expanded_.find(id); done != expanded_.end())
            return done->second;
        const auto found = functions_.find(id);
        if (found == functions_.end())
            return {};
        if (!open_.insert(id).second) {
            recursive = true;
            return {Saturated, Saturated, Saturated};
        }
        const Function& function = found->second;
        Expanded total{function.code, function.variableBytes, function.storedElements};
        for (const uint32_t callee : function.calls) {
            const Expanded inner = expanded(callee, recursive);
            total.code = add(total.code, inner.code);
            total.bytes = add(total.bytes, inner.bytes);
            total.stored = add(total.stored, inner.stored);
        }
        open_.erase(id);
        expanded_[id] = total;
        return total;
    }

    void markReached(uint32_t id, std::unordered_set<uint32_t>& reached) const
    {
        std::vector<uint32_t> pending{id};
        while (!pending.empty()) {
            const uint32_t next = pending.back();
            pending.pop_back();
            const auto found = functions_.find(next);
            if (found == functions_.end() || !reached.insert(next).second)
                continue;
            pending.insert(pending.end(), found->second.calls.begin(), found->second.calls.end());
        }
    }

    Type typeOf(uint32_t id) const
    {
        const auto found = types_.find(id);
        return found == types_.end() ? Type{} : found->second;
    }

    Pointer pointerOf(uint32_t type) const
    {
        const auto found = pointers_.find(type);
        return found == pointers_.end() ? Pointer{} : found->second;
    }

    uint32_t valueType(uint32_t id) const
    {
        const auto found = valueTypes_.find(id);
        return found == valueTypes_.end() ? 0 : found->second;
    }

    uint64_t constantValue(uint32_t id) const
    {
        const auto found = constants_.find(id);
        // A length the walk cannot read counts as the largest.
        return found == constants_.end() ? Saturated : found->second;
    }

    static std::string literal(const uint32_t* words, size_t count)
    {
        std::string text;
        for (size_t i = 0; i < count; ++i)
            for (int b = 0; b < 4; ++b) {
                const char c = char((words[i] >> (8 * b)) & 0xff);
                if (c == 0)
                    return text;
                text.push_back(c);
            }
        return text;
    }

    const std::vector<uint32_t>& words_;
    std::unordered_map<uint32_t, Function> functions_;
    std::unordered_map<uint32_t, Expanded> expanded_;
    std::unordered_set<uint32_t> open_;
    std::vector<uint32_t> entryPoints_;
    std::unordered_set<uint32_t> glslSets_;
    std::unordered_set<uint32_t> debugSets_;
    std::unordered_map<uint32_t, Type> types_;
    std::unordered_map<uint32_t, Pointer> pointers_;
    std::unordered_map<uint32_t, uint32_t> valueTypes_;
    std::unordered_map<uint32_t, uint64_t> constants_;
};

std::string over(const char* what, uint64_t measured, uint64_t bound, const char* unit)
{
    const std::string figure = measured >= Saturated ? "more" : std::to_string(measured);
    return std::string("the shader is too large for the device to compile: ") + what + " " + figure + unit +
           ", at most " + std::to_string(bound) + unit;
}

} // namespace

Measure measure(const std::vector<uint32_t>& words)
{
    return Measurer(words).run();
}

std::string deviceCompileRefusal(const std::vector<uint32_t>& words)
{
    const Measure m = measure(words);
    if (!m.readable)
        return "the shader cannot be measured";
    if (m.recursive)
        return "the shader is too large for the device to compile: a function calls itself";
    if (m.privateBytes > MaxPrivateBytes)
        return over("its arrays and variables take", m.privateBytes, MaxPrivateBytes, " bytes");
    if (m.workgroupBytes > MaxWorkgroupBytes)
        return over("its groupshared memory takes", m.workgroupBytes, MaxWorkgroupBytes, " bytes");
    return {};
}

} // namespace Platform::Gpu::Spirv
