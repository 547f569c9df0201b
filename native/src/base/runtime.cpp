/*
 * Runs work three ways: on an Asio io_context served by a fixed pool of threads, on detached
 * threads, or one item at a time on a SerialWorker's single thread. The work guard keeps the
 * pool's run() calls alive while the queue is empty. Holds count work in flight, and wait_idle
 * blocks until that count falls to zero. Destruction drops the guard, stops the context and joins
 * the pool, in that order.
 */
#include "base/runtime.hpp"

#include <algorithm>

#include <boost/asio/post.hpp>

namespace vantel {

Runtime::Runtime(unsigned threads) : m_guard(boost::asio::make_work_guard(m_io)) {
    // Zero asks for a default of at least four threads, so a 2-core machine gets 4 and a 16-core
    // one 16; the floor also covers hardware_concurrency answering 0.
    if (threads == 0) threads = std::max(4u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < threads; ++i) m_threads.emplace_back([this] { m_io.run(); });
}

Runtime::~Runtime() {
    m_guard.reset();
    m_io.stop();
    for (auto& t : m_threads) t.join();
}

void Runtime::post(std::function<void()> fn) { boost::asio::post(m_io, std::move(fn)); }

void Runtime::spawn_thread(std::function<void()> fn) { std::thread(std::move(fn)).detach(); }

Runtime::Hold Runtime::hold() {
    {
        std::lock_guard lock(m_mutex);
        ++m_holds;
    }
    // The hold owns no object; its deleter runs when the last copy is dropped and wakes wait_idle
    // at zero, so the Runtime must outlive every hold.
    return Hold(static_cast<void*>(this), [this](void*) {
        std::lock_guard lock(m_mutex);
        if (--m_holds == 0) m_idle.notify_all();
    });
}

void Runtime::wait_idle() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_holds == 0; });
}

SerialWorker::SerialWorker() : m_thread([this] { loop(); }) {}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    m_thread.join();
}

void SerialWorker::post(std::function<void()> fn) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(fn));
    }
    m_cv.notify_one();
}

void SerialWorker::loop() {
    for (;;) {
        std::function<void()> fn;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            // The wait also ends on stop, but the loop returns only once the queue is empty, so
            // work posted before destruction still runs.
            if (m_queue.empty()) return;
            fn = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Runs outside the lock, so a function may post to this same worker without deadlocking.
        fn();
    }
}

}  // namespace vantel
