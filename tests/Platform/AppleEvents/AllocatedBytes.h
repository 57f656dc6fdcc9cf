#pragma once

// What the calling thread has asked operator new for since the test program
// started: this test program replaces the global operator new to count it, so
// that a test can tell how much memory a decoding claimed on the way,
// including memory it gave back before it returned.

#include <cstddef>

namespace aetest {

std::size_t bytesAllocatedOnThisThread();

} // namespace aetest
