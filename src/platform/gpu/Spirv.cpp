/*
 * Parses a SPIR-V module into its header and a flat list of instructions, lets methods edit that
 * list, and writes it back as words. An instruction's stored operands leave out its leading word,
 * so operand 0 is the first word after it. Ids stay fixed while positions move with each
 * insertion, which is why the edits look instructions up by id again. boundLoops adds two counters
 * and tests them at the back-edges; reportLoopCuts recognises those tests by their shape, so it
 * has to run after boundLoops. loopBudgetFor and loopRoundProbe work without a module.
 */
#include "platform/gpu/Spirv.h"

#include "platform/gpu/Types.h"

#include <spirv/unified1/spirv.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

namespace Platform::Gpu::Spirv {

namespace {

// The formats listed need no capability beyond Shader; a storage image of another format makes
// setStorageImageFormats add StorageImageExtendedFormats. R16G16B16A16_UNORM, for example, maps to
// Rgba16, which reaches the default and counts as extended.
bool isExtendedFormat(uint32_t format)
{
    switch (format) {
    case SpvImageFormatUnknown:
    case SpvImageFormatRgba32f:
    case SpvImageFormatRgba16f:
    case SpvImageFormatR32f:
    case SpvImageFormatRgba8:
    case SpvImageFormatRgba8Snorm:
    case SpvImageFormatRgba32i:
    case SpvImageFormatRgba16i:
    case SpvImageFormatRgba8i:
    case SpvImageFormatR32i:
    case SpvImageFormatRgba32ui:
    case SpvImageFormatRgba16ui:
    case SpvImageFormatRgba8ui:
    case SpvImageFormatR32ui:
        return false;
    default:
        return true;
    }
}

// SPIR-V puts the first character of a string into the lowest byte of a word, so the shifts give
// the same text on a host of either byte order. A literal without a terminating zero ends with the
// operands.
std::string literalString(const std::vector<uint32_t>& words, size_t start)
{
    std::string text;
    for (size_t i = start; i < words.size(); ++i) {
        for (int b = 0; b < 4; ++b) {
            char c = char((words[i] >> (8 * b)) & 0xff);
            if (c == 0)
                return text;
            text.push_back(c);
        }
    }
    return text;
}

} // namespace

// A format without an entry gives SpvImageFormatUnknown, which is itself a valid operand of an
// image type. Handed on to setStorageImageFormats it makes the image format-less, and the
// capabilities for format-less access then stay in the module.
uint32_t imageFormatOf(uint32_t dxgiFormat)
{
    switch (dxgiFormat) {
    case Format::R32G32B32A32_FLOAT: return SpvImageFormatRgba32f;
    case Format::R32G32B32A32_UINT: return SpvImageFormatRgba32ui;
    case Format::R32G32B32A32_SINT: return SpvImageFormatRgba32i;
    case Format::R16G16B16A16_FLOAT: return SpvImageFormatRgba16f;
    case Format::R16G16B16A16_UNORM: return SpvImageFormatRgba16;
    case Format::R16G16B16A16_SNORM: return SpvImageFormatRgba16Snorm;
    case Format::R32G32_FLOAT: return SpvImageFormatRg32f;
    case Format::R32G32_UINT: return SpvImageFormatRg32ui;
    case Format::R32G32_SINT: return SpvImageFormatRg32i;
    case Format::R8G8B8A8_UNORM: return SpvImageFormatRgba8;
    case Format::A8_UNORM: return SpvImageFormatRgba8; // kept as RGBA8 on the device
    case Format::R32_FLOAT: return SpvImageFormatR32f;
    case Format::R32_UINT: return SpvImageFormatR32ui;
    case Format::R32_SINT: return SpvImageFormatR32i;
    case Format::R8_UNORM: return SpvImageFormatR8;
    default: return SpvImageFormatUnknown;
    }
}

Module::Module(std::vector<uint32_t> words)
{
    // The five header words are magic number, version, generator, id bound and schema. Leaving
    // here keeps header_ empty, and words() indexes its fourth word, so validity has to be checked
    // before the module is written back.
    if (words.size() < 5 || words[0] != SpvMagicNumber)
        return;
    header_.assign(words.begin(), words.begin() + 5);
    bound_ = words[3];
    size_t i = 5;
    while (i < words.size()) {
        // The upper half of the leading word is the instruction's length including that word, the
        // lower half its opcode: 0x00020011 is two words long with opcode 17, OpCapability. A
        // length of 0 would keep the loop in place forever, and one past the end would read beyond
        // the input, so both leave the module without valid_ being set.
        uint32_t count = words[i] >> 16;
        uint32_t opcode = words[i] & 0xffff;
        if (count == 0 || i + count > words.size())
            return;
        instructions_.push_back({opcode, std::vector<uint32_t>(words.begin() + i + 1, words.begin() + i + count)});
        i += count;
    }
    valid_ = true;
}

std::vector<uint32_t> Module::words() const
{
    std::vector<uint32_t> out = header_;
    // The bound must lie above every id in the module, so the current one replaces the number that
    // was parsed.
    out[3] = bound_;
    for (const auto& instruction : instructions_) {
        // The stored operands lack the leading word, hence the added one in the length.
        out.push_back(uint32_t(instruction.words.size() + 1) << 16 | instruction.opcode);
        out.insert(out.end(), instruction.words.begin(), instruction.words.end());
    }
    return out;
}

// Answers with the first match. A result of 0 is ambiguous: it stands for a missing decoration,
// for one without an operand and for a real value such as binding 0, so callers that must tell
// these apart pass `found`.
uint32_t Module::decoration(uint32_t id, uint32_t decoration, bool* found) const
{
    for (const auto& in : instructions_) {
        if (in.opcode == SpvOpDecorate && in.words.size() >= 2 && in.words[0] == id && in.words[1] == decoration) {
            if (found)
                *found = true;
            return in.words.size() >= 3 ? in.words[2] : 0;
        }
    }
    if (found)
        *found = false;
    return 0;
}

void Module::addCapability(uint32_t capability)
{
    // SPIR-V wants the capabilities ahead of everything else. The new one goes behind the last
    // existing one, or to the very front when there is none, and a capability already declared
    // leaves the module unchanged.
    size_t last = 0;
    for (size_t i = 0; i < instructions_.size(); ++i) {
        if (instructions_[i].opcode == SpvOpCapability) {
            if (instructions_[i].words[0] == capability)
                return;
            last = i + 1;
        }
    }
    instructions_.insert(instructions_.begin() + long(last), Instruction{SpvOpCapability, {capability}});
}

void Module::removeCapability(uint32_t capability)
{
    instructions_.erase(std::remove_if(instructions_.begin(), instructions_.end(),
                                       [&](const Instruction& in) {
                                           return in.opcode == SpvOpCapability && in.words[0] == capability;
                                       }),
                        instructions_.end());
}

// Removes the string decorations together with the extensions that bring them, because before
// SPIR-V 1.4 OpDecorateString is valid only with its extension. The semantic names are gone
// afterwards, so whatever reads them from the module has to run first.
void Module::stripHlslDecorations()
{
    instructions_.erase(
        std::remove_if(instructions_.begin(), instructions_.end(),
                       [](const Instruction& in) {
                           if (in.opcode == SpvOpDecorateString || in.opcode == SpvOpMemberDecorateString)
                               return true;
                           // The counter buffer is named by id and not by a string, so this
                           // decoration comes as OpDecorateId. Other uses of that opcode stay.
                           if (in.opcode == SpvOpDecorateId && in.words.size() >= 2 &&
                               in.words[1] == SpvDecorationHlslCounterBufferGOOGLE)
                               return true;
                           if (in.opcode == SpvOpExtension) {
                               std::string name = literalString(in.words, 0);
                               return name == "SPV_GOOGLE_hlsl_functionality1" || name == "SPV_GOOGLE_decorate_string" ||
                                      name == "SPV_GOOGLE_user_type";
                           }
                           return false;
                       }),
        instructions_.end());
}

// Replaces the name inside each OpEntryPoint and keeps the operands around it. SPIR-V allows a
// name only once per execution model, so the module should have at most one entry point for each
// stage.
void Module::renameEntryPoints(const std::string& name)
{
    // The literal: the bytes and a terminating zero, packed four to a word.
    std::vector<uint32_t> literal(name.size() / 4 + 1, 0);
    // A four-letter name such as "main" takes 4 / 4 + 1 = 2 words, the second one all zero, so a
    // terminator is present even when the letters fill their words exactly.
    for (size_t i = 0; i < name.size(); ++i)
        literal[i / 4] |= uint32_t(uint8_t(name[i])) << (8 * (i % 4));
    for (Instruction& in : instructions_) {
        if (in.opcode != SpvOpEntryPoint || in.words.size() < 3)
            continue;
        // Operands: execution model, function, name, interface ids.
        const size_t nameWords = literalString(in.words, 2).size() / 4 + 1;
        // The interface ids begin right behind the old name, whose length differs from the new
        // one's. With "main" as the old name it fills operands 2 and 3, and the ids copied over
        // start at operand 4.
        std::vector<uint32_t> words(in.words.begin(), in.words.begin() + 2);
        words.insert(words.end(), literal.begin(), literal.end());
        if (2 + nameWords < in.words.size())
            words.insert(words.end(), in.words.begin() + 2 + long(nameWords), in.words.end());
        in.words = std::move(words);
    }
}

// Gives the storage images at the bindings in `formats` the format mapped to them. An image type
// can be shared by variables of other bindings, so it is not edited in place: the variable gets a
// type of the wanted format and a new pointer to it, and its loads follow. The bindings are the
// numbers the module holds at the time of the call.
void Module::setStorageImageFormats(const std::map<uint32_t, uint32_t>& formats)
{
    // The position returned holds only until the next insertion; -1 means that no image or pointer
    // type has this id.
    auto findDefinition = [&](uint32_t id) -> long {
        for (size_t i = 0; i < instructions_.size(); ++i) {
            const auto& in = instructions_[i];
            if ((in.opcode == SpvOpTypeImage || in.opcode == SpvOpTypePointer) && !in.words.empty() &&
                in.words[0] == id)
                return long(i);
        }
        return -1;
    };

    // The storage variables to change, by id (positions move as types are added).
    std::vector<std::pair<uint32_t, uint32_t>> targets; // variable id, format
    for (const auto& in : instructions_) {
        if (in.opcode != SpvOpVariable || in.words.size() < 3 || in.words[2] != SpvStorageClassUniformConstant)
            continue;
        bool hasBinding = false;
        uint32_t binding = decoration(in.words[1], SpvDecorationBinding, &hasBinding);
        auto wanted = formats.find(binding);
        if (hasBinding && wanted != formats.end())
            targets.emplace_back(in.words[1], wanted->second);
    }

    for (const auto& [variableId, format] : targets) {
        Instruction* variable = nullptr;
        for (auto& in : instructions_)
            if (in.opcode == SpvOpVariable && in.words.size() >= 3 && in.words[1] == variableId)
                variable = &in;
        if (!variable)
            continue;
        long pointer = findDefinition(variable->words[0]);
        if (pointer < 0 || instructions_[size_t(pointer)].opcode != SpvOpTypePointer)
            continue;
        // For an array of images the pointee is an array type, which findDefinition does not look
        // for, so such a variable keeps its format.
        long image = findDefinition(instructions_[size_t(pointer)].words[2]);
        if (image < 0 || instructions_[size_t(image)].opcode != SpvOpTypeImage)
            continue;
        std::vector<uint32_t> wantedWords = instructions_[size_t(image)].words;
        // The operands of OpTypeImage are result id, sampled type, dimension, depth, arrayed,
        // multisampled, sampled and format. Index 6 is therefore the sampled operand, where 2
        // marks a storage image, and index 7 the format to replace.
        if (wantedWords.size() < 8 || wantedWords[6] != 2 /* storage */ || wantedWords[7] == format)
            continue;
        wantedWords[7] = format;

        // Non-aggregate types may not be declared twice: reuse an identical
        // image type, or declare one right after the original.
        long newImageAt = -1;
        for (size_t i = 0; i < instructions_.size(); ++i) {
            const auto& in = instructions_[i];
            // The comparison leaves out operand 0, the result id, since two declarations of one
            // type differ only there. wantedWords already carries the new format at this point.
            if (in.opcode == SpvOpTypeImage &&
                std::equal(in.words.begin() + 1, in.words.end(), wantedWords.begin() + 1, wantedWords.end()))
                newImageAt = long(i);
        }
        uint32_t newImage;
        if (newImageAt < 0) {
            newImage = newId();
            wantedWords[0] = newImage;
            newImageAt = image + 1;
            instructions_.insert(instructions_.begin() + newImageAt, Instruction{SpvOpTypeImage, wantedWords});
        } else {
            newImage = instructions_[size_t(newImageAt)].words[0];
        }
        // The pointer goes after both the new image type and the old pointer
        // type, so that everything it follows is declared before it.
        long insertAt = newImageAt + 1;
        uint32_t newPointer = newId();
        instructions_.insert(instructions_.begin() + insertAt,
                             Instruction{SpvOpTypePointer, {newPointer, SpvStorageClassUniformConstant, newImage}});

        // SPIR-V requires the result type of a load to be the pointee of the pointer it reads, so
        // the variable's type and the types of its loads have to change together.
        for (auto& in : instructions_) {
            if (in.opcode == SpvOpVariable && in.words.size() >= 2 && in.words[1] == variableId)
                in.words[0] = newPointer;
            else if (in.opcode == SpvOpLoad && in.words.size() >= 3 && in.words[2] == variableId)
                in.words[0] = newImage;
        }
        // A reused image type may be declared after the variable: move the
        // variable behind its new pointer type.
        for (size_t i = 0; i < size_t(insertAt); ++i) {
            if (instructions_[i].opcode == SpvOpVariable && instructions_[i].words.size() >= 2 &&
                instructions_[i].words[1] == variableId) {
                Instruction moved = instructions_[i];
                instructions_.erase(instructions_.begin() + long(i));
                // The erase has moved the later instructions down by one, so insertAt now means
                // the place right behind the new pointer type. With the variable at 10 and
                // insertAt at 20, the pointer type moves from 20 to 19 and the variable goes in at
                // 20.
                instructions_.insert(instructions_.begin() + insertAt, moved);
                break;
            }
        }
    }

    // Capabilities: formats written into the module need no format-less
    // access; the extended formats need their own capability.
    bool anyUnknown = false;
    bool anyExtended = false;
    for (const auto& in : instructions_) {
        // Only storage images, with a sampled operand of 2, are counted. Sampled images commonly
        // have an unknown format, and counting them would keep the format-less capabilities for no
        // use.
        if (in.opcode == SpvOpTypeImage && in.words.size() >= 8 && in.words[6] == 2) {
            if (in.words[7] == SpvImageFormatUnknown)
                anyUnknown = true;
            else if (isExtendedFormat(in.words[7]))
                anyExtended = true;
        }
    }
    if (!anyUnknown) {
        removeCapability(SpvCapabilityStorageImageReadWithoutFormat);
        removeCapability(SpvCapabilityStorageImageWriteWithoutFormat);
    }
    if (anyExtended)
        addCapability(SpvCapabilityStorageImageExtendedFormats);
}

// Turns the output at location 1 into the second blend source of location 0, which Vulkan expects
// as location 0 with index 1. The output already at location 0 needs no change, since a missing
// index means 0. Without an output at location 1 nothing happens.
void Module::makeDualSourceOutput()
{
    std::set<uint32_t> outputs;
    for (const auto& in : instructions_)
        if (in.opcode == SpvOpVariable && in.words.size() >= 3 && in.words[2] == SpvStorageClassOutput)
            outputs.insert(in.words[1]);
    for (size_t i = 0; i < instructions_.size(); ++i) {
        auto& in = instructions_[i];
        if (in.opcode == SpvOpDecorate && in.words.size() >= 3 && in.words[1] == SpvDecorationLocation &&
            in.words[2] == 1 && outputs.count(in.words[0])) {
            // The id is copied because the insertion below can reallocate the list and leave `in`
            // dangling; for the same reason the loop ends right after it.
            uint32_t id = in.words[0];
            in.words[2] = 0;
            instructions_.insert(instructions_.begin() + long(i) + 1,
                                 Instruction{SpvOpDecorate, {id, SpvDecorationIndex, 1}});
            return;
        }
    }
}

// Raises the binding numbers stored in the module itself. setStorageImageFormats,
// branchConstantBindings and makeStorageBuffers work with the stored numbers, so after a shift by
// 16 the former binding 2 is 18 to them.
void Module::shiftBindings(uint32_t offset)
{
    for (auto& in : instructions_)
        if (in.opcode == SpvOpDecorate && in.words.size() >= 3 && in.words[1] == SpvDecorationBinding)
            in.words[2] += offset;
}

// Moves the shader's input variables to other locations. Outputs can have the same location
// numbers, so the input variables are gathered first. A location without an entry stays, and the
// caller has to see that no moved input lands on it.
void Module::remapInputLocations(const std::map<uint32_t, uint32_t>& locations)
{
    std::set<uint32_t> inputs;
    for (const auto& in : instructions_)
        if (in.opcode == SpvOpVariable && in.words.size() >= 3 && in.words[2] == SpvStorageClassInput)
            inputs.insert(in.words[1]);
    for (auto& in : instructions_) {
        if (in.opcode == SpvOpDecorate && in.words.size() >= 3 && in.words[1] == SpvDecorationLocation &&
            inputs.count(in.words[0])) {
            // Each decoration is translated once, from its old number, so a swap such as {0 to 1,
            // 1 to 0} comes out right.
            auto moved = locations.find(in.words[2]);
            if (moved != locations.end())
                in.words[2] = moved->second;
        }
    }
}

namespace {

// Whether the instruction's first two operands are a result type and a
// result id (a value of a function body, a constant or a variable).
bool definesValue(uint32_t opcode)
{
    // OpUndef and OpExtInst define values although their opcodes lie below OpCapability, so they
    // have to be settled before the range tests. An opcode that no test names counts as defining a
    // value, which is why callers also check for at least two operands.
    switch (opcode) {
    case SpvOpUndef:
    case SpvOpExtInst:
        return true;
    case SpvOpFunctionEnd:
    case SpvOpStore:
    case SpvOpCopyMemory:
    case SpvOpCopyMemorySized:
    case SpvOpImageWrite:
    case SpvOpControlBarrier:
    case SpvOpMemoryBarrier:
    case SpvOpNoLine:
    case SpvOpModuleProcessed:
        return false;
    default:
        break;
    }
    if (opcode <= SpvOpCapability)
        return false;
    if (opcode >= SpvOpTypeVoid && opcode <= SpvOpTypeForwardPointer)
        return false;
    if (opcode >= SpvOpDecorate && opcode <= SpvOpGroupMemberDecorate)
        return false;
    // This range holds the phi, the merge instructions, the labels and the block ends. A label has
    // a result id but no type, so its first two operands would be misread; only the phi fits the
    // pattern.
    if (opcode >= SpvOpPhi && opcode <= SpvOpUnreachable)
        return opcode == SpvOpPhi;
    return true;
}

// The range takes in the specialization constants and the operations on them, so these count as
// constants too.
bool isConstant(uint32_t opcode)
{
    return opcode >= SpvOpConstantTrue && opcode <= SpvOpSpecConstantOp;
}

} // namespace

// Finds the uniform buffers that decide branches and switches by themselves. From each condition
// it walks backwards through the operands, through stores to local variables and, for a parameter,
// through the matching argument of the calls. The bindings found come back sorted and without
// duplicates; a buffer without a binding is left out.
std::vector<uint32_t> Module::branchConstantBindings() const
{
    std::map<uint32_t, const Instruction*> values;
    std::map<uint32_t, std::vector<uint32_t>> stores;     // pointer -> values stored
    std::map<uint32_t, std::pair<uint32_t, size_t>> parameters; // id -> function, position
    std::map<uint32_t, std::vector<const Instruction*>> calls;  // function -> calls
    std::vector<uint32_t> pending;
    uint32_t function = 0;
    size_t parameterCount = 0;
    for (const auto& in : instructions_) {
        const auto& w = in.words;
        if (in.opcode == SpvOpFunction && w.size() >= 2) {
            function = w[1];
            parameterCount = 0;
        } else if (in.opcode == SpvOpFunctionParameter && w.size() >= 2) {
            parameters[w[1]] = {function, parameterCount++};
        } else if (in.opcode == SpvOpFunctionCall && w.size() >= 3) {
            calls[w[2]].push_back(&in);
        } else if (in.opcode == SpvOpStore && w.size() >= 2) {
            stores[w[0]].push_back(w[1]);
        } else if ((in.opcode == SpvOpBranchConditional || in.opcode == SpvOpSwitch) && !w.empty()) {
            // Loop exits are conditional branches too.
            pending.push_back(w[0]);
        }
        if (definesValue(in.opcode) && w.size() >= 2)
            values[w[1]] = &in;
    }

    // A condition computed from constants, constant buffers and counters
    // alone (a device can fold it once the buffers' values are known); one
    // that reads anything else (an input, an image) cannot be folded.
    auto uniformVariable = [&](const Instruction& in) {
        return in.opcode == SpvOpVariable && in.words.size() >= 3 && in.words[2] == SpvStorageClassUniform;
    };
    std::set<uint32_t> buffers;
    for (uint32_t condition : pending) {
        std::vector<uint32_t> walk = {condition};
        std::set<uint32_t> visited, read;
        bool foldable = true;
        while (foldable && !walk.empty()) {
            const uint32_t id = walk.back();
            walk.pop_back();
            // Met again: a counter's own step.
            if (!visited.insert(id).second)
                continue;
            if (auto parameter = parameters.find(id); parameter != parameters.end()) {
                // A call's operands are result type, result id and function, then the arguments,
                // so parameter 0 matches operand 3. The arguments of each call are followed,
                // because the condition has to be foldable for whichever caller runs.
                for (const Instruction* call : calls[parameter->second.first])
                    if (call->words.size() > 3 + parameter->second.second)
                        walk.push_back(call->words[3 + parameter->second.second]);
                continue;
            }
            auto found = values.find(id);
            // Labels and types.
            if (found == values.end())
                continue;
            const Instruction& in = *found->second;
            const auto& w = in.words;
            if (isConstant(in.opcode))
                continue;
            if (in.opcode == SpvOpVariable) {
                // A uniform buffer is noted and the walk ends there. A local or private variable
                // stands for the values stored into it, and a variable of another storage class,
                // such as an input, makes the condition unfoldable.
                if (uniformVariable(in)) {
                    read.insert(id);
                } else if (w[2] == SpvStorageClassFunction || w[2] == SpvStorageClassPrivate) {
                    for (uint32_t value : stores[id])
                        walk.push_back(value);
                } else {
                    foldable = false;
                }
                continue;
            }
            // Sampling, reading and querying images depend on more than constants. The return
            // values of a called function are not traced, so the result of a call counts as
            // unknown as well.
            if ((in.opcode >= SpvOpSampledImage && in.opcode <= SpvOpImageQuerySamples) ||
                in.opcode == SpvOpFunctionCall) {
                foldable = false;
                continue;
            }
            // A pointer stored through: what was stored there too.
            for (uint32_t value : stores[id])
                walk.push_back(value);
            // An extended instruction's set and number are no values.
            for (size_t k = in.opcode == SpvOpExtInst ? 4 : 2; k < w.size(); ++k)
                walk.push_back(w[k]);
        }
        // The buffers of a condition that cannot be folded are dropped together, but one of them
        // may still come in through another condition that can.
        if (foldable)
            buffers.insert(read.begin(), read.end());
    }

    std::vector<uint32_t> bindings;
    for (uint32_t variable : buffers) {
        bool hasBinding = false;
        const uint32_t binding = decoration(variable, SpvDecorationBinding, &hasBinding);
        if (hasBinding && std::find(bindings.begin(), bindings.end(), binding) == bindings.end())
            bindings.push_back(binding);
    }
    // The set above is ordered by variable id, which says nothing about the order of the bindings.
    std::sort(bindings.begin(), bindings.end());
    return bindings;
}

// Moves the uniform buffers at the given bindings to the StorageBuffer class without touching
// their struct types, so member offsets and loaded values stay the same. The variables change
// first, then the access chains into them, since a chain's pointer type must have the storage
// class of its base. The new decorations and, for older modules, the extension come last.
void Module::makeStorageBuffers(const std::vector<uint32_t>& bindings)
{
    if (bindings.empty())
        return;
    // The pointer type of a storage class to a pointee, made when missing
    // (after the same pointee's uniform pointer, which follows the pointee).
    auto storagePointer = [&](uint32_t uniformPointer) -> uint32_t {
        uint32_t pointee = 0;
        size_t at = 0;
        for (size_t i = 0; i < instructions_.size(); ++i) {
            const auto& in = instructions_[i];
            if (in.opcode == SpvOpTypePointer && in.words.size() >= 3 && in.words[0] == uniformPointer) {
                pointee = in.words[2];
                at = i;
            }
        }
        // A pointer type to the same pointee is taken over wherever it comes from, so several
        // buffers and chains can share one.
        for (const auto& in : instructions_)
            if (in.opcode == SpvOpTypePointer && in.words.size() >= 3 && in.words[1] == SpvStorageClassStorageBuffer &&
                in.words[2] == pointee)
                return in.words[0];
        const uint32_t id = newId();
        instructions_.insert(instructions_.begin() + long(at) + 1,
                             Instruction{SpvOpTypePointer, {id, SpvStorageClassStorageBuffer, pointee}});
        return id;
    };

    std::set<uint32_t> converted;
    for (auto& in : instructions_) {
        if (in.opcode != SpvOpVariable || in.words.size() < 3 || in.words[2] != SpvStorageClassUniform)
            continue;
        bool hasBinding = false;
        const uint32_t binding = decoration(in.words[1], SpvDecorationBinding, &hasBinding);
        if (hasBinding && std::find(bindings.begin(), bindings.end(), binding) != bindings.end())
            converted.insert(in.words[1]);
    }
    if (converted.empty())
        return;
    // Positions move as types are added: each change looks its instruction
    // up by id.
    auto findValue = [&](uint32_t id) -> Instruction* {
        for (auto& in : instructions_)
            if (definesValue(in.opcode) && in.words.size() >= 2 && in.words[1] == id)
                return &in;
        return nullptr;
    };
    for (uint32_t variable : converted) {
        const uint32_t pointer = storagePointer(findValue(variable)->words[0]);
        // Looked up again because storagePointer may have inserted a type, which moves the list's
        // elements and invalidates earlier pointers into it. The chains below need the same.
        Instruction* in = findValue(variable);
        in->words[0] = pointer;
        in->words[2] = SpvStorageClassStorageBuffer;
    }
    // Pointers into them: access chains, in order of definition.
    std::vector<uint32_t> chains;
    for (const auto& in : instructions_)
        if ((in.opcode == SpvOpAccessChain || in.opcode == SpvOpInBoundsAccessChain) && in.words.size() >= 3)
            chains.push_back(in.words[1]);
    for (uint32_t id : chains) {
        Instruction* chain = findValue(id);
        if (!chain || !converted.count(chain->words[2]))
            continue;
        const uint32_t pointer = storagePointer(chain->words[0]);
        chain = findValue(id);
        chain->words[0] = pointer;
        // A chain can start from another chain. Adding its id here lets a later chain pass the
        // test above, which works because the ids were collected in order of definition, the base
        // before what builds on it.
        converted.insert(id);
    }
    // Read-only, as a constant buffer is.
    size_t decorations = 0;
    for (size_t i = 0; i < instructions_.size(); ++i)
        if (instructions_[i].opcode == SpvOpDecorate)
            decorations = i + 1;
    // By now the set holds the ids of access chains as well, and only the variables take the
    // decoration. The insertions do not disturb the place, which stays within the annotations.
    for (uint32_t variable : converted)
        if (findValue(variable) && findValue(variable)->opcode == SpvOpVariable)
            instructions_.insert(instructions_.begin() + long(decorations),
                                 Instruction{SpvOpDecorate, {variable, SpvDecorationNonWritable}});
    requireStorageBufferClass();
}

// Makes the StorageBuffer class legal in the module. The extension goes behind the last capability
// or extension, the place SPIR-V gives it, and is not declared twice.
void Module::requireStorageBufferClass()
{
    // Before SPIR-V 1.3 the storage class is an extension's.
    constexpr uint32_t StorageBufferVersion = 0x00010300;
    // The version word has the major number in its third byte and the minor in its second, so a
    // plain comparison orders versions: 0x00010000 for 1.0 is below 0x00010300 for 1.3.
    if (header_[1] >= StorageBufferVersion)
        return;
    const std::string name = "SPV_KHR_storage_buffer_storage_class";
    size_t at = 0;
    for (size_t i = 0; i < instructions_.size(); ++i) {
        const Instruction& in = instructions_[i];
        if (in.opcode == SpvOpExtension && literalString(in.words, 0) == name)
            return;
        if (in.opcode == SpvOpCapability || in.opcode == SpvOpExtension)
            at = i + 1;
    }
    std::vector<uint32_t> literal(name.size() / 4 + 1, 0);
    // The name has 36 characters, so 36 / 4 + 1 = 10 words are set aside and the last stays zero
    // as the terminator. Copying the bytes gives SPIR-V's order within a word on a little-endian
    // host.
    std::memcpy(literal.data(), name.data(), name.size());
    instructions_.insert(instructions_.begin() + long(at), Instruction{SpvOpExtension, literal});
}

} // namespace Platform::Gpu::Spirv

