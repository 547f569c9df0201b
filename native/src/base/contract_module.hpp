// The page's typed contract: a TypeScript module written from the command
// rows and the seam, so the page's calls, listeners, events and records are
// checked against what this side declares when the page is compiled.
#pragma once

#include <string>

#include "base/commands.hpp"
#include "base/contract.hpp"

namespace vantel {

// The module's text. Its lists keep the order of `rows` sorted by name and of
// the seam's declarations.
std::string contract_module(const CommandRows& rows, const Seam& seam);

}  // namespace vantel
