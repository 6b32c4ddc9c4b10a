#pragma once

// An object handed from one thread to another through a queue the thread
// checker cannot see into (Qt's event queue, a library built without the
// checker): the sender marks the object published once it is whole, the
// receiver marks it taken before its first read, so that the checker orders
// what the sender wrote before what the receiver reads. Without the checker
// both do nothing.

#if defined(__SANITIZE_THREAD__)
#define PLOMER2_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PLOMER2_THREAD_CHECKER 1
#endif
#endif

#ifdef PLOMER2_THREAD_CHECKER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace System::HandOff {

inline void published([[maybe_unused]] const void* object)
{
#ifdef PLOMER2_THREAD_CHECKER
    __tsan_release(const_cast<void*>(object));
#endif
}

inline void taken([[maybe_unused]] const void* object)
{
#ifdef PLOMER2_THREAD_CHECKER
    __tsan_acquire(const_cast<void*>(object));
#endif
}

} // namespace System::HandOff
