#include "plugin/LuaMemoryCap.h"

#include "plugin/LuaModule.h"

namespace Plugin {

std::atomic<size_t> LuaMemoryCap::limit_{static_cast<size_t>(DefaultMegabytes) * BytesPerMegabyte};

void LuaMemoryCap::setLimit(size_t bytes)
{
    limit_.store(bytes ? bytes : static_cast<size_t>(DefaultMegabytes) * BytesPerMegabyte);
}

size_t LuaMemoryCap::limit() { return limit_.load(); }

LuaMemoryCap::LuaMemoryCap(Lua::Alloc original, void* originalData, size_t used)
    : original_(original), originalData_(originalData), used_(used)
{
}

std::unique_ptr<LuaMemoryCap> LuaMemoryCap::install(const LuaModule& module, lua_State* L)
{
    void* data = nullptr;
    const Lua::Alloc original = module.lua_getallocf(L, &data);
    // What the state took while it was made: the collector counts every
    // byte that went through the memory function.
    constexpr size_t bytesPerKilobyte = 1024;
    const size_t used = static_cast<size_t>(module.lua_gc(L, Lua::gcCount, 0)) * bytesPerKilobyte +
                        static_cast<size_t>(module.lua_gc(L, Lua::gcCountBytes, 0));
    std::unique_ptr<LuaMemoryCap> cap(new LuaMemoryCap(original, data, used));
    module.lua_setallocf(L, &LuaMemoryCap::allocate, cap.get());
    return cap;
}

void LuaMemoryCap::remove(const LuaModule& module, lua_State* L) const
{
    module.lua_setallocf(L, original_, originalData_);
}

LuaMemoryCap* LuaMemoryCap::of(const LuaModule& module, lua_State* L)
{
    if (!L || !module.lua_getallocf)
        return nullptr;
    void* data = nullptr;
    return module.lua_getallocf(L, &data) == &LuaMemoryCap::allocate ? static_cast<LuaMemoryCap*>(data) : nullptr;
}

void* LuaMemoryCap::allocate(void* data, void* block, size_t oldSize, size_t newSize)
{
    auto* cap = static_cast<LuaMemoryCap*>(data);
    if (!block)
        oldSize = 0;
    const bool grows = newSize > oldSize;
    if (cap->refuseNext_ && grows) {
        cap->refuseNext_ = false;
        return nullptr;
    }
    if (cap->enforcing_ > 0 && grows && cap->used_ + (newSize - oldSize) > limit_.load(std::memory_order_relaxed)) {
        cap->reached_ = true;
        return nullptr;
    }
    void* result = cap->original_(cap->originalData_, block, oldSize, newSize);
    if (result || newSize == 0) {
        cap->used_ += newSize;
        cap->used_ = cap->used_ >= oldSize ? cap->used_ - oldSize : 0;
    }
    return result;
}

bool LuaMemoryCap::refuseNextGrowth()
{
    // Outside protected calls a failed request would end the process.
    if (enforcing_ == 0)
        return false;
    refuseNext_ = true;
    return true;
}

void LuaMemoryCap::raiseMemoryError(const LuaModule& module, lua_State* L)
{
    // The smallest request there is; refused, it never returns.
    constexpr size_t requestBytes = 1;
    if (LuaMemoryCap* cap = of(module, L); cap && cap->refuseNextGrowth())
        module.lua_newuserdata(L, requestBytes);
}

LuaMemoryCap::Enforcing::Enforcing(LuaMemoryCap* cap) : cap_(cap)
{
    if (cap_)
        ++cap_->enforcing_;
}

LuaMemoryCap::Enforcing::~Enforcing()
{
    if (cap_ && --cap_->enforcing_ == 0)
        cap_->refuseNext_ = false;
}

} // namespace Plugin
