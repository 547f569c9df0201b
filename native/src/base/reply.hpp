// Answers of commands: a JSON result or an error text, and the JSON helpers every
// layer uses to write them.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace vantel {

// Events and request lines are written with sorted keys; records keep their
// declared order.
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Compact JSON text. Strings that are not valid UTF-8 are written with U+FFFD in
// place of the bad bytes, so no caller has to guard against a throw.
std::string to_text(const json& value);
std::string to_text(const ordered_json& value);

struct Reply {
    bool ok = true;
    // JSON text of the result when `ok`, else the error text shown to the operator.
    std::string value = "null";

    static Reply null() { return {}; }
    static Reply success(const json& result) { return {true, to_text(result)}; }
    static Reply success(const ordered_json& result) { return {true, to_text(result)}; }
    static Reply failure(std::string text) { return {false, std::move(text)}; }
};

// The one-shot answer channel of a call. Called exactly once.
using Answer = std::function<void(Reply)>;

// The failure answer of a call that ended in `failure` (which is not null):
// "internal error: WHAT" for a standard exception, "internal error" for
// anything else thrown.
Reply internal_error(std::exception_ptr failure);

// The answer `work` gives, or the internal_error of whatever it throws:
// exceptions stay on this side of the bridge, and the call is still answered.
template <class Work>
Reply guarded_reply(Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (...) {
        return internal_error(std::current_exception());
    }
}

}  // namespace vantel
