/*
 * Holds the script that gives a page its bridge object, and builds the one-line scripts that call
 * back into it. A call gets a number in the page, travels out with it, and is settled by a script
 * naming the same number; events carry a name instead. JSON travels inward as a string literal
 * that the page parses itself, so it is never spliced in as code.
 */
#include "desktop/js_bridge.hpp"

#include <fmt/format.h>

namespace dorvant::desktop {

// The early return keeps the first bridge and its pending calls if the script runs twice in a
// page. Settling removes the call from `pending`, so a second answer for the same id is ignored.
// Handlers are copied into an array before delivery, so one may unsubscribe while an event is
// being handed out.
std::string_view bridge_script() {
  return R"js((function () {
  'use strict';
  if (window.__DORVANT__) return;
  const channel = window.webkit.messageHandlers.dorvant;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;
  const parse = (text) => { try { return JSON.parse(text); } catch (e) { return text; } };
  const bridge = {
    invoke(cmd, args) {
      return new Promise((resolve, reject) => {
        let text;
        try { text = JSON.stringify(args == null ? {} : args); } catch (e) { reject(String(e)); return; }
        const id = nextId++;
        pending.set(id, { resolve, reject });
        channel.postMessage({ id: id, cmd: String(cmd), args: text });
      });
    },
    listen(event, handler) {
      let set = listeners.get(event);
      if (!set) { set = new Set(); listeners.set(event, set); }
      set.add(handler);
      return Promise.resolve(() => { set.delete(handler); });
    },
    _settle(id, ok, text) {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      const value = parse(text);
      if (ok) call.resolve(value); else call.reject(value);
    },
    _event(event, text) {
      const set = listeners.get(event);
      if (!set) return;
      const message = { event: event, payload: parse(text) };
      for (const handler of Array.from(set)) {
        try { handler(message); } catch (e) { console.error(e); }
      }
    },
  };
  Object.defineProperty(window, '__DORVANT__', { value: Object.freeze(bridge) });
})();
)js";
}

std::string js_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '<' && i + 1 < text.size() && text[i + 1] == '/') {
      // Escaping the "<" of "</" keeps a "</script>" in the text from ending a script element. The
      // literal's value is unchanged.
      out += "\\x3C";
    } else if (u < 0x20 || u == 0x7F) {
      // Two hex digits are always written, so a following character cannot join the escape: a
      // newline before "1" becomes \x0A1.
      out += fmt::format("\\x{:02X}", u);
    } else if (u == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Together with the loop's own step this passes the three UTF-8 bytes of the character.
      i += 2;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string settle_script(std::uint64_t id, bool ok, std::string_view json) {
  return fmt::format("window.__DORVANT__._settle({}, {}, {});", id, ok ? "true" : "false", js_string_literal(json));
}

std::string event_script(std::string_view event, std::string_view payload_json) {
  // The leading test makes the event do nothing in a page that has no bridge.
  return fmt::format("window.__DORVANT__ && window.__DORVANT__._event({}, {});", js_string_literal(event),
                     js_string_literal(payload_json));
}

}  // namespace dorvant::desktop
