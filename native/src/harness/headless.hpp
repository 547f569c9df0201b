// The headless harness: the program's core driven by JSON lines on standard
// input, answering and printing events on standard output.
#pragma once

#include <cstdio>
#include <istream>

#include "base/commands.hpp"

namespace vantel {

// Reads requests from `in` until its end, writes answers and events to `out`.
// `extra` adds commands beside the program's (benchmarks). Returns the exit
// status.
int run_harness(std::istream& in, std::FILE* out, CommandRows extra = {});

// The description of the program's rows and seam as `--describe` prints it: indented,
// one member a line, ending in a newline, as the page's checked-in copy is kept.
std::string description_text();

}  // namespace vantel
