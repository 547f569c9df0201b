#include "shell/event_queue.hpp"

#include "base/reply.hpp"
#include "shell/bridge_script.hpp"

namespace vantel {

void EventQueue::post_task(std::function<void()> task) { push(Item{std::move(task), {}, {}, {}}); }

void EventQueue::post_event(std::string_view event, std::string payload_json, std::function<void()> on_settled) {
    push(Item{{}, std::string(event), std::move(payload_json), std::move(on_settled)});
}

void EventQueue::post_text(std::string_view event, std::string text, std::function<void()> on_settled) {
    push(Item{{}, std::string(event), std::move(text), std::move(on_settled), true});
}

void EventQueue::push(Item item) {
    bool schedule = false;
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
        if (!m_drain_scheduled) m_drain_scheduled = schedule = true;
    }
    if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, drain_cb, this, nullptr);
}

gboolean EventQueue::drain_cb(gpointer self) {
    static_cast<EventQueue*>(self)->drain();
    return G_SOURCE_REMOVE;
}

void EventQueue::drain() {
    std::deque<Item> items;
    {
        std::lock_guard lock(m_mutex);
        items.swap(m_items);
        m_drain_scheduled = false;
    }
    std::vector<Item> batch;
    for (auto& item : items) {
        if (item.task) {
            deliver(batch);
            item.task();
        } else {
            batch.push_back(std::move(item));
        }
    }
    deliver(batch);
}

// One call per view for a run of consecutive events. The batch goes to the
// page as values, the arguments of one fixed function, so no payload is
// escaped into the source of a script and parsed out of it again: the events
// as JSON, with a text payload left out of it (a null in its place) and
// handed over as a string of its own, keyed by its place in the batch. A text
// that a string argument cannot carry (one with a NUL character) goes inside
// the JSON instead.
void EventQueue::deliver(std::vector<Item>& batch) {
    if (batch.empty()) return;
    std::string text = "[";
    GVariantBuilder texts;
    g_variant_builder_init(&texts, G_VARIANT_TYPE_VARDICT);
    for (size_t i = 0; i < batch.size(); ++i) {
        Item& item = batch[i];
        if (i) text.push_back(',');
        text += "[" + to_text(json(item.event)) + ",";
        if (!item.text) {
            text += item.payload;
        } else if (item.payload.find('\0') == std::string::npos &&
                   g_utf8_validate_len(item.payload.data(), item.payload.size(), nullptr)) {
            text += "null";
            g_variant_builder_add(&texts, "{sv}", std::to_string(i).c_str(),
                                  g_variant_new_take_string(g_strndup(item.payload.data(), item.payload.size())));
        } else {
            text += to_text(json(std::move(item.payload)));
        }
        text.push_back(']');
    }
    text.push_back(']');
    auto settled = std::make_shared<std::vector<std::function<void()>>>();
    for (auto& item : batch)
        if (item.on_settled) settled->push_back(std::move(item.on_settled));
    batch.clear();

    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "events", g_variant_new_string(text.c_str()));
    g_variant_builder_add(&arguments, "{sv}", "texts", g_variant_builder_end(&texts));
    GVariant* values = g_variant_ref_sink(g_variant_builder_end(&arguments));

    struct Delivery {
        std::shared_ptr<std::vector<std::function<void()>>> settled;
    };
    bool sent = false;
    for (WebKitWebView* view : m_listeners()) {
        auto* delivery = new Delivery{settled};
        webkit_web_view_call_async_javascript_function(
            view, kDeliverFunction, -1, values, nullptr, nullptr, nullptr,
            [](GObject* object, GAsyncResult* result, gpointer data) {
                auto* delivery = static_cast<Delivery*>(data);
                JSCValue* value =
                    webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
                if (value) g_object_unref(value);
                if (delivery->settled.use_count() == 1)
                    for (auto& fn : *delivery->settled) fn();
                delete delivery;
            },
            delivery);
        sent = true;
    }
    g_variant_unref(values);
    if (!sent)
        for (auto& fn : *settled) fn();
}

}  // namespace vantel
