// Hints to the memory system, for the data the fast paths read at random:
// neither changes what any value is.
#ifndef TRELLIN_CORE_MODEL_MEMHINT_H
#define TRELLIN_CORE_MODEL_MEMHINT_H

#include <cstddef>

namespace trellin {

// Starts loading the cache line holding p. An instruction the compiler
// must keep: a loop of nothing but __builtin_prefetch counts as doing
// nothing, and GCC deletes it.
inline void PrefetchLine(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

// Asks the kernel to back what it can of [p, p + bytes) with huge pages, at
// once (Linux; elsewhere nothing): a large array read or written at random
// places then costs few walks of the page tables.
void PreferHugePages(const void* p, size_t bytes);

}  // namespace trellin

#endif
