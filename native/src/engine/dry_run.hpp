// The dry-run sidecar relay: the engine project's sidecar plays a run and
// writes vrem events as length-prefixed frames; each frame's value is pushed
// to the page unchanged in content.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.hpp"

namespace vantel {

// Splits a byte stream into frames (a 4-byte big-endian length, then that many
// bytes of JSON body) and hands on the value of every frame whose body is one
// JSON value; other frames are dropped. Frames may arrive split at any byte.
class FrameDecoder {
public:
    using OnValue = std::function<void(const json& value)>;
    explicit FrameDecoder(OnValue on_value) : m_on_value(std::move(on_value)) {}

    void feed(std::string_view bytes);

    // Bytes received that do not yet make a whole frame.
    size_t pending() const { return m_pending.size(); }

private:
    OnValue m_on_value;
    std::string m_pending;
};

// The sidecar's command line and the folder it runs from, for `home`.
struct DryRunCommand {
    std::string engine_folder;
    std::vector<std::string> argv;
};
DryRunCommand dry_run_command(const std::string& home, const std::string& prompt);

void start_dry_run(CommandEnv env, Args args, Answer answer);

}  // namespace vantel
