// The asynchronous runtime of asynchronous commands: an Asio context on a pool of
// threads for coroutine work, dedicated threads for work that may run for hours,
// and a count of work in flight that the harness waits on before it exits.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace vantel {

class Runtime {
public:
    // Held by any work that must finish before the process may end (a pending
    // answer, a chat run until its last end-of-stream event, a terminal session).
    using Hold = std::shared_ptr<void>;

    explicit Runtime(unsigned threads = 0);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    boost::asio::io_context& io() { return m_io; }

    void post(std::function<void()> fn);

    // Runs `fn` on a detached thread of its own; for blocking work that may last
    // long (a child's output, a blocking client call).
    void spawn_thread(std::function<void()> fn);

    Hold hold();
    // Blocks until no hold is left.
    void wait_idle();

private:
    boost::asio::io_context m_io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_guard;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    size_t m_holds = 0;
};

// Runs posted functions one at a time, in posting order, on one thread of its
// own. Synchronous commands of one state share one of these.
class SerialWorker {
public:
    SerialWorker();
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(std::function<void()> fn);

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_queue;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace vantel
