#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Edits of compiled SPIR-V that make HLSL compiled by glslang behave on
// Vulkan as it does under Direct3D 11 (register numbers, system-value
// order, coordinate conventions). Internal to the GPU layer.
namespace Platform::Gpu::Spirv {

class Module {
public:
    explicit Module(std::vector<uint32_t> words);

    bool valid() const { return valid_; }
    std::vector<uint32_t> words() const;

    // Removes the HLSL semantic strings and the extensions that carry them,
    // which drivers need not accept (the reflection keeps the semantics).
    void stripHlslDecorations();

    // Sets the image-format word of the storage images bound at the given
    // bindings (binding -> SPIR-V ImageFormat), so that typed loads and
    // stores match the view bound there; fixes the format capabilities.
    void setStorageImageFormats(const std::map<uint32_t, uint32_t>& formats);

    // A fragment output at Location 1 becomes Location 0 Index 1, as Vulkan
    // wants the second colour of dual-source blending.
    void makeDualSourceOutput();

    // Adds `offset` to every descriptor binding, so that two stages can keep
    // their own registers in one descriptor set.
    void shiftBindings(uint32_t offset);

    // Gives every entry point the name `name`: pipelines name the entry
    // point they run, and shaders compiled at run time keep their source's
    // own entry name.
    void renameEntryPoints(const std::string& name);

    // Moves input variables of the given locations to new locations.
    void remapInputLocations(const std::map<uint32_t, uint32_t>& locations);

    // The bindings of the constant buffers whose values decide a branch or
    // the end of a loop (a sample count, a shape), followed through
    // arithmetic, local variables and function arguments. A software device
    // compiles a copy of the shader for such values each time they are
    // bound, and keeps every copy.
    std::vector<uint32_t> branchConstantBindings() const;

    // Makes the constant buffers at the bindings read-only storage buffers,
    // whose values no device compiles into the shader. Their layout stays.
    void makeStorageBuffers(const std::vector<uint32_t>& bindings);

    // Gives every loop of every function a bound: one counter per
    // invocation (a Private variable, so loops in called functions share
    // it) grows at each loop's back-edge by the loop's weight (its
    // instructions, image instructions counting more), and the back-edge
    // leaves the loop once the counter reaches the budget, the
    // specialization constant `specId` (`defaultBudget` until a pipeline
    // sets it). A loop that stays within the budget runs as before. A
    // module without loops stays as it is. False, with the module
    // unchanged, when a loop's shape is not one this handles.
    //
    // A device may stop an invocation's loops after a number of rounds of
    // its own (the software device does, silently: one count per back-edge
    // of any loop, the round in which a loop ends included, and one for
    // each loop that the invocation's code passes without entering it). So
    // a second counter counts rounds as such a device does, never fewer:
    // it starts at the loops of the entry point with its calls (each may
    // end or be passed once outside any other loop) and grows at a loop's
    // back-edge by one and by the loops inside the loop (each may end or be
    // passed once in every round). The back-edge leaves the loop once this
    // counter reaches the specialization constant `roundLimitSpecId` (the
    // device's limit; NoLoopRoundLimit until a pipeline sets it), before
    // the device would stop it. (A device that runs invocations together
    // in SIMD groups counts the group's rounds: where the invocations of
    // one group take different paths, each with its own loops, the paths'
    // rounds add up there, which this count of one invocation does not
    // see; reportLoopCuts counts them.)
    bool boundLoops(uint32_t specId, uint32_t defaultBudget, uint32_t roundLimitSpecId);
    // In a module whose loops boundLoops bounded with `specId` and
    // `roundLimitSpecId`: each invocation that leaves a loop at its budget
    // sets the first word of the storage buffer at descriptor set 0,
    // `binding`, to 1 as it ends (returns or is discarded), and one that
    // leaves a loop at the round limit sets the second word, so that the
    // caller learns its result was cut, and why. False, with the module
    // unchanged, when it has no such budget.
    //
    // With `countGroupRounds` (for a device whose subgroups are the SIMD
    // groups it counts rounds in, with basic and arithmetic subgroup
    // operations in the shader's stage), the rounds of each subgroup are
    // counted too: at each back-edge one elected invocation of those that
    // take it counts the rounds, so that the subgroup's back-edges are each
    // counted once, whichever paths its invocations take; before the entry
    // point returns, and where invocations are discarded, the subgroup's
    // sum (with the rounds of the loops it may pass) reaching the round
    // limit sets the second word as well.
    bool reportLoopCuts(uint32_t specId, uint32_t roundLimitSpecId, uint32_t binding, bool countGroupRounds);
    // Whether a specialization constant carries the id.
    bool hasSpecConstant(uint32_t specId) const;