namespace Platform::Gpu::Spirv {

namespace {

// How much more than another instruction an image instruction (a sample, a
// read, a write) counts towards a loop's weight: it costs a software device
// tens of instructions.
constexpr uint32_t ImageInstructionWeight = 8;
// The most loops counted in one function with its calls: more, a loop of
// it counts as so many, and a device's limit is passed at once.
constexpr uint32_t MostCountedLoops = 1u << 24;
// The first SPIR-V version whose entry points list every global variable
// they use, Private ones too.
constexpr uint32_t VersionListingAllGlobals = 0x00010400;

// The two ranges take in sampling, fetching, gathering, reading and writing, with their sparse
// forms. Queries of size or levels lie outside and count as ordinary instructions.
bool isImageInstruction(uint32_t opcode)
{
    return (opcode >= SpvOpImageSampleImplicitLod && opcode <= SpvOpImageWrite) ||
           (opcode >= SpvOpImageSparseSampleImplicitLod && opcode <= SpvOpImageSparseRead);
}

// OpDemoteToHelperInvocation is listed although a block goes on after it. boundLoops keeps the
// last match in a block, so the branch that follows a demotion still becomes the block's
// terminator.
bool isTerminator(uint32_t opcode)
{
    return opcode == SpvOpBranch || opcode == SpvOpBranchConditional || opcode == SpvOpSwitch ||
           opcode == SpvOpKill || opcode == SpvOpReturn || opcode == SpvOpReturnValue ||
           opcode == SpvOpUnreachable || opcode == SpvOpTerminateInvocation || opcode == SpvOpDemoteToHelperInvocation;
}

// The first of these instructions marks the end of a module's annotations. boundLoops puts its
// decorations right before it, where SPIR-V still allows them.
bool isDeclaration(uint32_t opcode)
{
    return (opcode >= SpvOpTypeVoid && opcode <= SpvOpTypeForwardPointer) || isConstant(opcode) ||
           opcode == SpvOpVariable || opcode == SpvOpUndef || opcode == SpvOpFunction;
}

} // namespace

bool Module::hasSpecConstant(uint32_t specId) const
{
    return specConstant(specId) != 0;
}

// Looks through the module and the declarations not yet inserted, so that asking twice within one
// edit gives one id. A new declaration is only appended to `declarations`, and the caller has to
// place it in the module. The comparison takes operand 0 as the result id, which holds for types
// but not for constants or variables, whose type comes first.
uint32_t Module::findOrDeclare(std::vector<Instruction>& declarations, uint32_t opcode,
                               const std::vector<uint32_t>& operands)
{
    const auto matches = [&](const Instruction& in) {
        return in.opcode == opcode && in.words.size() == operands.size() + 1 &&
               std::equal(operands.begin(), operands.end(), in.words.begin() + 1);
    };
    for (const auto* list : {&instructions_, &declarations})
        for (const auto& in : *list)
            if (matches(in))
                return in.words[0];
    const uint32_t id = newId();
    std::vector<uint32_t> words = {id};
    words.insert(words.end(), operands.begin(), operands.end());
    declarations.push_back({opcode, words});
    return id;
}

// Counts for each function its own loops plus those of its calls, a callee once for each place it
// is called from: with 2 loops and two calls to a function of 3 the count is 2 + 3 + 3 = 8. The
// entry count is the largest among the entry points, so it covers whichever of them runs.
Module::LoopCounts Module::loopCounts() const
{
    // The loops of each function and its calls, by function id.
    std::map<uint32_t, std::pair<uint32_t, std::vector<uint32_t>>> own; // loops, callees (once per call)
    uint32_t current = 0;
    std::vector<uint32_t> entries;
    for (const auto& in : instructions_) {
        if (in.opcode == SpvOpEntryPoint && in.words.size() >= 2)
            entries.push_back(in.words[1]);
        // Indexing the map gives a function its record even when it has no loops, and sets
        // `current` for the instructions that follow.
        if (in.opcode == SpvOpFunction && in.words.size() >= 2)
            own[current = in.words[1]];
        else if (in.opcode == SpvOpLoopMerge && current)
            ++own[current].first;
        else if (in.opcode == SpvOpFunctionCall && in.words.size() >= 3 && current)
            own[current].second.push_back(in.words[2]);
    }
    LoopCounts counts;
    // Depth-first through the calls; a call back into a function on the
    // way (recursion, which shaders may not have) makes the counts invalid.
    std::set<uint32_t> onTheWay;
    std::function<bool(uint32_t)> count = [&](uint32_t function) {
        if (counts.byFunction.count(function))
            return true;
        if (!onTheWay.insert(function).second)
            return false;
        const auto found = own.find(function);
        uint64_t total = found == own.end() ? 0 : found->second.first;
        if (found != own.end())
            for (const uint32_t callee : found->second.second) {
                if (!count(callee))
                    return false;
                total += counts.byFunction[callee];
            }
        onTheWay.erase(function);
        // The sum is kept in 64 bits and capped before it is stored, so functions that call each
        // other in long chains cannot overflow the 32-bit count.
        counts.byFunction[function] = uint32_t(std::min<uint64_t>(total, MostCountedLoops));
        return true;
    };
    for (const uint32_t entry : entries) {
        if (!count(entry))
            return {};
        counts.entry = std::max(counts.entry, counts.byFunction[entry]);
    }
    counts.valid = true;
    return counts;
}

// Gives each invocation a limit on its looping. Every back-edge adds the weight of the round to
// one Private counter and the rounds a device would count to another, and goes round again only
// while both are below their specialization constants. The counters are shared by the loops of all
// functions, so the limits hold for the invocation as a whole. The instruction list is replaced
// only at the very end, so a return of false leaves the instructions as they were.
bool Module::boundLoops(uint32_t specId, uint32_t defaultBudget, uint32_t roundLimitSpecId)
{
    // A block of a function: where its label and its terminator are.
    struct Block {
        uint32_t label;
        size_t start;      // the OpLabel
        size_t terminator; // the last instruction
    };
    struct Loop {
        size_t header; // block indices within the function
        uint32_t merge;
    };
    struct Function {
        uint32_t returnType;
        uint32_t id;
        std::vector<Block> blocks;
        std::vector<Loop> loops;
    };
    std::vector<Function> functions;
    // The size of the list stands for "none found yet".
    size_t firstDeclaration = instructions_.size();
    for (size_t i = 0; i < instructions_.size(); ++i) {
        const Instruction& in = instructions_[i];
        if (firstDeclaration == instructions_.size() && isDeclaration(in.opcode))
            firstDeclaration = i;
        if (in.opcode == SpvOpFunction && in.words.size() >= 2) {
            functions.push_back({in.words[0], in.words[1], {}, {}});
        } else if (in.opcode == SpvOpLabel && !in.words.empty() && !functions.empty()) {
            functions.back().blocks.push_back({in.words[0], i, i});
        } else if (!functions.empty() && !functions.back().blocks.empty()) {
            Function& f = functions.back();
            if (isTerminator(in.opcode))
                f.blocks.back().terminator = i;
            // The merge instruction sits in the loop's header, so the block being read is the
            // header.
            if (in.opcode == SpvOpLoopMerge && !in.words.empty())
                f.loops.push_back({f.blocks.size() - 1, in.words[0]});
        }
    }
    bool anyLoop = false;
    for (const Function& f : functions)
        anyLoop = anyLoop || !f.loops.empty();
    // A module without loops is a success but gets neither counters nor specialization constants.
    // hasSpecConstant tells the two outcomes apart, and reportLoopCuts returns false on such a
    // module.
    if (!anyLoop)
        return true;
    if (firstDeclaration == instructions_.size())
        return false;
    const LoopCounts counts = loopCounts();
    if (!counts.valid)
        return false;

    // Types and constants: the scalar types are found or declared once, as
    // SPIR-V wants them unique.
    std::vector<Instruction> declarations;
    const uint32_t uintType = findOrDeclare(declarations, SpvOpTypeInt, {32, 0});
    const uint32_t boolType = findOrDeclare(declarations, SpvOpTypeBool, {});
    const uint32_t counterPointer =
        findOrDeclare(declarations, SpvOpTypePointer, {SpvStorageClassPrivate, uintType});
    // Constants are declared anew on each call: unlike scalar types they may be repeated, and
    // findOrDeclare could not match them, since their type precedes their id.
    auto constant = [&](uint32_t value) {
        const uint32_t id = newId();
        declarations.push_back({SpvOpConstant, {uintType, id, value}});
        return id;
    };
    const uint32_t zero = constant(0);
    const uint32_t budget = newId();
    // The default holds when the pipeline gives no value for the specialization id, so the module
    // is limited even without specialization.
    declarations.push_back({SpvOpSpecConstant, {uintType, budget, defaultBudget}});
    const uint32_t counter = newId();
    declarations.push_back({SpvOpVariable, {counterPointer, counter, SpvStorageClassPrivate, zero}});
    // The rounds, counted as a device counts them, never fewer: they start
    // at the rounds of the loops that no enclosing loop pays for.
    const uint32_t roundLimit = newId();
    declarations.push_back({SpvOpSpecConstant, {uintType, roundLimit, NoLoopRoundLimit}});
    const uint32_t rounds = newId();
    // The braces are evaluated before push_back runs, so the constant with the starting count
    // lands ahead of the variable it initialises.
    declarations.push_back({SpvOpVariable, {counterPointer, rounds, SpvStorageClassPrivate, constant(counts.entry)}});
    std::map<uint32_t, uint32_t> undefined; // type -> OpUndef
    // One undefined value is kept for each type. Declared at module level, it can be used in
    // whichever function needs it.
    auto undefinedOf = [&](uint32_t type) {
        auto found = undefined.find(type);
        if (found != undefined.end())
            return found->second;
        const uint32_t id = newId();
        declarations.push_back({SpvOpUndef, {type, id}});
        return undefined[type] = id;
    };
    std::map<uint32_t, const Instruction*> definitions;
    for (const auto& in : instructions_)
        if (in.opcode == SpvOpPhi && in.words.size() >= 2)
            definitions[in.words[1]] = &in;

    // The edits of the function bodies, by position: instructions put
    // before one, terminators replaced, phi operands added.
    std::map<size_t, std::vector<Instruction>> before;
    // The edits are recorded against the old positions and applied in a single pass at the end.
    // The indices in the blocks and loops, and the pointers in `definitions`, stay valid until
    // then.
    std::map<size_t, Instruction> replaced;
    std::map<size_t, std::vector<uint32_t>> phiOperands;
    for (const Function& f : functions) {
        std::map<uint32_t, size_t> blockOf;
        for (size_t b = 0; b < f.blocks.size(); ++b)
            blockOf[f.blocks[b].label] = b;
        for (const Loop& loop : f.loops) {
            const Block& header = f.blocks[loop.header];
            // The back-edge: the block of the loop, at or after its header,
            // that branches back to it.
            size_t backEdge = f.blocks.size();
            // The search begins with the header itself, since a loop of a single block branches
            // back to its own label.
            for (size_t b = loop.header; b < f.blocks.size() && backEdge == f.blocks.size(); ++b) {
                const Instruction& t = instructions_[f.blocks[b].terminator];
                if ((t.opcode == SpvOpBranch && t.words.size() >= 1 && t.words[0] == header.label) ||
                    (t.opcode == SpvOpBranchConditional && t.words.size() >= 3 &&
                     (t.words[1] == header.label || t.words[2] == header.label)))
                    backEdge = b;
            }
            const auto mergeBlock = blockOf.find(loop.merge);
            if (backEdge == f.blocks.size() || mergeBlock == blockOf.end())
                return false;
            // The weight of a round, and the loops inside the loop (its own
            // and those of the functions it calls): each costs a device one
            // round in every round of this loop, whether it runs or not.
            uint32_t weight = 0;
            uint64_t inner = 0;
            for (size_t i = header.start; i <= f.blocks[backEdge].terminator; ++i) {
                const Instruction& in = instructions_[i];
                if (in.opcode == SpvOpLine || in.opcode == SpvOpNoLine)
                    continue;
                // Counts the instructions as they are written, from the header's label to the
                // back-edge: 20 plain ones and 2 samples weigh 20 + 2 * 8 = 36. A call counts as
                // one here, while the loops of the callee pay into the same counter at their own
                // back-edges.
                weight += isImageInstruction(in.opcode) ? ImageInstructionWeight : 1;
                // Merge instructions up to the header's terminator belong to this loop itself, so
                // only later ones count as inner loops.
                if (in.opcode == SpvOpLoopMerge && i > header.terminator)
                    ++inner;
                if (in.opcode == SpvOpFunctionCall && in.words.size() >= 3) {
                    const auto callee = counts.byFunction.find(in.words[2]);
                    inner += callee == counts.byFunction.end() ? 0 : callee->second;
                }
            }
            inner = std::min<uint64_t>(inner, MostCountedLoops);
            // A round weighs at least its rounds, so that the rounds never
            // pass what the budget lets run.
            weight = std::max(weight, uint32_t(1 + inner));
            const Block& edge = f.blocks[backEdge];
            const size_t terminator = edge.terminator;
            // Merge instructions stay right before the terminator.
            size_t insertAt = terminator;
            // In a loop of a single block the back-edge's block is also the header and holds the
            // OpLoopMerge, so the new instructions have to go in ahead of it.
            if (insertAt > edge.start && (instructions_[insertAt - 1].opcode == SpvOpLoopMerge ||
                                          instructions_[insertAt - 1].opcode == SpvOpSelectionMerge))
                --insertAt;
            std::vector<Instruction>& added = before[insertAt];
            const uint32_t loaded = newId(), counted = newId(), within = newId();
            const uint32_t withinBudget = newId(), roundsLoaded = newId(), roundsCounted = newId(),
                           withinRounds = newId();
            // counterTestedAgainst looks for this chain of load, add and unsigned comparison with
            // the limit as the last operand; a change here has to be made there too.
            added.push_back({SpvOpLoad, {uintType, loaded, counter}});
            added.push_back({SpvOpIAdd, {uintType, counted, loaded, constant(weight)}});
            // The sum is stored before the outcome is known, so a counter at or past its limit
            // remains as the sign of a cut, which reportLoopCuts reads. It never goes down again,
            // so the enclosing loops leave at their next back-edge too. With weight 36 and a
            // budget of 1024, round 28 ends at 1008 and goes on, round 29 ends at 1044 and leaves.
            added.push_back({SpvOpStore, {counter, counted}});
            added.push_back({SpvOpULessThan, {boolType, withinBudget, counted, budget}});
            added.push_back({SpvOpLoad, {uintType, roundsLoaded, rounds}});
            // An outer loop of 3 rounds around an inner one of 4 starts at 2. The inner back-edges
            // add 3 * 4 * 1 = 12 and the outer ones 3 * 2 = 6, which makes 20. With both loops
            // tested in their headers, these are entered 4 + 15 = 19 times, so the count is not
            // below the real one.
            added.push_back({SpvOpIAdd, {uintType, roundsCounted, roundsLoaded, constant(uint32_t(1 + inner))}});
            added.push_back({SpvOpStore, {rounds, roundsCounted}});
            added.push_back({SpvOpULessThan, {boolType, withinRounds, roundsCounted, roundLimit}});
            added.push_back({SpvOpLogicalAnd, {boolType, within, withinBudget, withinRounds}});
            const Instruction& t = instructions_[terminator];
            if (t.opcode == SpvOpBranchConditional) {
                // A loop whose back-edge decides already (a do-while) leaves
                // where it leaves anyway.
                const uint32_t condition = newId();
                // When true means another round, the limits are joined with AND; when false does,
                // their negation is joined with OR, so that reaching a limit leaves in both cases.
                // The targets stay the same, so no block gains a predecessor and no phi needs
                // another operand.
                if (t.words[1] == header.label) {
                    added.push_back({SpvOpLogicalAnd, {boolType, condition, t.words[0], within}});
                    replaced[terminator] = {SpvOpBranchConditional, {condition, header.label, t.words[2]}};
                } else {
                    const uint32_t past = newId();
                    added.push_back({SpvOpLogicalNot, {boolType, past, within}});
                    added.push_back({SpvOpLogicalOr, {boolType, condition, t.words[0], past}});
                    replaced[terminator] = {SpvOpBranchConditional, {condition, t.words[1], header.label}};
                }
                continue;
            }
            replaced[terminator] = {SpvOpBranchConditional, {within, header.label, loop.merge}};
            // The merge block gains the back-edge as a predecessor: each of
            // its phis takes the value the loop's own phi would carry into
            // the next round, or an undefined one.
            const Block& merge = f.blocks[mergeBlock->second];
            for (size_t i = merge.start + 1; i < merge.terminator; ++i) {
                const Instruction& phi = instructions_[i];
                if (phi.opcode == SpvOpLine || phi.opcode == SpvOpNoLine)
                    continue;
                if (phi.opcode != SpvOpPhi)
                    break;
                uint32_t value = undefinedOf(phi.words[0]);
                // A phi holds its type and id, then pairs of value and predecessor. If the merge
                // block takes the header's phi `i`, which receives `next` over the back-edge, then
                // the new edge has to bring `next` too, the value `i` would have had in the
                // following round.
                for (size_t k = 2; k + 1 < phi.words.size(); k += 2) {
                    const auto carried = definitions.find(phi.words[k]);
                    if (carried == definitions.end())
                        continue;
                    // The header's phi: its operand from the back-edge.
                    bool headerPhi = false;
                    // The definitions point into the instruction list, so comparing addresses
                    // tells whether the phi stands in this loop's header and not in another block.
                    for (size_t h = header.start + 1; h < header.terminator; ++h)
                        headerPhi = headerPhi || &instructions_[h] == carried->second;
                    if (!headerPhi)
                        continue;
                    const auto& operands = carried->second->words;
                    for (size_t m = 2; m + 1 < operands.size(); m += 2)
                        if (operands[m + 1] == edge.label)
                            value = operands[m];
                }
                std::vector<uint32_t>& extra = phiOperands[i];
                extra.push_back(value);
                extra.push_back(edge.label);
            }
            // A loop that never ended had nothing after it: its merge block
            // ends the function now.
            if (instructions_[merge.terminator].opcode == SpvOpUnreachable) {
                // OpReturn is valid only in a function whose return type is void; another function
                // has to return a value, and an undefined one satisfies its type.
                bool returnsNothing = false;
                for (const auto& in : instructions_)
                    returnsNothing = returnsNothing || (in.opcode == SpvOpTypeVoid && in.words[0] == f.returnType);
                replaced[merge.terminator] = returnsNothing ? Instruction{SpvOpReturn, {}}
                                                            : Instruction{SpvOpReturnValue, {undefinedOf(f.returnType)}};
            }
        }
    }

    std::vector<Instruction> edited;
    edited.reserve(instructions_.size() + declarations.size() + 16);
    for (size_t i = 0; i < instructions_.size(); ++i) {
        if (i == firstDeclaration) {
            // The specialization ids are attached at the last place before the first type or
            // constant, where the annotations end.
            edited.push_back({SpvOpDecorate, {budget, SpvDecorationSpecId, specId}});
            edited.push_back({SpvOpDecorate, {roundLimit, SpvDecorationSpecId, roundLimitSpecId}});
        }
        // The new declarations go right before the first function.
        if (instructions_[i].opcode == SpvOpFunction && !declarations.empty()) {
            edited.insert(edited.end(), declarations.begin(), declarations.end());
            declarations.clear();
        }
        // Added instructions precede the old one at their position, so the limits are computed
        // before the replaced terminator uses them.
        if (auto added = before.find(i); added != before.end())
            edited.insert(edited.end(), added->second.begin(), added->second.end());
        Instruction in = instructions_[i];
        if (auto replacement = replaced.find(i); replacement != replaced.end())
            in = replacement->second;
        if (auto extra = phiOperands.find(i); extra != phiOperands.end())
            in.words.insert(in.words.end(), extra->second.begin(), extra->second.end());
        if (in.opcode == SpvOpEntryPoint && header_[1] >= VersionListingAllGlobals) {
            in.words.push_back(counter);
            in.words.push_back(rounds);
        }
        edited.push_back(std::move(in));
    }
    instructions_ = std::move(edited);
    return true;
}

// Returns the id of the decorated constant, not its value. Ids in SPIR-V start at 1, so 0 can
// stand for "none".
uint32_t Module::specConstant(uint32_t specId) const
{
    for (const auto& in : instructions_)
        if (in.opcode == SpvOpDecorate && in.words.size() >= 3 && in.words[1] == SpvDecorationSpecId &&
            in.words[2] == specId)
            return in.words[0];
    return 0;
}

// Goes back from a comparison with the limit to the variable that was loaded for it. One match is
// enough, since the back-edges share the same counters. The result is 0 when the constant or such
// a test is missing, as in a module that boundLoops has not changed.
uint32_t Module::counterTestedAgainst(uint32_t specId) const
{
    const uint32_t limit = specConstant(specId);
    if (!limit)
        return 0;
    auto definition = [&](uint32_t id) -> const Instruction* {
        for (const auto& in : instructions_)
            if (definesValue(in.opcode) && in.words.size() >= 2 && in.words[1] == id)
                return &in;
        return nullptr;
    };
    // A back-edge's test as boundLoops writes it: (counter + n) < limit.
    for (const auto& in : instructions_) {
        if (in.opcode != SpvOpULessThan || in.words.size() < 4 || in.words[3] != limit)
            continue;
        const Instruction* sum = definition(in.words[2]);
        const Instruction* loaded = sum && sum->opcode == SpvOpIAdd ? definition(sum->words[2]) : nullptr;
        if (loaded && loaded->opcode == SpvOpLoad && loaded->words.size() >= 3)
            return loaded->words[2];
    }
    return 0;
}

// Adds a storage buffer of two words in set 0 and, before an invocation returns or is discarded,
// sets a word to 1 if its counter has reached the limit. With countGroupRounds the round limit is
// also tested against the rounds of the whole subgroup. The binding must not be in use by the
// shader. A missing counter returns false before anything has changed.
bool Module::reportLoopCuts(uint32_t specId, uint32_t roundLimitSpecId, uint32_t binding, bool countGroupRounds)
{
    // The counters and what they are compared with: the budget's report
    // goes to the first word, the round limit's to the second.
    struct Report {
        uint32_t counter, limit;
    };
    std::vector<Report> reports;
    // The order here fixes the words of the report, and reports[1] is relied on below as the round
    // counter with its limit.
    for (const uint32_t id : {specId, roundLimitSpecId}) {
        const uint32_t counter = counterTestedAgainst(id);
        if (!counter)
            return false;
        reports.push_back({counter, specConstant(id)});
    }

    std::vector<Instruction> declarations;
    const uint32_t uintType = findOrDeclare(declarations, SpvOpTypeInt, {32, 0});
    const uint32_t boolType = findOrDeclare(declarations, SpvOpTypeBool, {});
    const uint32_t block = newId();
    // The struct is declared anew and not looked up, because it gets block and offset decorations
    // that must not fall on a type the shader uses itself.
    declarations.push_back({SpvOpTypeStruct, {block, uintType, uintType}});
    const uint32_t blockPointer = newId();
    declarations.push_back({SpvOpTypePointer, {blockPointer, SpvStorageClassStorageBuffer, block}});
    const uint32_t wordPointer =
        findOrDeclare(declarations, SpvOpTypePointer, {SpvStorageClassStorageBuffer, uintType});
    const uint32_t flag = newId();
    declarations.push_back({SpvOpVariable, {blockPointer, flag, SpvStorageClassStorageBuffer}});
    const uint32_t zero = newId(), one = newId();
    declarations.push_back({SpvOpConstant, {uintType, zero, 0}});
    declarations.push_back({SpvOpConstant, {uintType, one, 1}});
    // The subgroup's rounds: the elected invocations' counts, the rounds
    // counter's start (the loops passed) and what each back-edge adds to
    // it (by the counter's new value), the entry points.
    const uint32_t rounds = reports[1].counter, roundLimit = reports[1].limit;
    uint32_t electedRounds = 0, subgroupScope = 0, roundsAtStart = zero;
    std::map<uint32_t, uint32_t> added; // an OpIAdd's result -> its second operand
    std::set<uint32_t> entryFunctions;
    if (countGroupRounds) {
        const uint32_t privatePointer =
            findOrDeclare(declarations, SpvOpTypePointer, {SpvStorageClassPrivate, uintType});
        electedRounds = newId();
        declarations.push_back({SpvOpVariable, {privatePointer, electedRounds, SpvStorageClassPrivate, zero}});
        subgroupScope = newId();
        declarations.push_back({SpvOpConstant, {uintType, subgroupScope, SpvScopeSubgroup}});
        // Reads back what boundLoops wrote: the initialiser of the round counter and, for each
        // addition in the module, its second operand. Additions of the shader's own are collected
        // too; they drop out later, when only a store into the round counter counts.
        for (const auto& in : instructions_) {
            if (in.opcode == SpvOpVariable && in.words.size() >= 4 && in.words[1] == rounds)
                roundsAtStart = in.words[3];
            else if (in.opcode == SpvOpIAdd && in.words.size() >= 4)
                added[in.words[1]] = in.words[3];
            else if (in.opcode == SpvOpEntryPoint && in.words.size() >= 2)
                entryFunctions.insert(in.words[1]);
        }
    }
    // A demoted invocation leaves the subgroup's operations, and its rounds
    // with it. Where nothing it could still do shows (no writes to memory
    // or images, no atomics, no question whether it is a helper), its
    // demotion waits for the entry point's end, after the subgroup's sum.
    bool delayDemotion = false;
    for (const auto& in : instructions_)
        delayDemotion = delayDemotion || (countGroupRounds && in.opcode == SpvOpDemoteToHelperInvocation);
    uint32_t demoted = 0, demotedTrue = 0;
    if (delayDemotion) {
        // The storage class of each pointer, by its type.
        std::map<uint32_t, uint32_t> pointerTypes, classOf;
        // Types are declared before the values that use them, so one pass is enough to know the
        // storage class behind each pointer.
        for (const auto& in : instructions_) {
            if (in.opcode == SpvOpTypePointer && in.words.size() >= 2)
                pointerTypes[in.words[0]] = in.words[1];
            else if (definesValue(in.opcode) && in.words.size() >= 2 && pointerTypes.count(in.words[0]))
                classOf[in.words[1]] = pointerTypes[in.words[0]];
        }
        for (const auto& in : instructions_) {
            const bool atomic = (in.opcode >= SpvOpAtomicLoad && in.opcode <= SpvOpAtomicXor) ||
                                in.opcode == SpvOpAtomicFlagTestAndSet || in.opcode == SpvOpAtomicFlagClear ||
                                in.opcode == SpvOpAtomicFAddEXT || in.opcode == SpvOpAtomicFMinEXT ||
                                in.opcode == SpvOpAtomicFMaxEXT;
            bool outsideStore = false;
            if ((in.opcode == SpvOpStore || in.opcode == SpvOpCopyMemory || in.opcode == SpvOpCopyMemorySized) &&
                !in.words.empty()) {
                // A pointer of unknown class is taken as memory others can see, which keeps the
                // demotion where it is. Stores to outputs do not stand in the way, since a demoted
                // invocation's outputs are discarded in the end anyway.
                const auto found = classOf.find(in.words[0]);
                outsideStore = found == classOf.end() || (found->second != SpvStorageClassFunction &&
                                                          found->second != SpvStorageClassPrivate &&
                                                          found->second != SpvStorageClassOutput);
            }
            if (atomic || outsideStore || in.opcode == SpvOpImageWrite || in.opcode == SpvOpIsHelperInvocationEXT)
                delayDemotion = false;
        }
    }
    if (delayDemotion) {
        const uint32_t boolPointer = findOrDeclare(declarations, SpvOpTypePointer, {SpvStorageClassPrivate, boolType});
        const uint32_t demotedFalse = newId();
        demotedTrue = newId();
        declarations.push_back({SpvOpConstantFalse, {boolType, demotedFalse}});
        declarations.push_back({SpvOpConstantTrue, {boolType, demotedTrue}});
        demoted = newId();
        declarations.push_back({SpvOpVariable, {boolPointer, demoted, SpvStorageClassPrivate, demotedFalse}});
    }
    // if (past && word == 0) word = 1, for the word `r`. Only the first
    // cut invocations write the word, which the others then read from
    // their caches.
    auto markIf = [&](std::vector<Instruction>& edited, uint32_t past, size_t r) {
        // The branch ends the current block, and whatever is emitted next continues under the
        // `after` label. A counter at 1044 with a limit of 1024 and a word still at 0 takes the
        // branch and stores 1; once the word is 1, the store is skipped.
        const uint32_t word = newId(), seen = newId(), unset = newId(), cut = newId(), mark = newId(),
                       after = newId();
        edited.push_back({SpvOpAccessChain, {wordPointer, word, flag, r == 0 ? zero : one}});
        edited.push_back({SpvOpLoad, {uintType, seen, word}});
        edited.push_back({SpvOpIEqual, {boolType, unset, seen, zero}});
        edited.push_back({SpvOpLogicalAnd, {boolType, cut, past, unset}});
        edited.push_back({SpvOpSelectionMerge, {after, SpvSelectionControlMaskNone}});
        edited.push_back({SpvOpBranchConditional, {cut, mark, after}});
        edited.push_back({SpvOpLabel, {mark}});
        edited.push_back({SpvOpStore, {word, one}});
        edited.push_back({SpvOpBranch, {after}});
        edited.push_back({SpvOpLabel, {after}});
    };
    const std::vector<Instruction> annotations = {
        {SpvOpDecorate, {block, SpvDecorationBlock}},
        {SpvOpMemberDecorate, {block, 0, SpvDecorationOffset, 0}},
        {SpvOpMemberDecorate, {block, 1, SpvDecorationOffset, 4}},
        {SpvOpDecorate, {flag, SpvDecorationDescriptorSet, 0}},
        {SpvOpDecorate, {flag, SpvDecorationBinding, binding}},
    };
    // A module that passed the search for the counters has at least the OpDecorate of their
    // specialization ids, so a real position is found. The new annotations go right behind it.
    size_t lastAnnotation = 0;
    for (size_t i = 0; i < instructions_.size(); ++i)
        if (instructions_[i].opcode == SpvOpDecorate || instructions_[i].opcode == SpvOpMemberDecorate)
            lastAnnotation = i;

    std::vector<Instruction> edited;
    edited.reserve(instructions_.size() + declarations.size() + annotations.size() + 64);
    bool inFunction = false;
    uint32_t function = 0;
    for (size_t i = 0; i < instructions_.size(); ++i) {
        Instruction in = instructions_[i];
        if (in.opcode == SpvOpFunction && !declarations.empty()) {
            edited.insert(edited.end(), declarations.begin(), declarations.end());
            declarations.clear();
        }
        if (in.opcode == SpvOpFunction && in.words.size() >= 2)
            function = in.words[1];
        inFunction = (inFunction || in.opcode == SpvOpFunction) && in.opcode != SpvOpFunctionEnd;
        // A demoted invocation goes on as a helper, whose stores are lost
        // and which the subgroup's operations need not see: its rounds
        // are reported before it. (Not in a loop's header, which the
        // report's own blocks would split from its merge instruction.)
        if (delayDemotion && in.opcode == SpvOpDemoteToHelperInvocation) {
            // The demotion is left out here and only noted. The invocation runs on as an ordinary
            // one and is demoted at the entry point's return.
            edited.push_back({SpvOpStore, {demoted, demotedTrue}});
            continue;
        }
        bool demotes = in.opcode == SpvOpDemoteToHelperInvocation;
        // Looks ahead to the end of the block and gives up the report if an OpLoopMerge comes
        // first.
        for (size_t k = i + 1; demotes && k < instructions_.size() && !isTerminator(instructions_[k].opcode); ++k)
            demotes = instructions_[k].opcode != SpvOpLoopMerge;
        const bool discards = in.opcode == SpvOpKill || in.opcode == SpvOpTerminateInvocation || demotes;
        const bool ends = in.opcode == SpvOpReturn || in.opcode == SpvOpReturnValue || discards;
        for (size_t r = 0; inFunction && ends && r < reports.size(); ++r) {
            // counter >= limit; then the block's own end.
            const uint32_t loaded = newId(), past = newId();
            edited.push_back({SpvOpLoad, {uintType, loaded, reports[r].counter}});
            edited.push_back({SpvOpUGreaterThanEqual, {boolType, past, loaded, reports[r].limit}});
            markIf(edited, past, r);
        }
        // The subgroup's rounds, where its invocations are together again
        // (the entry point's returns) or are about to be lost to it (those
        // discarded, whose rounds its return would not see).
        if (countGroupRounds && inFunction && (discards || (ends && entryFunctions.count(function)))) {
            // The elected invocations differ from round to round, so only the sum over the
            // subgroup is complete. With a start of 2 and 10 passes of a back-edge that adds 1,
            // the total is 12, however the 10 were spread. The start is added once, after the sum,
            // and not once for each invocation.
            const uint32_t loaded = newId(), sum = newId(), total = newId(), past = newId();
            edited.push_back({SpvOpLoad, {uintType, loaded, electedRounds}});
            edited.push_back({SpvOpGroupNonUniformIAdd, {uintType, sum, subgroupScope, SpvGroupOperationReduce, loaded}});
            edited.push_back({SpvOpIAdd, {uintType, total, sum, roundsAtStart}});
            edited.push_back({SpvOpUGreaterThanEqual, {boolType, past, total, roundLimit}});
            markIf(edited, past, 1);
        }
        if (delayDemotion && inFunction && ends && !discards && entryFunctions.count(function)) {
            // This follows the subgroup's sum, so the invocation has still taken part in it. The
            // demotion comes under a branch because only the invocations that were marked may lose
            // their outputs.
            const uint32_t wasDemoted = newId(), demote = newId(), after = newId();
            edited.push_back({SpvOpLoad, {boolType, wasDemoted, demoted}});
            edited.push_back({SpvOpSelectionMerge, {after, SpvSelectionControlMaskNone}});
            edited.push_back({SpvOpBranchConditional, {wasDemoted, demote, after}});
            edited.push_back({SpvOpLabel, {demote}});
            edited.push_back({SpvOpDemoteToHelperInvocation, {}});
            edited.push_back({SpvOpBranch, {after}});
            edited.push_back({SpvOpLabel, {after}});
        }
        if (in.opcode == SpvOpEntryPoint && header_[1] >= VersionListingAllGlobals) {
            in.words.push_back(flag);
            if (countGroupRounds)
                in.words.push_back(electedRounds);
            if (delayDemotion)
                in.words.push_back(demoted);
        }
        // Recognises the store that boundLoops put before a back-edge: its target is the round
        // counter and its value the result of an addition.
        const bool backEdgeRounds = countGroupRounds && in.opcode == SpvOpStore && in.words.size() >= 2 &&
                                    in.words[0] == rounds && added.count(in.words[1]);
        // Read before `in` is moved into the new list, after which its operands are gone.
        const uint32_t roundsAdded = backEdgeRounds ? added[in.words[1]] : 0;
        edited.push_back(std::move(in));
        if (backEdgeRounds) {
            // One invocation of those that take the back-edge counts it.
            const uint32_t elected = newId(), counted = newId(), loaded = newId(), sum = newId();
            // The election is true for exactly one of the active invocations. If 8 of them take a
            // back-edge that adds 3, one adds 3 to its private count and seven add 0, so the
            // group's pass counts once.
            edited.push_back({SpvOpGroupNonUniformElect, {boolType, elected, subgroupScope}});
            edited.push_back({SpvOpSelect, {uintType, counted, elected, roundsAdded, zero}});
            edited.push_back({SpvOpLoad, {uintType, loaded, electedRounds}});
            edited.push_back({SpvOpIAdd, {uintType, sum, loaded, counted}});
            edited.push_back({SpvOpStore, {electedRounds, sum}});
        }
        if (i == lastAnnotation)
            edited.insert(edited.end(), annotations.begin(), annotations.end());
    }
    instructions_ = std::move(edited);
    // Works on the instruction list itself, so it has to follow the exchange above. Its check uses
    // the module's own version, before that is raised below.
    requireStorageBufferClass();
    if (countGroupRounds) {
        // Subgroup operations came with SPIR-V 1.3.
        constexpr uint32_t GroupNonUniformVersion = 0x00010300;
        // Raising an older module to exactly 1.3 stays below the version from which entry points
        // list all their global variables, so the interface lists written above remain right.
        header_[1] = std::max(header_[1], GroupNonUniformVersion);
        addCapability(SpvCapabilityGroupNonUniform);
        addCapability(SpvCapabilityGroupNonUniformArithmetic);
    }
    return true;
}

} // namespace Platform::Gpu::Spirv

