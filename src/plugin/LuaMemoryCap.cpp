/*
 * Stands between a Lua state and its memory function to count and limit what the state holds.
 * install puts allocate in place with the cap as its data, and from then on the state's requests
 * for memory arrive there. Refusals come in a fixed order: one armed by refuseNextGrowth, then a
 * rung alarm, then the limit. They depend on enforcing_, which Enforcing objects raise and lower,
 * while Deadline objects lend the alarm and its callback. The limit is one atomic value shared by
 * all caps; a cap's own fields are plain and need its state to be used by one thread at a time.
 */
#include "plugin/LuaMemoryCap.h"

#include "platform/process/Memory.h"
#include "platform/sync/ThreadAlarm.h"
#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"

#include <cstring>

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
    // The collector gives whole kilobytes and the remainder apart: 23 and 512 make 23 * 1024 + 512
    // = 24064 bytes. Starting at zero instead would undercount once these early blocks are freed.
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

// The data pointer is cast only when the state's memory function is allocate itself; with another
// function it would point to something else.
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
    // Without a block nothing is given back, so an old size passed along must not lower the growth
    // or the count.
    if (!block)
        oldSize = 0;
    const bool grows = newSize > oldSize;
    if (cap->refuseNext_ && grows) {
        // Disarmed before the refusal, so just one request fails. Requests that shrink or free a
        // block pass and leave it armed.
        cap->refuseNext_ = false;
        return nullptr;
    }
    // Tested ahead of the limit, so a refusal for the alarm does not set reached_.
    if (cap->enforcing_ > 0 && grows && cap->pastDeadline())
        return nullptr;
    // Only the difference counts: with 1000 MB used and a limit of 1024 MB, growing a block from
    // 20 to 50 MB gives 1030 and fails. Landing exactly on the limit passes. The subtraction
    // cannot wrap, as grows is tested first.
    if (cap->enforcing_ > 0 && grows && cap->used_ + (newSize - oldSize) > limit_.load(std::memory_order_relaxed)) {
        cap->reached_ = true;
        return nullptr;
    }
    // The growth is measured, not the block: 8 MB growing by half a megabyte takes the ordinary
    // way below.
    if (cap->enforcing_ > 0 && cap->alarm_ && newSize >= oldSize + ProvidedBlockBytes && !Detail::insideApiFunction())
        return cap->allocateProvided(block, oldSize, newSize);
    void* result = cap->original_(cap->originalData_, block, oldSize, newSize);
    // A free returns null too, so newSize tells it from a failure, which leaves the count alone.
    // Shrinking 40 bytes to 10 with 100 used gives 110 - 40 = 70.
    if (result || newSize == 0) {
        cap->used_ += newSize;
        cap->used_ = cap->used_ >= oldSize ? cap->used_ - oldSize : 0;
    }
    return result;
}

void* LuaMemoryCap::allocateProvided(void* block, size_t oldSize, size_t newSize)
{
    // A new block, so that the old one stays as it was when this one is
    // not handed out.
    void* fresh = original_(originalData_, nullptr, 0, newSize);
    if (!fresh)
        return nullptr;
    if (!Platform::Process::makeResident(fresh, newSize, &LuaMemoryCap::alarmRang, this)) {
        // The new block was not counted yet, so it goes straight back to the original function.
        original_(originalData_, fresh, newSize, 0);
        // Called for its effect: it runs the deadline's callback if that has not happened yet.
        pastDeadline();
        return nullptr;
    }
    if (block) {
        // All of the old block fits, since allocate comes here only for growth.
        std::memcpy(fresh, block, oldSize);
        original_(originalData_, block, oldSize, 0);
    }
    used_ += newSize - oldSize;
    return fresh;
}

bool LuaMemoryCap::alarmRang(const void* cap)
{
    const auto* alarm = static_cast<const LuaMemoryCap*>(cap)->alarm_;
    return alarm && alarm->rang();
}

bool LuaMemoryCap::pastDeadline()
{
    // An API function's frames are not jumped over for the limit.
    if (!alarmRang(this) || Detail::insideApiFunction())
        return false;
    // Later requests are still refused after the alarm, but the callback runs once for each
    // Deadline set.
    if (!refusedForDeadline_) {
        refusedForDeadline_ = true;
        if (refused_)
            refused_(refusedData_);
    }
    return true;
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

LuaMemoryCap::Deadline::Deadline(LuaMemoryCap* cap, const Platform::Sync::ThreadAlarm* alarm, Refused refused,
                                 void* data)
    : cap_(cap)
{
    // A state without a cap is accepted; both ends of the object then do nothing.
    if (!cap_)
        return;
    alarm_ = cap_->alarm_;
    refused_ = cap_->refused_;
    data_ = cap_->refusedData_;
    cap_->alarm_ = alarm;
    cap_->refused_ = refused;
    cap_->refusedData_ = data;
    cap_->refusedForDeadline_ = false;
}

LuaMemoryCap::Deadline::~Deadline()
{
    if (!cap_)
        return;
    cap_->alarm_ = alarm_;
    cap_->refused_ = refused_;
    cap_->refusedData_ = data_;
}

LuaMemoryCap::Enforcing::Enforcing(LuaMemoryCap* cap) : cap_(cap)
{
    if (cap_)
        ++cap_->enforcing_;
}

LuaMemoryCap::Enforcing::~Enforcing()
{
    // A refusal armed but not used up ends with the outermost protected call; left armed, it would
    // fail a request where Lua has no handler.
    if (cap_ && --cap_->enforcing_ == 0)
        cap_->refuseNext_ = false;
}

} // namespace Plugin
