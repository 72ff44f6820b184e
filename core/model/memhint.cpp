/*
 * Shrinks the byte range inward to whole 2 MiB blocks, because rounding outward would touch
 * neighbouring memory, and skips the call when none fits. The result of madvise is ignored: the
 * request is only a hint.
 */
#include "core/model/memhint.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif
#endif

namespace trellin {

void PreferHugePages(const void* p, size_t bytes) {
#if defined(__linux__)
  const uintptr_t huge = static_cast<uintptr_t>(2) << 20;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + huge - 1) & ~(huge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(huge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_COLLAPSE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace trellin
