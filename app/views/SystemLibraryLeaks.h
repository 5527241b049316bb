#pragma once

// Memory that system libraries keep until the process ends is theirs to
// free, not ours: in a sanitizer build the leak check must not count it, or
// every windowed run would end with exit code 1. Everything else stays
// checked.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// The graphics driver that the application object starts allocates once
// and never frees; it is unloaded before the check, so its allocations
// cannot be named by library, only by the moment they are made.
using SystemLibraryAllocations = __lsan::ScopedDisabler;
#else
struct SystemLibraryAllocations {};
#endif
