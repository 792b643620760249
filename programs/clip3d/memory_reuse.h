// Freed buffers kept for the next ones: frames and coding volumes come and go group after group, and
// memory handed back to the system and taken again costs a page fault per page, on whichever thread
// touches it first (the caller reading or writing frames, between the coding threads' work).
#ifndef CLIP3D_MEMORY_REUSE_H
#define CLIP3D_MEMORY_REUSE_H

namespace clip3d {

// Once, at the start: large blocks from the heap, not mapped one by one, the heap not trimmed, and at
// most one heap per core.
// Without the C library's tuning calls it does nothing.
void Keep_Freed_Memory();

} // namespace clip3d

#endif
