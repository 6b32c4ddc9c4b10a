// Tables of constants read from a buffer (Module::moveConstantTables and
// Module::takeConstantTables).
#include "platform/gpu/Spirv.h"

#include <spirv-tools/libspirv.h>
#include <spirv/unified1/spirv.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace Platform::Gpu::Spirv {

namespace {

// The first SPIR-V version with OpCopyLogical, which turns a table's
// element of the buffer's layout into the same value of the shader's own
// types when the element is an array or a structure.
constexpr uint32_t VersionWithCopyLogical = 0x00010400;
// The first SPIR-V version whose entry points list every global variable
// they use, the buffer's among them.
constexpr uint32_t VersionListingAllGlobals = 0x00010400;
constexpr uint32_t BytesPerWord = 4;

// Where every instruction defines and uses ids: the id operands as the
// grammar of SPIRV-Tools gives them, so that a literal (a switch's case
// value, a decoration's number) is never taken for an id.
struct IdIndex {
    // Positions count instructions in parse order, header excluded, so they index the instruction
    // list whose words were parsed. Inserting or erasing an instruction makes them stale, and the
    // index must then be built again.
    std::map<uint32_t, size_t> definition;
    // The uses of an id: its instruction and the operand word there.
    std::map<uint32_t, std::vector<std::pair<size_t, size_t>>> uses;
    // Stays false when no context could be made or the parse failed; the maps may then be partly
    // filled, so callers test this before they look anything up.
    bool valid = false;
};

// Handed through the parser's untyped pointer to each callback. The counter is the position of the
// instruction being parsed, and lives here because the callback itself keeps nothing between
// calls.
struct ParseState {
    IdIndex* index;
    size_t instruction = 0;
};

// Called by the parser once for each instruction, in order. Operand words are numbered as in
// Module::Instruction::words, which leaves the opcode's word out: the pointer of an OpLoad is at
// offset 3 of the parsed words and so is recorded as word 2, the number collectUses compares with.
spv_result_t indexInstruction(void* data, const spv_parsed_instruction_t* parsed)
{
    auto& state = *static_cast<ParseState*>(data);
    for (uint16_t i = 0; i < parsed->num_operands; ++i) {
        const spv_parsed_operand_t& operand = parsed->operands[i];
        // Operand words are counted from the opcode's word.
        const size_t word = size_t(operand.offset) - 1;
        const uint32_t id = parsed->words[operand.offset];
        switch (operand.type) {
        case SPV_OPERAND_TYPE_RESULT_ID:
            state.index->definition[id] = state.instruction;
            break;
        // Scopes and memory semantics are ids of constants too. If they were not counted as uses,
        // sweepConstants could drop an OpConstantNull that such an operand still names.
        case SPV_OPERAND_TYPE_ID:
        case SPV_OPERAND_TYPE_TYPE_ID:
        case SPV_OPERAND_TYPE_MEMORY_SEMANTICS_ID:
        case SPV_OPERAND_TYPE_SCOPE_ID:
            state.index->uses[id].push_back({state.instruction, word});
            break;
        default:
            break;
        }
    }
    ++state.instruction;
    return SPV_SUCCESS;
}

IdIndex indexIds(const std::vector<uint32_t>& words)
{
    IdIndex index;
    spv_context context = spvContextCreate(SPV_ENV_UNIVERSAL_1_6);
    if (!context)
        return index;
    ParseState state{&index};
    // The header callback is null because just the instructions matter here. A module the parser
    // rejects part of the way through leaves valid false, whatever was recorded before the error.
    index.valid = spvBinaryParse(context, &state, words.data(), words.size(), nullptr, indexInstruction, nullptr) ==
                  SPV_SUCCESS;
    spvContextDestroy(context);
    return index;
}

// The words of the string literal at `start`: up to the word that holds
// its terminating zero.
size_t literalWords(const std::vector<uint32_t>& words, size_t start)
{
    // Strings are packed four characters to a word and the terminating zero needs its own byte:
    // "abc" takes one word, "main" fills one and takes a second for the zero. Without a terminator
    // the count runs to the end of the words.
    size_t count = 0;
    for (size_t i = start; i < words.size(); ++i) {
        ++count;
        const uint32_t word = words[i];
        if (!(word & 0xffu) || !(word & 0xff00u) || !(word & 0xff0000u) || !(word & 0xff000000u))
            break;
    }
    return count;
}

// Integer division drops the remainder: roundUp(20, 16) is 35 / 16 = 2, times 16 = 32, while a
// value already aligned stays as it is. The alignment must not be zero.
uint64_t roundUp(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// The size and alignment of a type in a storage buffer (std430).
struct Layout {
    // Need not be a multiple of the alignment: a float3 has size 12 and alignment 16, so a float
    // after it in a structure goes at offset 12. Wherever elements repeat, the stride is this size
    // rounded up to the alignment.
    uint64_t size = 0;
    uint64_t alignment = 0;
};

} // namespace

namespace {

// The pass over one module: what it reads of the module's types and
// constants, and the declarations and decorations it adds.
class TableMover {
public:
    // Keeps references to all but the version, so the instructions, the index and the id function
    // must outlive the mover. The index describes the instructions as they stood before the pass;
    // editing words in place keeps its positions true, inserting or erasing would not.
    TableMover(std::vector<Module::Instruction>& instructions, const IdIndex& ids, uint32_t version,
               const std::function<uint32_t()>& newId)
        : in_(instructions), ids_(ids), version_(version), newId_(newId)
    {
    }

