// The DSN, the event and the envelope of the native error reporter.
#include "error_report/error_report_envelope.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>

namespace kelvatro {

namespace {

using Json = nlohmann::json;

// Turns a DSN into an endpoint to post to, and a captured error into the text that is posted. The
// endpoint is parsed once, when the reporter starts. For each capture, a new id and timestamp go
// into build_report_event, the before-send hook may rewrite the result, and build_event_envelope
// serialises what the hook returned. The functions keep no state between calls, so capturing
// threads can run them without the reporter's mutex. The client name and version below go into
// both the auth header and the event's sdk part, which keeps the two in step.
constexpr std::string_view kClientName = "kelvatro.native";
constexpr std::string_view kClientVersion = "1.0.0";

}  // namespace

// Cuts the DSN from left to right with views into the caller's string, and copies text only once
// every check has passed. A missing scheme, '@', public key, host or project id gives nullopt,
// which start_error_reporter takes as a sign to start no worker.
std::optional<ReportEndpoint> parse_report_dsn(std::string_view dsn) {
  std::size_t scheme_end = dsn.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  std::string_view scheme = dsn.substr(0, scheme_end);
  if (scheme != "https" && scheme != "http") return std::nullopt;
  std::string_view rest = dsn.substr(scheme_end + 3);
  std::size_t at = rest.find('@');
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view user = rest.substr(0, at);
  rest = rest.substr(at + 1);
  // With no ':' find gives npos, and substr then takes the whole user part as the key.
  std::string_view public_key = user.substr(0, user.find(':'));
  std::optional<std::string_view> secret;
  if (user.find(':') != std::string_view::npos) secret = user.substr(user.find(':') + 1);
  std::size_t slash = rest.find('/');
  // A slash at position 0 means the host is empty.
  if (public_key.empty() || slash == std::string_view::npos || slash == 0) return std::nullopt;
  std::string_view host = rest.substr(0, slash);
  std::string_view path = rest.substr(slash + 1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // The project id is the last path segment and the rest is a prefix that keeps its slash:
  // "team/42/" is trimmed to "team/42", then gives project "42" and prefix "team/", so the URL
  // path becomes "team/api/42/envelope/". A plain "42" has an empty prefix.
  std::size_t last = path.rfind('/');
  std::string_view project = last == std::string_view::npos ? path : path.substr(last + 1);
  std::string_view prefix = last == std::string_view::npos ? std::string_view() : path.substr(0, last + 1);
  if (project.empty() || host.find_first_of("?#") != std::string_view::npos) return std::nullopt;

  ReportEndpoint endpoint;
  endpoint.dsn = std::string(dsn);
  endpoint.envelope_url.append(scheme).append("://").append(host).append("/").append(prefix);
  endpoint.envelope_url.append("api/").append(project).append("/envelope/");
  endpoint.auth_header.append("X-Sentry-Auth: Sentry sentry_version=7, sentry_client=")
      .append(kClientName)
      .append("/")
      .append(kClientVersion)
      .append(", sentry_key=")
      .append(public_key);
  if (secret) endpoint.auth_header.append(", sentry_secret=").append(*secret);
  return endpoint;
}

std::string new_event_id() {
  std::random_device source;
  std::array<unsigned char, 16> bytes{};
  // Four 32-bit words fill the 16 bytes, the low byte of each word first.
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    unsigned int word = source();
    for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
  }
  // Keeps the low four bits and forces the high ones: 0xa7 becomes 0x47.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
  // Only the top two bits are fixed, so 0xff becomes 0xbf and the digit written here is one of 8,
  // 9, a or b.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char byte : bytes) {
    id.push_back(kHex[byte >> 4]);
    id.push_back(kHex[byte & 0x0f]);
  }
  return id;
}

std::string report_timestamp_now() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The remainder is the part within the second: a count of 1234007 leaves 7, printed as "007".
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  // gmtime_r fills the caller's own struct; gmtime's shared buffer could be overwritten by another
  // capturing thread.
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return text;
}

// Optional parts are left out when empty rather than sent as null or as empty lists. Nothing is
// scrubbed here; the texts go in as captured, and the before-send hook must run on the result.
Json build_report_event(const ErrorReportInput& input, const ReportIdentity& identity,
                        const std::vector<ReportBreadcrumb>& breadcrumbs, std::string_view event_id,
                        std::string_view timestamp) {
  Json event = Json::object();
  event["event_id"] = event_id;
  event["timestamp"] = timestamp;
  event["platform"] = "native";
  event["level"] = input.level;
  event["release"] = identity.release;
  event["environment"] = identity.environment;
  event["sdk"] = {{"name", kClientName}, {"version", kClientVersion}};
  if (input.message) event["message"] = {{"formatted", *input.message}};
  // Either half is enough to make an exception. Stack frames hang on it, so they are sent only
  // when a type or a value is present.
  if (input.exception_type || input.exception_value) {
    Json exception = Json::object();
    if (input.exception_type) exception["type"] = *input.exception_type;
    if (input.exception_value) exception["value"] = *input.exception_value;
    if (!input.frames.empty()) {
      Json frames = Json::array();
      for (const ReportFrame& frame : input.frames) {
        Json item = {{"function", frame.function}, {"filename", frame.filename}};
        if (frame.line != 0) item["lineno"] = frame.line;
        frames.push_back(std::move(item));
      }
      exception["stacktrace"] = {{"frames", std::move(frames)}};
    }
    // Json::array keeps the single exception inside a list, the shape list_part looks for when
    // scrubbing.
    event["exception"] = {{"values", Json::array({std::move(exception)})}};
  }
  if (!breadcrumbs.empty()) {
    Json values = Json::array();
    for (const ReportBreadcrumb& crumb : breadcrumbs) {
      Json item = {{"timestamp", crumb.timestamp}, {"type", "default"}, {"level", crumb.level}};
      if (!crumb.category.empty()) item["category"] = crumb.category;
      if (!crumb.message.empty()) item["message"] = crumb.message;
      if (crumb.data.is_object() && !crumb.data.empty()) item["data"] = crumb.data;
      values.push_back(std::move(item));
    }
    event["breadcrumbs"] = {{"values", std::move(values)}};
  }
  if (input.extra.is_object() && !input.extra.empty()) event["extra"] = input.extra;
  return event;
}

// Writes three lines: envelope header, item header, payload. dump with indent -1 adds no line
// breaks and escapes those inside strings, so each part stays on its own line. The replace handler
// swaps invalid UTF-8 for a replacement character, where the default would throw and lose the
// report.
std::string build_event_envelope(const Json& event, const ReportEndpoint& endpoint, std::string_view sent_at) {
  // The payload is written first: its length in bytes goes into the item header.
  std::string payload = event.dump(-1, ' ', false, Json::error_handler_t::replace);
  Json header = {{"dsn", endpoint.dsn}, {"sent_at", sent_at}};
  auto id = event.find("event_id");
  // The hook may have removed or changed the id, so it is copied only if it is still a string.
  if (id != event.end() && id->is_string()) header["event_id"] = *id;
  // The length counts the bytes of the payload without its closing newline: {"a":1} gives 7.
  Json item = {{"type", "event"}, {"length", payload.size()}, {"content_type", "application/json"}};
  std::string envelope = header.dump(-1, ' ', false, Json::error_handler_t::replace);
  envelope.push_back('\n');
  envelope.append(item.dump()).push_back('\n');
  envelope.append(payload).push_back('\n');
  return envelope;
}

}  // namespace kelvatro
