#include "allocator.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// glibc's own starting threshold; fixing it turns its raising off.
constexpr int LargeBlockBytes = 128 * 1024;

} // namespace

void keepLargeBlocksOutOfTheHeap()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, LargeBlockBytes);
#endif
}
