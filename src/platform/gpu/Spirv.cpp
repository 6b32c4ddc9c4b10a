#include "platform/gpu/Spirv.h"

#include "platform/gpu/Types.h"

#include <spirv/unified1/spirv.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace Platform::Gpu::Spirv {

namespace {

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
    if (words.size() < 5 || words[0] != SpvMagicNumber)
        return;
    header_.assign(words.begin(), words.begin() + 5);
    bound_ = words[3];
    size_t i = 5;
    while (i < words.size()) {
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
    out[3] = bound_;
    for (const auto& instruction : instructions_) {
        out.push_back(uint32_t(instruction.words.size() + 1) << 16 | instruction.opcode);
        out.insert(out.end(), instruction.words.begin(), instruction.words.end());
    }
    return out;
}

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

void Module::stripHlslDecorations()
{
    instructions_.erase(
        std::remove_if(instructions_.begin(), instructions_.end(),
                       [](const Instruction& in) {
                           if (in.opcode == SpvOpDecorateString || in.opcode == SpvOpMemberDecorateString)
                               return true;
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

void Module::renameEntryPoints(const std::string& name)
{
    // The literal: the bytes and a terminating zero, packed four to a word.
    std::vector<uint32_t> literal(name.size() / 4 + 1, 0);
    for (size_t i = 0; i < name.size(); ++i)
        literal[i / 4] |= uint32_t(uint8_t(name[i])) << (8 * (i % 4));
    for (Instruction& in : instructions_) {
        if (in.opcode != SpvOpEntryPoint || in.words.size() < 3)
            continue;
        // Operands: execution model, function, name, interface ids.
        const size_t nameWords = literalString(in.words, 2).size() / 4 + 1;
        std::vector<uint32_t> words(in.words.begin(), in.words.begin() + 2);
        words.insert(words.end(), literal.begin(), literal.end());
        if (2 + nameWords < in.words.size())
            words.insert(words.end(), in.words.begin() + 2 + long(nameWords), in.words.end());
        in.words = std::move(words);
    }
}

void Module::setStorageImageFormats(const std::map<uint32_t, uint32_t>& formats)
{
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
        long image = findDefinition(instructions_[size_t(pointer)].words[2]);
        if (image < 0 || instructions_[size_t(image)].opcode != SpvOpTypeImage)
            continue;
        std::vector<uint32_t> wantedWords = instructions_[size_t(image)].words;
        if (wantedWords.size() < 8 || wantedWords[6] != 2 /* storage */ || wantedWords[7] == format)
            continue;
        wantedWords[7] = format;

        // Non-aggregate types may not be declared twice: reuse an identical
        // image type, or declare one right after the original.
        long newImageAt = -1;
        for (size_t i = 0; i < instructions_.size(); ++i) {
            const auto& in = instructions_[i];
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
            uint32_t id = in.words[0];
            in.words[2] = 0;
            instructions_.insert(instructions_.begin() + long(i) + 1,
                                 Instruction{SpvOpDecorate, {id, SpvDecorationIndex, 1}});
            return;
        }
    }
}

void Module::shiftBindings(uint32_t offset)
{
    for (auto& in : instructions_)
        if (in.opcode == SpvOpDecorate && in.words.size() >= 3 && in.words[1] == SpvDecorationBinding)
            in.words[2] += offset;
}

void Module::remapInputLocations(const std::map<uint32_t, uint32_t>& locations)
{
    std::set<uint32_t> inputs;
    for (const auto& in : instructions_)
        if (in.opcode == SpvOpVariable && in.words.size() >= 3 && in.words[2] == SpvStorageClassInput)
            inputs.insert(in.words[1]);
    for (auto& in : instructions_) {
        if (in.opcode == SpvOpDecorate && in.words.size() >= 3 && in.words[1] == SpvDecorationLocation &&
            inputs.count(in.words[0])) {
            auto moved = locations.find(in.words[2]);
            if (moved != locations.end())
                in.words[2] = moved->second;
        }
    }
}

} // namespace Platform::Gpu::Spirv