    // Knows just the ids that were in the module when it was indexed. Types and constants made
    // during the pass are not found, which is why the layout methods are given the shader's own
    // ids and not the new ones.
    const Module::Instruction* definitionOf(uint32_t id) const
    {
        const auto found = ids_.definition.find(id);
        return found == ids_.definition.end() ? nullptr : &in_[found->second];
    }

    // The number an integer constant holds (the length of an array type).
    std::optional<uint64_t> integerConstant(uint32_t id) const
    {
        // The words are type, id and value, so a size of three means a one-word number. A 64-bit
        // constant has four words and is refused, as is a specialization constant, whose value can
        // still change when the pipeline is made.
        const Module::Instruction* in = definitionOf(id);
        if (!in || in->opcode != SpvOpConstant || in->words.size() != 3)
            return std::nullopt;
        return in->words[2];
    }

    // std430 layout; none for a type a table cannot hold.
    std::optional<Layout> layoutOf(uint32_t type) const
    {
        const Module::Instruction* in = definitionOf(type);
        if (!in)
            return std::nullopt;
        const auto& w = in->words;
        switch (in->opcode) {
        case SpvOpTypeInt:
        case SpvOpTypeFloat:
            // Other widths are refused, and so are booleans, which fall to the default case;
            // TableWriter likewise writes whole 32-bit words.
            if (w.size() < 2 || w[1] != 32)
                return std::nullopt;
            return Layout{4, 4};
        case SpvOpTypeVector: {
            const std::optional<Layout> component = layoutOf(w[1]);
            if (!component || w.size() < 3 || w[2] < 2 || w[2] > 4)
                return std::nullopt;
            // For 32-bit components this gives float2 size 8 and alignment 8, float3 size 12 and
            // alignment 16, float4 size 16 and alignment 16.
            return Layout{component->size * w[2], w[2] == 2 ? 8u : 16u};
        }
        case SpvOpTypeMatrix: {
            const std::optional<Layout> column = layoutOf(w[1]);
            if (!column || w.size() < 3)
                return std::nullopt;
            // Each column takes a full stride: a matrix of three float3 columns is 3 * 16 = 48
            // bytes, not 36.
            return Layout{roundUp(column->size, column->alignment) * w[2], column->alignment};
        }
        case SpvOpTypeArray: {
            const std::optional<Layout> element = layoutOf(w[1]);
            const std::optional<uint64_t> length = w.size() >= 3 ? integerConstant(w[2]) : std::nullopt;
            if (!element || !length || *length == 0)
                return std::nullopt;
            // std430 does not widen the stride of small elements to 16: an array of five floats
            // has stride 4 and size 20, while five float3 have stride 16 and size 80.
            const uint64_t stride = roundUp(element->size, element->alignment);
            if (stride * *length > MaxConstantTableBytes)
                return std::nullopt;
            return Layout{stride * *length, element->alignment};
        }
        case SpvOpTypeStruct: {
            // Each member starts at its own alignment, and the end is rounded to the largest one.
            // For float, float3, float the offsets are 0, 16 and 28, the size 32 and the alignment
            // 16. decorateMembers repeats this arithmetic, so a change here must be made there
            // too.
            Layout whole{0, 4};
            for (size_t i = 1; i < w.size(); ++i) {
                const std::optional<Layout> member = layoutOf(w[i]);
                if (!member)
                    return std::nullopt;
                whole.size = roundUp(whole.size, member->alignment) + member->size;
                whole.alignment = std::max(whole.alignment, member->alignment);
            }
            if (w.size() < 2 || whole.size > MaxConstantTableBytes)
                return std::nullopt;
            whole.size = roundUp(whole.size, whole.alignment);
            return whole;
        }
        default:
            return std::nullopt;
        }
    }

    // The matrix at the end of a type's arrays, 0 for none: the structure
    // member that holds it carries its layout.
    uint32_t innerMatrix(uint32_t type) const
    {
        // Follows the element types of nested arrays. It stops with 0 at a structure, because
        // matrices inside one are decorated on that structure's own members when layoutType makes
        // it.
        for (const Module::Instruction* in = definitionOf(type); in; in = definitionOf(in->words[1])) {
            if (in->opcode == SpvOpTypeMatrix)
                return in->words[0];
            if (in->opcode != SpvOpTypeArray)
                return 0;
        }
        return 0;
    }

    // Tells which types layoutType replaces by new ones. Loads of these need OpCopyLogical, since
    // the buffer's type and the shader's are then different ids; scalars, vectors and matrices
    // keep their id and load directly.
    bool aggregate(uint32_t type) const
    {
        const Module::Instruction* in = definitionOf(type);
        return in && (in->opcode == SpvOpTypeArray || in->opcode == SpvOpTypeStruct);
    }

