// The before-send hook of the native error reporter: what could identify the user's files or reveal
// their market data and credentials is taken out of every report before it leaves the process. A pure
// function of the report; it keeps no state, takes no lock and never drops a report.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvatro {

// What every removed value is replaced with, always as a JSON string.
inline constexpr std::string_view kFilteredText = "[filtered]";
// The category under which the desktop shell records breadcrumbs of its own plumbing; those and the
// "ipc" ones never leave the process.
inline constexpr std::string_view kShellBreadcrumbCategory = "shell";

// True when `text` holds a path marker: "/Users/", "/home/", ":\" or ".db", anywhere, case-sensitive.
bool has_path_marker(std::string_view text);

// True when the key, its ASCII letters lower-cased (other characters unchanged), contains one of the
// sensitive fragments (price, open, high, low, close, volume, equity_curve, instrument, api_key,
// apikey, _key, token, secret, password, email, user_id).
bool is_sensitive_key(std::string_view key);

// A copy of `value` in which every string holding a path marker and every value under a sensitive key
// (in objects at any depth) is "[filtered]"; null, flags and numbers stay.
nlohmann::json scrub_value(const nlohmann::json& value);

// The report, scrubbed:
// - `extra`: every value scrubbed (its own top-level keys are not tested, keys inside values are);
// - `breadcrumbs` (a list or {"values": [...]}): those of the shell category or "ipc" removed; the others'
//   `data` entries filtered by key and scrubbed, a `message` holding a path marker filtered;
// - `exception` (a list or {"values": [...]}): a `value` holding a path marker filtered;
// - also, because reports must never carry more than that: the event `message` / `logentry` texts under
//   the path rule, stack-frame `filename` and `abs_path` (exceptions and threads) cut to the file name,
//   and `server_name` and `user` removed.
// Everything else passes unchanged.
nlohmann::json scrub_event(nlohmann::json event);

}  // namespace kelvatro
