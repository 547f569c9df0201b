// What command handlers, tasks and threads may ask of the window shell. The GTK
// shell and the headless harness each provide one; handlers never see either.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/reply.hpp"
#include "base/state_registry.hpp"

namespace vantel {

// A window that shows an outside page in a web view of its own.
struct PageWindowSpec {
    std::string label;
    std::string url;
    std::string title;
    int width = 1200;
    int height = 800;
    bool resizable = true;
};

struct PathOrError {
    std::filesystem::path path;
    std::string error;  // empty on success
};

class ShellHandle {
public:
    virtual ~ShellHandle() = default;

    // Pushes an event to every page of the program, from any thread. Events keep
    // their push order. `on_settled` runs once the event has been delivered to
    // the page (or written, in the harness) or dropped; a failed push is ignored.
    virtual void emit(std::string_view event, std::string payload_json,
                      std::function<void()> on_settled = {}) = 0;

    void emit(std::string_view event, const json& payload, std::function<void()> on_settled = {}) {
        emit(event, to_text(payload), std::move(on_settled));
    }

    // Pushes an event whose payload is `text` itself, as a string. A shell
    // that can hand the page a value gives it the text as it is, never
    // escaped into JSON and parsed out again; the rest push it as JSON.
    virtual void emit_text(std::string_view event, std::string text, std::function<void()> on_settled = {}) {
        emit(event, to_text(json(std::move(text))), std::move(on_settled));
    }

    // The per-user application-data folder (it need not exist yet).
    virtual PathOrError app_data_dir() = 0;

    // Window operations may block for the shell's main thread: call them only
    // from worker threads. Each returns an error text on failure.
    virtual bool window_exists(const std::string& label) = 0;
    // Asks the window to close and returns once it is gone and its label is free.
    virtual std::optional<std::string> close_window(const std::string& label) = 0;
    virtual std::optional<std::string> create_page_window(const PageWindowSpec& window) = 0;

    // Opens an address with the system's default application.
    virtual std::optional<std::string> open_with_system(const std::string& url) = 0;

    // The X primary selection, which X programs paste with a middle click.
    // Makes `text` the selection, held until another selection replaces it;
    // returns an error text where the shell has none.
    virtual std::optional<std::string> set_primary_selection(const std::string& text) {
        (void)text;
        return std::string(kNoPrimarySelection);
    }
    // Answers the selection's text ("" when nothing is selected) through
    // `answer`, once, from any thread; the selection's owner may be another
    // program, so nothing waits for it.
    virtual void read_primary_selection(std::function<void(Reply)> answer) {
        answer(Reply::failure(kNoPrimarySelection));
    }
    static constexpr const char* kNoPrimarySelection = "no primary selection without a display";

    virtual StateRegistry& states() = 0;

    template <class T>
    T& state() {
        return states().get<T>();
    }
};

}  // namespace vantel