    // Whether `id` is a constant made only of numbers (no specialization,
    // no undefined parts).
    bool pureConstant(uint32_t id) const
    {
        // Recurses through the parts of a composite and stops at the first that is not plain. A
        // null constant counts as pure because its value is known to be zero throughout.
        // Specialization constants are refused since their numbers are not settled yet when the
        // table's bytes are taken.
        const Module::Instruction* in = definitionOf(id);
        if (!in)
            return false;
        if (in->opcode == SpvOpConstant || in->opcode == SpvOpConstantNull)
            return true;
        if (in->opcode != SpvOpConstantComposite)
            return false;
        for (size_t i = 2; i < in->words.size(); ++i)
            if (!pureConstant(in->words[i]))
                return false;
        return true;
    }

    // The type with the buffer's layout decorations standing for `type`:
    // numbers, vectors and matrices are themselves, arrays and structures
    // new types of their own.
    uint32_t layoutType(uint32_t type)
    {
        // One layout type for each original is essential and not just a saving: the pointer type
        // of an access chain must name the very type id that the block's member has, and two
        // structures with equal members are still different types. The type must have passed
        // layoutOf, as the lookups below are not checked.
        if (const auto done = layoutTypes_.find(type); done != layoutTypes_.end())
            return done->second;
        const Module::Instruction& in = *definitionOf(type);
        uint32_t made = type;
        if (in.opcode == SpvOpTypeArray) {
            // The element is made first so that its declaration precedes the array's in the list;
            // SPIR-V wants a type declared before another one is built from it.
            const uint32_t element = layoutType(in.words[1]);
            const Layout layout = *layoutOf(in.words[1]);
            made = newId_();
            // The length keeps the shader's own constant id. That is declared among the module's
            // globals, and the new declarations are placed after those, just before the first
            // function.
            declarations.push_back({SpvOpTypeArray, {made, element, in.words[2]}});
            decorations.push_back(
                {SpvOpDecorate, {made, SpvDecorationArrayStride, uint32_t(roundUp(layout.size, layout.alignment))}});
        } else if (in.opcode == SpvOpTypeStruct) {
            std::vector<uint32_t> members(in.words.begin() + 1, in.words.end());
            for (uint32_t& member : members)
                member = layoutType(member);
            made = newId_();
            std::vector<uint32_t> words = {made};
            words.insert(words.end(), members.begin(), members.end());
            declarations.push_back({SpvOpTypeStruct, words});
            // The original members are passed, not the replaced ones: layoutOf and innerMatrix
            // look ids up in the index, which does not hold the new types.
            decorateMembers(made, std::vector<uint32_t>(in.words.begin() + 1, in.words.end()));
        }
        layoutTypes_[type] = made;
        return made;
    }

    // Offsets (and matrix layouts) of the members of a structure made of
    // `members` (the shader's own types).
    void decorateMembers(uint32_t structure, const std::vector<uint32_t>& members)
    {
        // Offsets come out as layoutOf and the byte count in moveConstantTables assume. An array
        // of five floats followed by an array of float4 gets offsets 0 and 32: the first ends at
        // 20, which is rounded up to 16's next multiple.
        uint64_t offset = 0;
        for (size_t i = 0; i < members.size(); ++i) {
            const Layout layout = *layoutOf(members[i]);
            offset = roundUp(offset, layout.alignment);
            decorations.push_back({SpvOpMemberDecorate, {structure, uint32_t(i), SpvDecorationOffset, uint32_t(offset)}});
            // SPIR-V puts a matrix's layout on the structure member that holds it, even through
            // arrays. The stride is the column's rounded size, 16 for float3 columns, and
            // TableWriter later reads it back from this decoration.
            if (const uint32_t matrix = innerMatrix(members[i])) {
                const Layout column = *layoutOf(definitionOf(matrix)->words[1]);
                decorations.push_back({SpvOpMemberDecorate, {structure, uint32_t(i), SpvDecorationColMajor}});
                decorations.push_back({SpvOpMemberDecorate,
                                       {structure, uint32_t(i), SpvDecorationMatrixStride,
                                        uint32_t(roundUp(column.size, column.alignment))}});
            }
            offset += layout.size;
        }
    }

    // The constant `id` (of the shader's own type) as a constant of its
    // layout type.
    uint32_t layoutConstant(uint32_t id)
    {
        // Constants of scalar, vector and matrix types serve as they are, because their type is
        // unchanged. Arrays and structures are built anew from their parts, each part declared
        // before the composite that names it; parts shared by several composites are made once.
        if (const auto done = layoutConstants_.find(id); done != layoutConstants_.end())
            return done->second;
        const Module::Instruction& in = *definitionOf(id);
        const uint32_t type = in.words[0];
        uint32_t made = id;
        if (aggregate(type)) {
            made = newId_();
            // A null needs no parts spelled out: a null of the layout type has the same zeros, and
            // TableWriter passes over it without writing.
            if (in.opcode == SpvOpConstantNull) {
                declarations.push_back({SpvOpConstantNull, {layoutType(type), made}});
            } else {
                std::vector<uint32_t> words = {layoutType(type), made};
                for (size_t i = 2; i < in.words.size(); ++i)
                    words.push_back(layoutConstant(in.words[i]));
                declarations.push_back({SpvOpConstantComposite, words});
            }
        }
        layoutConstants_[id] = made;
        return made;
    }

