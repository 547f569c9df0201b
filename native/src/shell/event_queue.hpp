// The main thread's queue: tasks and events from any thread, run and
// delivered on the GTK main thread in the order they were pushed, each run of
// consecutive events handed to the listening pages in one call.
#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vantel {

class EventQueue {
public:
    // The views that hear a batch of events, asked on the main thread as
    // each batch goes out.
    using Listeners = std::function<std::vector<WebKitWebView*>()>;

    explicit EventQueue(Listeners listeners) : m_listeners(std::move(listeners)) {}
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Names the calling thread as the main thread; called once, from it,
    // before anything else may call in.
    void mark_main_thread() { m_main_thread = std::this_thread::get_id(); }
    bool on_main_thread() const { return std::this_thread::get_id() == m_main_thread; }

    // Runs `task` on the main thread, after everything pushed before it.
    void post_task(std::function<void()> task);
    // Pushes an event with a JSON payload to the listening pages; `on_settled`
    // runs once every page it went to has had it (at once when none listens).
    void post_event(std::string_view event, std::string payload_json, std::function<void()> on_settled);
    // The same with a payload that is `text` itself, handed over as a string.
    void post_text(std::string_view event, std::string text, std::function<void()> on_settled);

    // Runs `fn` on the main thread and returns its result. Called there, it
    // runs `fn` in place, ahead of what the queue still holds, as any other
    // code of the main thread does: the main thread owns whatever `fn`
    // touches, and a task pushed to its own queue could only run once this
    // call returned, so waiting for it would never end. Refusing such a call
    // instead would end the program over a call that can be answered.
    template <class R>
    R on_main(std::function<R()> fn) {
        if (on_main_thread()) return fn();
        auto promise = std::make_shared<std::promise<R>>();
        auto future = promise->get_future();
        post_task([fn = std::move(fn), promise] { promise->set_value(fn()); });
        return future.get();
    }

private:
    struct Item {
        std::function<void()> task;  // empty for an event
        std::string event;
        std::string payload;  // JSON, or the text itself when `text`
        std::function<void()> on_settled;
        bool text = false;
    };

    void push(Item item);
    static gboolean drain_cb(gpointer self);
    void drain();
    void deliver(std::vector<Item>& batch);

    Listeners m_listeners;
    std::thread::id m_main_thread;
    std::mutex m_mutex;
    std::deque<Item> m_items;
    bool m_drain_scheduled = false;
};

}  // namespace vantel
