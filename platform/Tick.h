#pragma once
// A monotonic millisecond clock that tests can drive, and the event pump that
// long work calls to keep windows alive.

#include <cstdint>
#include <functional>

namespace platform {

// Milliseconds since an arbitrary start, monotonic.
uint32_t GetTickCount();
// Tests replace the clock; an empty function restores the real one.
void SetTickSource(std::function<uint32_t()> source);

// Processes pending window events when an application object exists.
void ProcessMessages();

// Number of processors available to this process.
int ProcessorCount();

} // namespace platform
