#pragma once

// Hands memory the allocator holds free back to the system. A print lays out
// and paints a few megabytes that are freed at once, between small buffers
// that live on (the history, the print system's answers); without this the
// freed pages stay with the program and its footprint creeps up run by run.
void returnFreedMemory();
