#include "freedmemory.h"

// Included first of the C library's headers: it is what defines __GLIBC__.
#if defined(__linux__)
#include <malloc.h>
#endif

void returnFreedMemory()
{
#if defined(__GLIBC__)
    // Releases whole free pages anywhere in every arena, not only at the top.
    malloc_trim(0);
#endif
}
