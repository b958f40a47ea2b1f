#pragma once
// Gives the memory a large job freed back to the system, so a program does
// not keep the high-water mark of its largest step for the rest of its run
// (the allocator otherwise holds freed pages for later use).

#include <functional>

namespace platform {

void returnFreedMemory();

// What a finished job still holds (its parsed documents, its buffers),
// freed once the program is next idle rather than on the path of whoever
// waits for the job: release runs on the event loop's thread, then the
// memory goes back as returnFreedMemory gives it. A program without an
// application object releases at once; one whose loop never runs again (a
// tool that ends with its job) leaves it to the end of the process. At most
// one job waits: a release still waiting when the next comes runs then.
void releaseWhenIdle(std::function<void()> release);

} // namespace platform