    // Tables of constants that a shader only reads (an HLSL `static const`
    // array: the front end copies it into a variable of its own before
    // each read at a computed index, and a device compiles every copy
    // element by element) are read from one read-only storage buffer at
    // descriptor set 0, `binding`, instead. Its block has a member per
    // table, laid out as a storage buffer is (std430), and the module
    // carries the block's contents as a constant of the block's type, for
    // takeConstantTables. A variable is such a table when it is an array
    // of 32-bit numbers, vectors, matrices or structures of them, set only
    // as a whole and only to one constant (its initial value or a store),
    // and only read (loads through access chains); the others stay as
    // they are, and so do the tables past MaxConstantTableBytes together.
    // Returns how many variables became reads of the buffer.
    size_t moveConstantTables(uint32_t binding);
    // The contents of the block that moveConstantTables declared at
    // `binding`, laid out as its decorations say, into `bytes` (empty for
    // a module without one), taken out of the module with the constants
    // only they used. False when the module has such a block whose
    // contents it does not carry.
    bool takeConstantTables(uint32_t binding, std::vector<uint8_t>& bytes);

    struct Instruction {
        uint32_t opcode;
        std::vector<uint32_t> words; // operands only
    };

private:

    // The loops of each function counted with those of the functions it
    // calls (once per call), and the most of any entry point's.
    struct LoopCounts {
        bool valid = false; // false for a call graph with a cycle
        uint32_t entry = 0;
        std::map<uint32_t, uint32_t> byFunction;
    };
    LoopCounts loopCounts() const;
    // The id of the specialization constant `specId`; 0 for none.
    uint32_t specConstant(uint32_t specId) const;
    // The Private counter that the back-edges boundLoops wrote compare,
    // after adding to it, with the specialization constant `specId`; 0 for
    // none.
    uint32_t counterTestedAgainst(uint32_t specId) const;

    uint32_t newId() { return bound_++; }
    // The id of the type or constant `opcode` with `operands` (its words
    // after the result id), in the module or among `declarations` still to
    // be inserted; else declared there under a new id. SPIR-V wants types
    // unique.
    uint32_t findOrDeclare(std::vector<Instruction>& declarations, uint32_t opcode,
                           const std::vector<uint32_t>& operands);
    uint32_t decoration(uint32_t id, uint32_t decoration, bool* found) const;
    void addCapability(uint32_t capability);
    void removeCapability(uint32_t capability);
    // Declares the extension of the StorageBuffer class where the version
    // needs it.
    void requireStorageBufferClass();
    // Removes the composite constants nothing uses but `keep` (0: none),
    // with their names, and then the parts only they used.
    void sweepConstants(uint32_t keep);

    std::vector<uint32_t> header_;
    std::vector<Instruction> instructions_;
    uint32_t bound_ = 0;
    bool valid_ = false;
};

// The specialization constant that holds the loop budget of a shader
// compiled at run time (see Module::boundLoops): each invocation's loops
// together leave once their weight reaches it. Pipelines set it to the
// budget the context was given (Context::setLoopBudget), else from the
// number of invocations of the call (see loopBudgetFor).
constexpr uint32_t LoopBudgetSpecId = 0x4c4f4f50;
// The budget of a compiled shader before a pipeline sets one.
constexpr uint32_t DefaultLoopBudget = 1u << 16;
// The specialization constant that holds the device's loop limit, in
// rounds as the device counts them (see Module::boundLoops); pipelines set
// it to the limit the device measured, or leave it at NoLoopRoundLimit.
constexpr uint32_t LoopRoundLimitSpecId = 0x4c4f4f52;
constexpr uint32_t NoLoopRoundLimit = 0xffffffff;

// Where a shader compiled at run time reads its tables of constants (see
// Module::moveConstantTables): past the registers of its stage (u0.. end
// at 55), before the loop-cut report's binding.
constexpr uint32_t ConstantTableBinding = 62;
// The most bytes of tables one shader reads from its buffer: sixteen times
// Direct3D's immediate constant buffer (4,096 registers of 16 bytes), so
// that every table Direct3D accepts, three curves of it beside each other
// too, is read from memory rather than compiled into the shader.
constexpr uint32_t MaxConstantTableBytes = 16 * 4096 * 16;

// A compute shader of `threads` threads a group that probes a device's
// loops: each invocation reads the rounds asked from the first word of the
// storage buffer at descriptor set 0, binding 0, runs a loop of that many
// rounds and writes the rounds run so far into the second word at each
// round. One invocation finds how many rounds a device lets one loop run: a
// device that stops loops leaves fewer there.
std::vector<uint32_t> loopRoundProbe(uint32_t threads);

// The loop budget of each of `invocations` invocations of one call: a share
// of the weight one call may run in all, so that the largest call still
// ends within a fraction of a script's run time on a software device, but
// never less than a floor that ordinary loops stay within. A power of two,
// so that few pipelines differ in it.
uint32_t loopBudgetFor(uint64_t invocations);

// The SPIR-V ImageFormat for a DXGI format (0, Unknown, when there is none).
uint32_t imageFormatOf(uint32_t dxgiFormat);

} // namespace Platform::Gpu::Spirv
