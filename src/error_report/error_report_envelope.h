// What the native error reporter sends: the report endpoint read from a DSN, the event built from a
// captured error, and the envelope (header line, item header, event) the service's ingestion endpoint
// takes. Pure functions; the sending lives in error_report.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvatro {

// A DSN "{scheme}://{public_key}[:{secret}]@{host}[:{port}]/[{path}/]{project_id}", resolved.
struct ReportEndpoint {
  std::string dsn;           // as given, echoed in the envelope header
  std::string envelope_url;  // "{scheme}://{host}[:{port}]/[{path}/]api/{project_id}/envelope/"
  std::string auth_header;   // "X-Sentry-Auth: Sentry sentry_version=7, sentry_client=..., sentry_key=..."
};

// nullopt for an empty or malformed DSN (the reporter then sends nothing).
std::optional<ReportEndpoint> parse_report_dsn(std::string_view dsn);

struct ReportFrame {
  std::string function{};
  std::string filename{};
  std::uint32_t line = 0;
};

struct ReportBreadcrumb {
  std::string category{};
  std::string message{};
  std::string level = "info";
  nlohmann::json data = nlohmann::json::object();
  std::string timestamp{};  // RFC 3339, UTC; filled when recorded
};

// One captured error. An exception (type and message) or a plain message, or both.
struct ErrorReportInput {
  std::string level = "error";
  std::optional<std::string> message;
  std::optional<std::string> exception_type;
  std::optional<std::string> exception_value;
  std::vector<ReportFrame> frames;  // innermost last, as the format lists them
  nlohmann::json extra = nlohmann::json::object();
};

// The fixed parts of every event.
struct ReportIdentity {
  std::string release;
  std::string environment;
};

// A new event id: 32 lower-case hex digits of a random (version 4) UUID.
std::string new_event_id();
// The current UTC time as "%Y-%m-%dT%H:%M:%S.mmmZ".
std::string report_timestamp_now();

// The event object: id, timestamp, platform "native", level, release, environment, the client's name,
// message, exception with its stack trace, breadcrumbs and extra. No host name, user or address is
// ever added.
nlohmann::json build_report_event(const ErrorReportInput& input, const ReportIdentity& identity,
                                  const std::vector<ReportBreadcrumb>& breadcrumbs, std::string_view event_id,
                                  std::string_view timestamp);

// The envelope of one event: the header line with the event id, the DSN and the send time, the item
// header of type "event" with the payload length in bytes, and the payload.
std::string build_event_envelope(const nlohmann::json& event, const ReportEndpoint& endpoint, std::string_view sent_at);

}  // namespace kelvatro