    // A pointer type of `storageClass` to `pointee`, the module's own or a
    // new one.
    uint32_t pointerType(uint32_t storageClass, uint32_t pointee)
    {
        // Searches the module and then the pass's own additions, so many chains to one element
        // type share one pointer type. The words are id, storage class and pointee.
        for (const auto* list : {&in_, &declarations})
            for (const auto& in : *list)
                if (in.opcode == SpvOpTypePointer && in.words.size() == 3 && in.words[1] == storageClass &&
                    in.words[2] == pointee)
                    return in.words[0];
        const uint32_t id = newId_();
        declarations.push_back({SpvOpTypePointer, {id, storageClass, pointee}});
        return id;
    }

    // Gives the index of a block member for an access chain, which must be a constant when it
    // steps into a structure.
    uint32_t uintConstant(uint32_t value)
    {
        // SPIR-V does not allow the same integer type to be declared twice, so an unsigned 32-bit
        // type already in the module, or added by this pass, has to be reused before a new one is
        // made.
        uint32_t type = 0;
        for (const auto* list : {&in_, &declarations})
            for (const auto& in : *list)
                if (in.opcode == SpvOpTypeInt && in.words.size() == 3 && in.words[1] == 32 && in.words[2] == 0)
                    type = in.words[0];
        if (!type) {
            type = newId_();
            declarations.push_back({SpvOpTypeInt, {type, 32, 0}});
        }
        for (const auto* list : {&in_, &declarations})
            for (const auto& in : *list)
                if (in.opcode == SpvOpConstant && in.words.size() == 3 && in.words[0] == type && in.words[2] == value)
                    return in.words[1];
        const uint32_t id = newId_();
        declarations.push_back({SpvOpConstant, {type, id, value}});
        return id;
    }

    // Returns 0, which is no valid id, for anything that is not a pointer type in the index.
    // Pointer types added by the pass are among those, so a chain's pointee has to be read before
    // its type is replaced.
    uint32_t pointeeOf(uint32_t pointerType) const
    {
        const Module::Instruction* in = definitionOf(pointerType);
        return in && in->opcode == SpvOpTypePointer && in->words.size() == 3 ? in->words[2] : 0;
    }

    uint32_t version() const { return version_; }

