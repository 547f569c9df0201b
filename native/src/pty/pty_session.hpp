// The terminal session: its commands, clear_session, and the two threads
// each session has (the output reader and the exit waiter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/reply.hpp"
#include "base/runtime.hpp"
#include "base/shell_handle.hpp"
#include "pty/pty_state.hpp"

namespace vantel {

// The reader stops once this much output (counted as the page counts text)
// has been read and not yet acknowledged by the page as parsed, so a flood
// of output waits in the terminal instead of in memory ...
inline constexpr size_t kDataInFlightLimit = 256 * 1024;
// ... and reads again once the acknowledgements bring it down to this.
inline constexpr size_t kDataResumeMark = 64 * 1024;
// Input written while the reader is stopped lets it read this much beyond
// the limit, so the input's answer comes out of the terminal at once.
inline constexpr size_t kInputRoom = 128 * 1024;
// One read of the shell's output; reads that queue up go out as one event.
inline constexpr size_t kReadSize = 64 * 1024;

// Ends the current session, if any: the shell is hung up, the writer (and with
// it any input still waiting) and the controlling side are released. Returns a
// poisoned lock's text, leaving the slots after it as they are.
std::optional<std::string> clear_session(PtyState& state);

Reply pty_spawn(const std::shared_ptr<PtyState>& state, ShellHandle& shell, Runtime& runtime, std::uint16_t rows, std::uint16_t cols,
                const std::optional<std::string>& cwd);
Reply pty_write(PtyState& state, std::string_view data);
Reply pty_resize(PtyState& state, std::uint16_t rows, std::uint16_t cols);
Reply pty_kill(PtyState& state);
// The page has parsed `count` more of the output (as it counts text).
Reply pty_ack(PtyState& state, std::int64_t count);

}  // namespace vantel
