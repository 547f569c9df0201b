/*
 * Builds the script that gives the program's own top-frame page its channel to the native side,
 * from a fixed JavaScript template with two placeholders. The template defines
 * window.__VANTEL_IPC__, whose invoke posts each call with the launch token and resolves with the
 * reply envelope's "ok" or rejects with its "err", and whose listen registers handlers. It also
 * defines window.__VANTEL_IPC_DELIVER__, which copies text payloads into their batch places before
 * calling those handlers. Its click rule hands new-window links with an allowed scheme to
 * "shell.opener.open_url", and it posts "ready" once set up.
 */
#include "shell/bridge_script.hpp"

#include <string_view>

#include "app/shell_ops.hpp"

namespace vantel {

namespace {

// The token lives only in this closure; an outside frame in the page sees
// neither it nor the functions that carry it.
constexpr const char* kTemplate = R"js((function () {
  "use strict";
  if (window.top !== window.self) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.vantel;
  if (!channel || window.__VANTEL_IPC__) return;
  var token = "@TOKEN@";
  var post = channel.postMessage.bind(channel);
  var listeners = new Map();

  function message(error) {
    if (typeof error === "string") return error;
    return String((error && error.message) || error);
  }

  function invoke(name, args) {
    var text;
    try {
      text = args === undefined || args === null ? "{}" : JSON.stringify(args);
      if (text === undefined) text = "{}";
    } catch (error) {
      return Promise.reject(message(error));
    }
    return post({ t: token, k: "invoke", n: String(name), a: text }).then(
      function (reply) {
        var envelope = JSON.parse(reply);
        if (Object.prototype.hasOwnProperty.call(envelope, "err")) throw envelope.err;
        return envelope.ok === undefined ? null : envelope.ok;
      },
      function (error) {
        throw message(error);
      }
    );
  }

  function listen(event, handler) {
    var name = String(event);
    var set = listeners.get(name);
    if (!set) {
      set = new Set();
      listeners.set(name, set);
    }
    var entry = { handler: handler };
    set.add(entry);
    return function () {
      set.delete(entry);
    };
  }

  function deliver(batch, texts) {
    if (texts) {
      for (var at in texts) {
        if (Object.prototype.hasOwnProperty.call(texts, at) && batch[at]) batch[at][1] = texts[at];
      }
    }
    for (var i = 0; i < batch.length; i++) {
      var set = listeners.get(batch[i][0]);
      if (!set) continue;
      var payload = batch[i][1];
      Array.from(set).forEach(function (entry) {
        try {
          entry.handler(payload);
        } catch (error) {
          setTimeout(function () { throw error; });
        }
      });
    }
  }

  Object.defineProperty(window, "__VANTEL_IPC__", {
    value: Object.freeze({ invoke: invoke, listen: listen }),
    writable: false, configurable: false, enumerable: false
  });
  Object.defineProperty(window, "__VANTEL_IPC_DELIVER__", {
    value: deliver, writable: false, configurable: false, enumerable: false
  });

  // Links meant for a new window (target "_blank", or Control or Shift held)
  // open in the system's default application instead of in the page.
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var target = event.target;
    var link = target && target.closest ? target.closest("a") : null;
    if (!link || !link.href) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    var scheme = "";
    try { scheme = new URL(link.href).protocol; } catch (error) { return; }
    if (@OPENER_PROTOCOLS@.indexOf(scheme) < 0) return;
    event.preventDefault();
    invoke("shell.opener.open_url", { url: link.href }).catch(function () {});
  });

  post({ t: token, k: "ready" });
})();
)js";

// The opener's schemes as the script's array of the protocols a URL object
// names (each with its colon), so the click rule hands on just what the
// opener takes.
std::string opener_protocols() {
    // With schemes named "http" and "https" the result is ["http:", "https:"], which matches what
    // URL.protocol returns, colon included.
    std::string list = "[";
    for (const OpenerScheme& scheme : kOpenerSchemes) {
        // A size above 1 means an entry already follows "[", so commas go only between entries; no
        // schemes gives "[]", and then no link is handed on.
        if (list.size() > 1) list += ", ";
        list += "\"" + std::string(scheme.name) + ":\"";
    }
    return list + "]";
}

void fill_in(std::string& script, std::string_view placeholder, const std::string& text) {
    // Only the first occurrence is replaced, which is enough because each placeholder appears
    // exactly once in kTemplate.
    script.replace(script.find(placeholder), placeholder.size(), text);
}

}  // namespace

std::string bridge_script(const std::string& token) {
    std::string script = kTemplate;
    // The fixed text goes in first, so that nothing in the token is ever
    // taken for a placeholder.
    fill_in(script, "@OPENER_PROTOCOLS@", opener_protocols());
    // The token lands between double quotes in the script, as the value of the closure's local
    // token variable, which invoke and the "ready" message send as "t".
    fill_in(script, "@TOKEN@", token);
    return script;
}

}  // namespace vantel