namespace Platform::Gpu::Spirv {

namespace {

// The loop weight one call may run in all, over every invocation: on the
// software device, a few seconds at most for the largest call.
constexpr uint64_t CallLoopWeight = uint64_t{1} << 35;
// The least budget of an invocation, however many the call has: loops of a
// few hundred light rounds (a blur's samples) always run to their end.
constexpr uint32_t LeastLoopBudget = 1u << 10;
// The greatest, well below the counter's wrap.
constexpr uint32_t GreatestLoopBudget = 1u << 26;

} // namespace

// Splits the weight allowed for a call evenly among its invocations and rounds down to a power of
// two within the limits. For 1920 x 1080 = 2073600 invocations the share is 16570 and the budget
// 16384. Zero invocations count as one and get the greatest budget. Above 2^25 invocations the
// share falls below 1024, yet each still gets 1024.
uint32_t loopBudgetFor(uint64_t invocations)
{
    const uint64_t share = CallLoopWeight / std::max<uint64_t>(invocations, 1);
    uint32_t budget = LeastLoopBudget;
    // Doubling leaves only the 17 values from 2^10 to 2^26, so similar sizes of call get the same
    // budget.
    while (budget < GreatestLoopBudget && uint64_t{budget} * 2 <= share)
        budget *= 2;
    return budget;
}

} // namespace Platform::Gpu::Spirv

