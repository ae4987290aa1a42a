// The least a program does to read a file whole, for the bare floor of the
// benchmarks (bench/bare_floor.cc): open, ask its size, one read request,
// close. POSIX only; no test of what kind of entry it is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

/// Reads the file at path (a POSIX path) into buffer with one read request
/// of its length, at most size bytes. Returns how many, or -1 when it cannot
/// be opened, measured or read.
long ReadWithOneRequest(const char* path, uint8_t* buffer, std::size_t size);

}  // namespace platform
