// The libFuzzer entry of one harness, chosen when the fuzzer is built.
#include "fuzz/Harnesses.h"

#include <cstdlib>

#ifndef PLOMER2_FUZZ_READER
#error "PLOMER2_FUZZ_READER names the harness"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Fuzz::Reader* reader = Fuzz::findReader(PLOMER2_FUZZ_READER);
    if (!reader)
        std::abort();
    reader->run(data, size);
    return 0;
}
