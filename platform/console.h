// The console trace: standard output and the pauses on standard input.
#pragma once

namespace console {

/// Writes text to standard output, with no line end.
void Write(const char* text);

/// A line end: a newline, then a flush of standard output.
void LineEnd();

/// Reads one character from standard input and discards it. Returns at
/// once at the end of input; the rest of a typed line answers the following
/// pauses.
void Pause();

}  // namespace console
