// The least a program can do to read the front of a file, for the bare
// floor of the benchmarks (bench/bare_floor.cc): open, one read request,
// close. POSIX only; no test for a plain file, no second read to find the
// end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

/// Reads up to size bytes of the file at path (a POSIX path) into buffer
/// with one read request. Returns how many, or -1 when it cannot be opened
/// or read.
long ReadWithOneRequest(const char* path, uint8_t* buffer, std::size_t size);

}  // namespace platform
