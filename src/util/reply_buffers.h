#pragma once
// Buffers for large reply texts. A reply of megabytes built in a fresh string grows by doubling
// into memory the kernel has to hand over page by page, which costs as much as writing the text.
// Replies are built in a buffer taken from here, and the transport gives it back once the reply
// is on the wire, so a burst of large replies reuses a few buffers. Once no reply has needed a
// buffer for a while the kept ones go back to the system, so a burst does not leave the process
// at many times its idle size.
//
// Thread-safe: any thread takes, gives back and releases.
#include <chrono>
#include <cstddef>
#include <string>

namespace velmora::util {
namespace replybuffers {

// An empty string with the capacity of a buffer given back earlier (or none).
std::string Take();
// Keeps `buffer` for a later Take when it is large enough to be worth keeping and the limits
// allow; otherwise frees it. The content is dropped either way.
void GiveBack(std::string&& buffer);
// Frees the kept buffers and hands the allocator's free memory back to the system, when no
// buffer was taken or given back for `idle` and there is anything to free. Cheap otherwise:
// called once a second.
void ReleaseIdle(std::chrono::steady_clock::duration idle = std::chrono::seconds(10));

// Runs `release` at every idle release, before the allocator's free memory goes back to the
// system: a higher layer frees its own caches there (the database sessions' page caches).
// One per process (the last registered); runs on the thread that calls ReleaseIdle.
void OnIdleRelease(void (*release)());

// What is kept now (for tests and the metrics page).
size_t KeptCount();
size_t KeptBytes();

}  // namespace replybuffers

}  // namespace velmora::util
