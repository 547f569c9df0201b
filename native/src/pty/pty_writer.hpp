// Input into the terminal. The controlling side is non-blocking: what the
// terminal accepts at once is written at once, and what it does not yet take
// waits, in order, on a thread of its own, so a shell that stops reading never
// holds the terminal commands. Releasing the writer (kill, a new session, the
// shell's end) drops whatever still waits.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantel {

class PtyWriter {
public:
    // At most this much input waits for the terminal before further writes are
    // refused; one write is always taken whole when little waits.
    static constexpr size_t kWaitingLimit = 1 << 20;

    // Takes ownership of `fd`, a descriptor of the controlling side whose file
    // is already non-blocking.
    explicit PtyWriter(int fd);
    ~PtyWriter();
    PtyWriter(const PtyWriter&) = delete;
    PtyWriter& operator=(const PtyWriter&) = delete;

    // Writes `data` or queues what the terminal does not take yet. Returns the
    // system's error text: of this write, or of waiting input that failed since
    // the last call (reported once).
    std::optional<std::string> write(std::string_view data);

    // Bytes taken by write() that the terminal has not accepted yet.
    size_t waiting() const;

    struct Channel;

private:
    std::shared_ptr<Channel> m_channel;
};

}  // namespace vantel