    // Emitted in this order, so whatever an entry refers to must be in the module already or stand
    // earlier in the list.
    std::vector<Module::Instruction> declarations;
    std::vector<Module::Instruction> decorations;

private:
    std::vector<Module::Instruction>& in_;
    const IdIndex& ids_;
    uint32_t version_;
    const std::function<uint32_t()>& newId_;
    std::map<uint32_t, uint32_t> layoutTypes_;
    std::map<uint32_t, uint32_t> layoutConstants_;
};

// One variable that moves to the buffer, and every instruction that
// touches it.
struct Table {
    // This and the lists below are positions in the module's instruction list; they hold until
    // moveConstantTables replaces that list.
    size_t variable = 0;      // its OpVariable
    uint32_t id = 0;
    uint32_t type = 0;        // the array type
    // 0 until an initializer or a store gives one.
    uint32_t constant = 0;    // the one value it is set to
    // Chains include those built on other chains, and loads those through any of them, so that the
    // rewrite can go through flat lists without walking the uses again.
    std::vector<size_t> chains, loads, stores, names;
    std::vector<size_t> entryPoints;
    bool aggregateLoads = false;
    // Index of its member in the block; tables set to the same constant id have the same member.
    uint32_t member = 0;
};

bool isNameOrDecoration(uint32_t opcode)
{
    return opcode == SpvOpName || opcode == SpvOpDecorate || opcode == SpvOpDecorateString ||
           opcode == SpvOpDecorateId;
}

// Walks the uses of `pointer` (the variable or a pointer into it); false
// at a use that is not a read, a whole store of the variable, an access
// chain, its name or its decoration.
bool collectUses(const TableMover& mover, const std::vector<Module::Instruction>& instructions, const IdIndex& ids,
                 uint32_t pointer, bool isVariable, Table& table)
{
    const auto found = ids.uses.find(pointer);
    if (found == ids.uses.end())
        return true;
    for (const auto& [at, word] : found->second) {
        const Module::Instruction& in = instructions[at];
        // Word 0 is the target of a name or decoration. Those found here are deleted together with
        // the variable they describe.
        if (isVariable && isNameOrDecoration(in.opcode) && word == 0) {
            table.names.push_back(at);
        } else if (isVariable && in.opcode == SpvOpEntryPoint) {
            // Private variables can be listed in an entry point's interface. That is no access,
            // but the id must be taken out of the list once the variable is gone.
            table.entryPoints.push_back(at);
        } else if (isVariable && in.opcode == SpvOpStore && word == 0 && in.words.size() >= 2) {
            // Word 0 of a store is the pointer written to. Storing the same constant repeatedly,
            // or storing the initializer's constant again, changes nothing; a second value means
            // that the contents depend on the time of reading, and the variable stays. A store to
            // an element through a chain is not accepted here and ends in the last branch.
            if (table.constant && in.words[1] != table.constant)
                return false;
            table.constant = in.words[1];
            table.stores.push_back(at);
        } else if (in.opcode == SpvOpLoad && word == 2) {
            table.loads.push_back(at);
            table.aggregateLoads = table.aggregateLoads || mover.aggregate(in.words[0]);
        } else if ((in.opcode == SpvOpAccessChain || in.opcode == SpvOpInBoundsAccessChain) && word == 2) {
            // The chain's result is a pointer in its own right, so its uses have to pass as well.
            // A pointer that goes elsewhere, such as into a function call or an atomic, could be
            // written through, which a read-only buffer cannot serve.
            table.chains.push_back(at);
            if (!collectUses(mover, instructions, ids, in.words[1], false, table))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

// Works in two stages: it first picks the variables without changing anything, then adds the
// block, rewrites the uses and rebuilds the instruction list. A return of 0 therefore leaves the
// module as it was. Otherwise the result counts the variables moved, which can exceed the block's
// members when tables share a constant.
size_t Module::moveConstantTables(uint32_t binding)
{
    if (!valid_)
        return 0;
    const IdIndex ids = indexIds(words());
    if (!ids.valid)
        return 0;
    // Held in a named std::function because the mover keeps a reference to it; a lambda passed
    // directly would be converted to a temporary that is gone once the constructor returns.
    const std::function<uint32_t()> makeId = [this] { return newId(); };
    TableMover mover(instructions_, ids, header_[1], makeId);

    std::vector<Table> tables;
    std::map<uint32_t, uint32_t> members; // constant -> member of the block
    std::vector<uint32_t> memberTypes;
    uint64_t bytes = 0;
    for (size_t i = 0; i < instructions_.size(); ++i) {
        const Instruction& in = instructions_[i];
        if (in.opcode != SpvOpVariable || in.words.size() < 3 ||
            (in.words[2] != SpvStorageClassFunction && in.words[2] != SpvStorageClassPrivate))
            continue;
        Table table;
        table.variable = i;
        table.id = in.words[1];
        table.type = mover.pointeeOf(in.words[0]);
        const Instruction* type = mover.definitionOf(table.type);
        if (!type || type->opcode != SpvOpTypeArray)
            continue;
        const std::optional<Layout> layout = mover.layoutOf(table.type);
        if (!layout)
            continue;
        // The fourth word is the optional initializer. Setting it before the uses are walked makes
        // collectUses compare every store with it.
        if (in.words.size() >= 4)
            table.constant = in.words[3];
        // The order matters: collectUses may be what finds the constant, and pureConstant proves
        // that the constant has a definition before that is dereferenced for its type.
        if (!collectUses(mover, instructions_, ids, table.id, true, table) || !table.constant ||
            !mover.pureConstant(table.constant) || mover.definitionOf(table.constant)->words[0] != table.type)
            continue;
        // Reading a whole array or structure needs OpCopyLogical to get back to the shader's type.
        // In older modules such a table stays a variable, while tables read by number, vector or
        // matrix still move.
        if (table.aggregateLoads && header_[1] < VersionWithCopyLogical)
            continue;
        // Variables set to the same constant id, such as a table declared in several functions,
        // share one member and add no bytes.
        const auto known = members.find(table.constant);
        if (known != members.end()) {
            table.member = known->second;
        } else {
            // Members follow each other at their alignment.
            const uint64_t end = roundUp(bytes, layout->alignment) + layout->size;
            // A table that would pass the bound is left as a variable, and the byte count is not
            // advanced, so a smaller one further on may still fit.
            if (end > MaxConstantTableBytes)
                continue;
            bytes = end;
            table.member = uint32_t(memberTypes.size());
            members[table.constant] = table.member;
            memberTypes.push_back(table.type);
        }
        tables.push_back(std::move(table));
    }
    if (tables.empty())
        return 0;

    // The block, its pointer and its variable.
    std::vector<uint32_t> layoutMembers;
    // Done before the block is declared, because the block's structure names these types and they
    // must come earlier among the declarations.
    for (const uint32_t type : memberTypes)
        layoutMembers.push_back(mover.layoutType(type));
    const uint32_t block = newId();
    std::vector<uint32_t> blockWords = {block};
    blockWords.insert(blockWords.end(), layoutMembers.begin(), layoutMembers.end());
    mover.declarations.push_back({SpvOpTypeStruct, blockWords});
    mover.decorations.push_back({SpvOpDecorate, {block, SpvDecorationBlock}});
    // Given the shader's own types in member order, this places each member just where the byte
    // count above put it.
    mover.decorateMembers(block, memberTypes);
    const uint32_t blockPointer = mover.pointerType(SpvStorageClassStorageBuffer, block);
    const uint32_t variable = newId();
    mover.declarations.push_back({SpvOpVariable, {blockPointer, variable, SpvStorageClassStorageBuffer}});
    mover.decorations.push_back({SpvOpDecorate, {variable, SpvDecorationDescriptorSet, 0}});
    mover.decorations.push_back({SpvOpDecorate, {variable, SpvDecorationBinding, binding}});
    // Tells the device that the shader does not write the buffer; collectUses has already turned
    // away variables written in any way but a whole store of their one constant.
    mover.decorations.push_back({SpvOpDecorate, {variable, SpvDecorationNonWritable}});
    // The block's contents, for takeConstantTables.
    std::vector<uint32_t> contents = {block, newId()};
    for (const auto& [constant, member] : members) {
        (void)member;
        contents.push_back(0);
    }
    // The map runs in order of constant ids, not of members, so each value is put at its member's
    // place. If constant 50 is member 0 and constant 40 is member 1, 40 comes first here and goes
    // to contents[3], after the type, the id and member 0.
    for (const auto& [constant, member] : members)
        contents[2 + member] = mover.layoutConstant(constant);
    mover.declarations.push_back({SpvOpConstantComposite, contents});
    const uint32_t carrier = contents[1];

    // The uses, rewritten in place or replaced; the variables and their
    // stores and names removed.
    std::set<size_t> removed;
    // Insertions and removals are noted by position and carried out together in the rebuild below;
    // doing them at once would shift the positions that the tables and the index hold.
    std::map<size_t, std::vector<Instruction>> before; // inserted before an instruction
    std::set<uint32_t> movedPrivate;
    for (const Table& table : tables) {
        removed.insert(table.variable);
        removed.insert(table.stores.begin(), table.stores.end());
        removed.insert(table.names.begin(), table.names.end());
        if (instructions_[table.variable].words[2] == SpvStorageClassPrivate)
            movedPrivate.insert(table.id);
        const uint32_t member = mover.uintConstant(table.member);
        for (const size_t at : table.chains) {
            Instruction& chain = instructions_[at];
            // Reads the chain's original pointee, so it must come before the type is overwritten.
            // The new pointer is to the layout type, in the storage buffer's class.
            const uint32_t pointer =
                mover.pointerType(SpvStorageClassStorageBuffer, mover.layoutType(mover.pointeeOf(chain.words[0])));
            chain.words[0] = pointer;
            // A chain from the variable itself now starts at the block and needs the member first:
            // base table, indices i, j becomes base buffer, indices member, i, j. A chain built on
            // another chain keeps its base and indices, as that one has already stepped into the
            // member.
            if (chain.words[2] == table.id) {
                chain.words[2] = variable;
                chain.words.insert(chain.words.begin() + 3, member);
            }
        }
        for (const size_t at : table.loads) {
            Instruction& load = instructions_[at];
            const uint32_t type = load.words[0];
            if (load.words[2] == table.id) {
                // The whole table: a pointer to its member first.
                const uint32_t chain = newId();
                before[at].push_back({SpvOpAccessChain,
                                      {mover.pointerType(SpvStorageClassStorageBuffer, mover.layoutType(type)), chain,
                                       variable, member}});
                load.words[2] = chain;
            }
            if (mover.aggregate(type)) {
                // Read in the buffer's layout, then copied into the
                // shader's own type.
                const uint32_t read = newId();
                const uint32_t result = load.words[1];
                // The copy is taken after the pointer was replaced, so it reads from the buffer,
                // and it keeps any memory operands the load had.
                Instruction layoutLoad = load;
                layoutLoad.words[0] = mover.layoutType(type);
                layoutLoad.words[1] = read;
                before[at].push_back(layoutLoad);
                // The copy takes over the load's result id and type, so the instructions that use
                // the loaded value need no change.
                load = Instruction{SpvOpCopyLogical, {type, result, read}};
            }
        }
    }
    for (const Table& table : tables)
        for (const size_t at : table.entryPoints) {
            // Operands: execution model, function, name, interface ids.
            Instruction& entry = instructions_[at];
            // The name is a string of varying length, so the interface starts after its words: for
            // "main", which takes two, at word 4. Searching from there keeps the model, the
            // function id and the name's characters from being taken for a variable's id; the
            // minimum keeps the start within the words.
            const auto first = entry.words.begin() + long(std::min(entry.words.size(), 2 + literalWords(entry.words, 2)));
            entry.words.erase(std::remove_if(first, entry.words.end(),
                                             [&](uint32_t id) { return movedPrivate.count(id) != 0; }),
                              entry.words.end());
        }
    if (header_[1] >= VersionListingAllGlobals)
        for (Instruction& in : instructions_)
            if (in.opcode == SpvOpEntryPoint)
                in.words.push_back(variable);

    // The new decorations go before the first declaration, the new
    // declarations before the first function.
    std::vector<Instruction> out;
    out.reserve(instructions_.size() + mover.declarations.size() + mover.decorations.size());
    bool decorated = false;
    bool declared = false;
    for (size_t i = 0; i < instructions_.size(); ++i) {
        const uint32_t opcode = instructions_[i].opcode;
        // Finds where the module's types and globals begin. SPIR-V wants decorations before that
        // point and after the names and modes. Line markers count as well, since they may stand in
        // front of the first type.
        const bool declaration = (opcode >= SpvOpTypeVoid && opcode <= SpvOpTypeForwardPointer) ||
                                 (opcode >= SpvOpConstantTrue && opcode <= SpvOpSpecConstantOp) ||
                                 opcode == SpvOpVariable || opcode == SpvOpUndef || opcode == SpvOpLine ||
                                 opcode == SpvOpNoLine || opcode == SpvOpFunction;
        if (!decorated && declaration) {
            out.insert(out.end(), mover.decorations.begin(), mover.decorations.end());
            decorated = true;
        }
        // Placed after the module's own types and constants, which the new declarations refer to,
        // and ahead of the code that uses them.
        if (!declared && opcode == SpvOpFunction) {
            out.insert(out.end(), mover.declarations.begin(), mover.declarations.end());
            declared = true;
        }
        // Comes before the instruction at the same position, so the pointer and the layout load
        // precede the load or copy that reads them.
        if (const auto inserted = before.find(i); inserted != before.end())
            out.insert(out.end(), inserted->second.begin(), inserted->second.end());
        if (!removed.count(i))
            out.push_back(std::move(instructions_[i]));
    }
    if (!declared)
        out.insert(out.end(), mover.declarations.begin(), mover.declarations.end());
    instructions_ = std::move(out);
    // Needs the rebuilt list, since it indexes the module afresh. The carrier is named because no
    // instruction uses it, and it would otherwise be swept before takeConstantTables could read
    // it.
    sweepConstants(carrier);
    return tables.size();
}

namespace {

// Writes the constant `id` of `type` at `offset` of `bytes` as the
// module's layout decorations say; false for what a table cannot hold.
class TableWriter {
public:
    // Gathers the layout from the decorations instead of computing it again, so the bytes agree
    // with the offsets the shader will use. The index must have been made from these same
    // instructions.
    TableWriter(const std::vector<Module::Instruction>& instructions, const IdIndex& ids)
        : in_(instructions), ids_(ids)
    {
        for (const auto& in : instructions) {
            if (in.opcode == SpvOpDecorate && in.words.size() == 3 && in.words[1] == SpvDecorationArrayStride)
                arrayStrides_[in.words[0]] = in.words[2];
            if (in.opcode == SpvOpMemberDecorate && in.words.size() == 4) {
                if (in.words[2] == SpvDecorationOffset)
                    offsets_[{in.words[0], in.words[1]}] = in.words[3];
                else if (in.words[2] == SpvDecorationMatrixStride)
                    matrixStrides_[{in.words[0], in.words[1]}] = in.words[3];
            }
            if (in.opcode == SpvOpMemberDecorate && in.words.size() == 3 && in.words[2] == SpvDecorationRowMajor)
                rowMajor_.insert({in.words[0], in.words[1]});
        }
    }

    // Follows the type downwards and adds up offsets, with the constant's parts alongside. The
    // matrix stride is handed down from the structure member, through any arrays, to the matrix
    // that needs it. The bytes grow as numbers are written, and the resize fills the padding in
    // between with zeros.
    bool write(uint32_t id, uint32_t type, uint64_t offset, uint32_t matrixStride, std::vector<uint8_t>& bytes)
    {
        const Module::Instruction* constant = definitionOf(id);
        const Module::Instruction* declared = definitionOf(type);
        if (!constant || !declared)
            return false;
        if (constant->opcode == SpvOpConstantNull)
            return true;
        const auto& c = constant->words;
        const auto& t = declared->words;
        switch (declared->opcode) {
        case SpvOpTypeInt:
        case SpvOpTypeFloat:
            // The bound is tested before the resize, so a large offset in a decoration cannot ask
            // for a huge allocation.
            if (constant->opcode != SpvOpConstant || c.size() != 3 || offset + BytesPerWord > MaxConstantTableBytes)
                return false;
            if (bytes.size() < offset + BytesPerWord)
                bytes.resize(offset + BytesPerWord, 0);
            std::memcpy(bytes.data() + offset, &c[2], BytesPerWord);
            return true;
        case SpvOpTypeVector:
        case SpvOpTypeMatrix:
        case SpvOpTypeArray: {
            if (constant->opcode != SpvOpConstantComposite)
                return false;
            // For an array of float3 with stride 16, component 1 of element 2 goes to 2 * 16 + 1 *
            // 4 = 36.
            const uint64_t stride = declared->opcode == SpvOpTypeVector   ? BytesPerWord
                                    : declared->opcode == SpvOpTypeMatrix ? matrixStride
                                                                          : arrayStride(type);
            // No stride was decorated; going on would write all elements over each other.
            if (stride == 0)
                return false;
            for (size_t i = 2; i < c.size(); ++i)
                if (!write(c[i], t[1], offset + (i - 2) * stride, matrixStride, bytes))
                    return false;
            return true;
        }
        case SpvOpTypeStruct: {
            // The constant's words are type, id and parts, the structure's are id and member
            // types, so a match means one word more: three members give 5 and 4.
            if (constant->opcode != SpvOpConstantComposite || c.size() != t.size() + 1)
                return false;
            for (uint32_t m = 0; m + 1 < t.size(); ++m) {
                const auto memberOffset = offsets_.find({type, m});
                // A member without an offset has no known place, and a row-major matrix is refused
                // because the parts are written column by column.
                if (memberOffset == offsets_.end() || rowMajor_.count({type, m}))
                    return false;
                const auto stride = matrixStrides_.find({type, m});
                // A stride of 0 stands for no matrix layout, which does no harm unless a matrix is
                // met below, where it is refused.
                if (!write(c[2 + m], t[1 + m], offset + memberOffset->second,
                           stride == matrixStrides_.end() ? 0 : stride->second, bytes))
                    return false;
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    const Module::Instruction* definitionOf(uint32_t id) const
    {
        const auto found = ids_.definition.find(id);
        return found == ids_.definition.end() ? nullptr : &in_[found->second];
    }

    uint32_t arrayStride(uint32_t type) const
    {
        const auto found = arrayStrides_.find(type);
        return found == arrayStrides_.end() ? 0 : found->second;
    }

    const std::vector<Module::Instruction>& in_;
    const IdIndex& ids_;
    std::map<uint32_t, uint32_t> arrayStrides_;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> offsets_;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> matrixStrides_;
    std::set<std::pair<uint32_t, uint32_t>> rowMajor_;
};

} // namespace

// Counterpart of moveConstantTables, for the same binding. True with no bytes means the module has
// no such buffer. On false the module is unchanged, but the bytes may hold a part already written
// and should not be used.
bool Module::takeConstantTables(uint32_t binding, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (!valid_)
        return false;
    // The block's variable: a storage buffer at set 0, `binding`.
    uint32_t variable = 0;
    uint32_t pointer = 0;
    for (const Instruction& in : instructions_) {
        if (in.opcode != SpvOpVariable || in.words.size() < 3 || in.words[2] != SpvStorageClassStorageBuffer)
            continue;
        // The flags tell a decoration whose value is 0 from one that is absent, which matters most
        // for set 0.
        bool hasBinding = false, hasSet = false;
        if (decoration(in.words[1], SpvDecorationBinding, &hasBinding) == binding && hasBinding &&
            decoration(in.words[1], SpvDecorationDescriptorSet, &hasSet) == 0 && hasSet) {
            variable = in.words[1];
            pointer = in.words[0];
        }
    }
    if (!variable)
        return true;
    uint32_t block = 0;
    for (const Instruction& in : instructions_)
        if (in.opcode == SpvOpTypePointer && in.words.size() == 3 && in.words[0] == pointer)
            block = in.words[2];
    // Its contents: the constant of the block's type.
    const auto carrier = std::find_if(instructions_.begin(), instructions_.end(), [&](const Instruction& in) {
        return in.opcode == SpvOpConstantComposite && in.words.size() >= 2 && in.words[0] == block;
    });
    // No contents to take. A second call after a successful one ends here, since the buffer's
    // variable remains while its constant has been erased.
    if (!block || carrier == instructions_.end())
        return false;
    const IdIndex ids = indexIds(words());
    if (!ids.valid)
        return false;
    TableWriter writer(instructions_, ids);
    if (!writer.write(carrier->words[1], block, 0, 0, bytes))
        return false;
    // A block made of null constants writes nothing. One zero word keeps the result from looking
    // like that of a module without tables.
    if (bytes.empty())
        bytes.resize(BytesPerWord, 0);
    // Erased after the writing, because the index and the writer refer to positions in this list.
    // Its parts then have no user left, and the sweep takes them out; 0 is no valid id, so nothing
    // is exempt.
    instructions_.erase(carrier);
    sweepConstants(0);
    return true;
}

// Applies to the whole module, not just to what the tables left behind. Single numbers are kept
// even when unused, as only composites and nulls are candidates.
void Module::sweepConstants(uint32_t keep)
{
    // Composite constants that nothing uses (a table's value once its
    // variables read the buffer, the buffer's contents once taken), with
    // their names, and then the parts that only they used.
    for (bool again = true; again;) {
        again = false;
        // Indexed anew in each round, since erasing shifts the positions and frees parts. A
        // structure holding an array of vectors goes in three rounds, the structure first, then
        // the array, then the vectors, and a fourth finds nothing and ends the loop.
        const IdIndex ids = indexIds(words());
        if (!ids.valid)
            return;
        std::set<uint32_t> unused;
        for (const Instruction& in : instructions_) {
            if ((in.opcode != SpvOpConstantComposite && in.opcode != SpvOpConstantNull) || in.words.size() < 2)
                continue;
            const auto found = ids.uses.find(in.words[1]);
            bool used = false;
            // Names and decorations do not keep a constant alive; if nothing else uses it they are
            // removed along with it.
            if (found != ids.uses.end())
                for (const auto& [at, word] : found->second)
                    used = used || !isNameOrDecoration(instructions_[at].opcode);
            if (!used && in.words[1] != keep)
                unused.insert(in.words[1]);
        }
        if (unused.empty())
            return;
        const auto before = instructions_.size();
        instructions_.erase(std::remove_if(instructions_.begin(), instructions_.end(),
                                           [&](const Instruction& in) {
                                               // A constant's own id is its second word, after the
                                               // type, while a name or decoration has its target in
                                               // the first.
                                               if ((in.opcode == SpvOpConstantComposite ||
                                                    in.opcode == SpvOpConstantNull) &&
                                                   in.words.size() >= 2)
                                                   return unused.count(in.words[1]) != 0;
                                               return isNameOrDecoration(in.opcode) && !in.words.empty() &&
                                                      unused.count(in.words[0]) != 0;
                                           }),
                            instructions_.end());
        again = instructions_.size() != before;
    }
}

} // namespace Platform::Gpu::Spirv
