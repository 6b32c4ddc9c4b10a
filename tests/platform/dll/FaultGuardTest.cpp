/*
 * Runs functions that fault on purpose under runGuarded and checks what the guard reports: false
 * as the result, and a FaultInfo with a Windows exception code, an address and a module name.
 * Functions that return or throw must pass through unchanged, and guards must work nested and on
 * several threads. The context pointer given to runGuarded carries results out of the guarded
 * function. The last two tests cover loading a library, looking up its exports and the error text
 * for a missing file.
 */
#include "platform/dll/DynamicLibrary.h"
#include "platform/dll/FaultGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace {

// The pointer itself is volatile, so the compiler has to read it at run time and cannot foresee
// the null write and drop or replace it.
int* volatile nullTarget = nullptr;
// Volatile for the same reason: 10 / divisor must remain a real division.
int volatile divisor = 0;

// Faults on purpose: the undefined-behaviour checker of sanitized builds
// must let them reach the guard under test.
__attribute__((no_sanitize("undefined"))) void writeNull(void*) { *nullTarget = 1; }
__attribute__((no_sanitize("undefined"))) void divideByZero(void* out) { *static_cast<int*>(out) = 10 / divisor; }
__attribute__((no_sanitize("undefined"))) void callWild(void*)
{
    auto wild = reinterpret_cast<void (*)()>(uintptr_t(0x10));
    // Going through a volatile pointer keeps the call an ordinary indirect jump to 0x10, an
    // address that no module occupies.
    void (*volatile call)() = wild;
    call();
}
void returnNormally(void* out) { *static_cast<int*>(out) = 42; }
void throwError(void*) { throw std::runtime_error("thrown inside"); }

struct Nested {
    // Starts as true, so a false seen later must have come from the inner runGuarded.
    bool innerReturned = true;
    Platform::Dll::FaultInfo inner;
};
void faultInsideNestedGuard(void* context)
{
    auto* nested = static_cast<Nested*>(context);
    // The inner guard ends the fault here, and this function then returns normally to the outer
    // one.
    nested->innerReturned = Platform::Dll::runGuarded(&writeNull, nullptr, nested->inner);
}

} // namespace

TEST(FaultGuard, NullWriteBecomesAccessViolationInThisProgram)
{
    Platform::Dll::FaultInfo info;
    EXPECT_FALSE(Platform::Dll::runGuarded(&writeNull, nullptr, info));
    // 0xC0000005 is the Windows code for an access violation; 0xC0000094, used below, is the one
    // for integer division by zero.
    EXPECT_EQ(info.code, 0xC0000005u);
    // The write goes to null, so a non-null address cannot be the target of the write.
    EXPECT_NE(info.address, nullptr);
    // The faulting instruction is in the test program itself.
    EXPECT_EQ(std::string(info.module), "test_platform_dll");
}

TEST(FaultGuard, IntegerDivideByZeroHasItsOwnCode)
{
    Platform::Dll::FaultInfo info;
    int result = 0;
    EXPECT_FALSE(Platform::Dll::runGuarded(&divideByZero, &result, info));
    EXPECT_EQ(info.code, 0xC0000094u);
}

TEST(FaultGuard, JumpOutsideEveryModuleIsUnknown)
{
    Platform::Dll::FaultInfo info;
    EXPECT_FALSE(Platform::Dll::runGuarded(&callWild, nullptr, info));
    EXPECT_EQ(info.code, 0xC0000005u);
    // The jump has already happened when the fault comes, so the address reported is the jump
    // target itself.
    EXPECT_EQ(info.address, reinterpret_cast<void*>(uintptr_t(0x10)));
    EXPECT_EQ(std::string(info.module), "unknown");
}

TEST(FaultGuard, NormalReturnsAndExceptionsPassThrough)
{
    Platform::Dll::FaultInfo info;
    int result = 0;
    EXPECT_TRUE(Platform::Dll::runGuarded(&returnNormally, &result, info));
    EXPECT_EQ(result, 42);
    // A C++ exception is not a fault: it leaves runGuarded with its type intact.
    EXPECT_THROW(Platform::Dll::runGuarded(&throwError, nullptr, info), std::runtime_error);
    // The guard is gone after an exception: a later guarded fault is still
    // caught, and repeated faults keep working.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Platform::Dll::runGuarded(&writeNull, nullptr, info));
}

TEST(FaultGuard, InnerGuardTakesItsOwnFaultAndOuterGoesOn)
{
    Nested nested;
    Platform::Dll::FaultInfo outer;
    // True although a fault happened inside, because the inner guard had already dealt with it.
    EXPECT_TRUE(Platform::Dll::runGuarded(&faultInsideNestedGuard, &nested, outer));
    EXPECT_FALSE(nested.innerReturned);
    EXPECT_EQ(nested.inner.code, 0xC0000005u);
}

TEST(FaultGuard, GuardsOnOtherThreadsAreIndependent)
{
    Platform::Dll::FaultInfo first, second;
    bool firstReturned = true, secondReturned = true;
    // Each thread writes its own FaultInfo and flag, and both are joined before the results are
    // read.
    std::thread a([&] { firstReturned = Platform::Dll::runGuarded(&writeNull, nullptr, first); });
    std::thread b([&] { secondReturned = Platform::Dll::runGuarded(&writeNull, nullptr, second); });
    a.join();
    b.join();
    EXPECT_FALSE(firstReturned);
    EXPECT_FALSE(secondReturned);
    EXPECT_EQ(first.code, 0xC0000005u);
    EXPECT_EQ(second.code, 0xC0000005u);
}

TEST(DynamicLibrary, MissingFileGivesTheLoaderText)
{
    std::string error;
    EXPECT_EQ(Platform::Dll::loadLibrary(L"/nonexistent/folder/none.plx2", error), nullptr);
    // The message has to name the file that could not be loaded.
    EXPECT_NE(error.find("none.plx2"), std::string::npos);
}

TEST(DynamicLibrary, SystemLibraryByNameAndItsExports)
{
    std::string error;
    void* library = Platform::Dll::loadLibrary(L"libm.so.6", error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_NE(Platform::Dll::getProcAddress(library, "cos"), nullptr);
    EXPECT_EQ(Platform::Dll::getProcAddress(library, "NoSuchExport"), nullptr);
    EXPECT_TRUE(Platform::Dll::freeLibrary(library, error));
}
