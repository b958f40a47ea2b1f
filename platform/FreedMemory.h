#pragma once
// Gives the memory a large job freed back to the system, so a program does
// not keep the high-water mark of its largest step for the rest of its run
// (the allocator otherwise holds freed pages for later use).

namespace platform {

void returnFreedMemory();

} // namespace platform
