#pragma once

// The hot audio loops are built twice, for processors with AVX2 and FMA and
// for the x86-64 baseline; the loader picks one. std::fma keeps every result
// the same on both.
// Under the thread checker only the baseline is built: the loader runs the
// version picker before the checker has started, and an instrumented picker
// crashes there.
#if defined(__SANITIZE_THREAD__)
#define PLOMER2_AUDIO_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PLOMER2_AUDIO_CLONES
#endif
#endif
#ifndef PLOMER2_AUDIO_CLONES
#define PLOMER2_AUDIO_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
