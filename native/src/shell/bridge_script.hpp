// The script installed at document start in the top frame of the program's own
// pages: window.__VANTEL_IPC__ and the click rule for outside links.
#pragma once

#include <string>

namespace vantel {

inline constexpr const char* kMessageHandlerName = "vantel";

// The script with this launch's token in it.
std::string bridge_script(const std::string& token);

// The body of the function that hands a batch of events to the page, called
// with two arguments: `events`, the JSON text of an array of [name, payload]
// pairs, and `texts`, an object of text payloads by their place in the
// array, each standing in for that pair's payload.
inline constexpr const char* kDeliverFunction =
    "if (window.__VANTEL_IPC_DELIVER__) window.__VANTEL_IPC_DELIVER__(JSON.parse(events), texts);";

}  // namespace vantel
