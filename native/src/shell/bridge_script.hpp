// The script installed at document start in the top frame of the program's own
// pages: window.__VANTEL_IPC__ and the click rule for outside links.
#pragma once

#include <string>

namespace vantel {

inline constexpr const char* kMessageHandlerName = "vantel";

// The script with this launch's token in it.
std::string bridge_script(const std::string& token);

// The JavaScript call that hands a batch of events, a JSON array of
// [name, payload] pairs, to the page.
std::string deliver_call(const std::string& batch_json);

}  // namespace vantel