namespace Platform::Gpu::Spirv {

// Builds a small compute module that shows how many rounds of a loop a device really runs. The
// buffer at set 0, binding 0 holds the rounds asked for in its first word and receives the rounds
// run in its second; a smaller second word means that the loop was cut short. `threads` is the
// size of the workgroup along x, and its invocations all write the same word.
std::vector<uint32_t> loopRoundProbe(uint32_t threads)
{
    // The ids of the module, in order.
    enum : uint32_t {
        // SPIR-V ids start at 1, and `Bound` has to stay last: as the enumerator behind the
        // greatest id it is the bound the header needs.
        Main = 1, Void, MainType, Uint, Bool, Block, BlockPointer, WordPointer, Buffer, Zero, One, Entry, AskedPointer,
        Asked, RunPointer, Header, Round, Go, Body, Next, Continue, Merge, Bound
    };
    // With version 1.3 the StorageBuffer class belongs to the core, so the module needs no
    // extension for it.
    std::vector<uint32_t> words = {SpvMagicNumber, 0x00010300, 0, Bound, 0};
    auto add = [&](uint32_t opcode, std::initializer_list<uint32_t> operands) {
        words.push_back(uint32_t(operands.size() + 1) << 16 | opcode);
        words.insert(words.end(), operands);
    };
    add(SpvOpCapability, {SpvCapabilityShader});
    add(SpvOpMemoryModel, {SpvAddressingModelLogical, SpvMemoryModelGLSL450});
    add(SpvOpEntryPoint, {SpvExecutionModelGLCompute, Main, 0x6e69616d, 0}); // "main"
    add(SpvOpExecutionMode, {Main, SpvExecutionModeLocalSize, threads, 1, 1});
    add(SpvOpDecorate, {Block, SpvDecorationBlock});
    add(SpvOpMemberDecorate, {Block, 0, SpvDecorationOffset, 0});
    add(SpvOpMemberDecorate, {Block, 1, SpvDecorationOffset, 4});
    add(SpvOpDecorate, {Buffer, SpvDecorationDescriptorSet, 0});
    add(SpvOpDecorate, {Buffer, SpvDecorationBinding, 0});
    add(SpvOpTypeVoid, {Void});
    add(SpvOpTypeFunction, {MainType, Void});
    add(SpvOpTypeInt, {Uint, 32, 0});
    add(SpvOpTypeBool, {Bool});
    add(SpvOpTypeStruct, {Block, Uint, Uint});
    add(SpvOpTypePointer, {BlockPointer, SpvStorageClassStorageBuffer, Block});
    add(SpvOpTypePointer, {WordPointer, SpvStorageClassStorageBuffer, Uint});
    add(SpvOpVariable, {BlockPointer, Buffer, SpvStorageClassStorageBuffer});
    add(SpvOpConstant, {Uint, Zero, 0});
    add(SpvOpConstant, {Uint, One, 1});
    add(SpvOpFunction, {Void, Main, SpvFunctionControlMaskNone, MainType});
    add(SpvOpLabel, {Entry});
    add(SpvOpAccessChain, {WordPointer, AskedPointer, Buffer, Zero});
    add(SpvOpLoad, {Uint, Asked, AskedPointer});
    add(SpvOpAccessChain, {WordPointer, RunPointer, Buffer, One});
    add(SpvOpBranch, {Header});
    // for (round = 0; round < asked; ) { round += 1; run = round; }
    add(SpvOpLabel, {Header});
    // The count is 0 when coming from the entry block and `Next` when coming round again. A phi
    // may name `Next` although it is defined further down, in the body.
    add(SpvOpPhi, {Uint, Round, Zero, Entry, Next, Continue});
    // Tested before the first round, so a request for 0 runs none and leaves the second word as it
    // was; the host has to clear that word beforehand.
    add(SpvOpULessThan, {Bool, Go, Round, Asked});
    add(SpvOpLoopMerge, {Merge, Continue, SpvLoopControlMaskNone});
    add(SpvOpBranchConditional, {Go, Body, Merge});
    add(SpvOpLabel, {Body});
    add(SpvOpIAdd, {Uint, Next, Round, One});
    // Stored in each round and not once after the loop, so the word holds the last round reached
    // even if the device ends the invocation in the middle of the loop.
    add(SpvOpStore, {RunPointer, Next});
    add(SpvOpBranch, {Continue});
    add(SpvOpLabel, {Continue});
    add(SpvOpBranch, {Header});
    add(SpvOpLabel, {Merge});
    add(SpvOpReturn, {});
    add(SpvOpFunctionEnd, {});
    return words;
}

} // namespace Platform::Gpu::Spirv
