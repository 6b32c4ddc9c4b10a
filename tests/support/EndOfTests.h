#pragma once

#include <functional>

namespace Test {

// Work done after the last test and before the process exits, newest
// first. Shared GPU devices go here: at exit the software driver's compiler
// may be torn down by its own exit handlers before static objects of ours
// that still own pipelines, which then crash while freeing them.
void atEndOfTests(std::function<void()> work);
void runEndOfTests();

} // namespace Test
