#pragma once

// How the program asks the C library's allocator to behave.

// Every print and report run allocates a few large blocks for a moment (the
// export's lines, the laid-out sheets, the PDF). glibc raises its threshold
// for serving such blocks from their own mappings each time one is freed, so
// later ones land in the heap, where what remains between them keeps it from
// shrinking: measured, the program then grew by 18 to 29 KiB a cycle, against
// about 1 KiB with the threshold fixed. Call once, at start.
void keepLargeBlocksOutOfTheHeap();
