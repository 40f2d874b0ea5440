// The native error reporter: a small client of our own for the Sentry service. A captured error becomes
// an event, passes the before-send hook (scrub_event), is wrapped in an envelope and sent over HTTPS by
// one background worker. Capturing never blocks on the network and may happen from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error_report/error_report_envelope.h"

namespace kelvatro {

struct ErrorReportOptions {
  std::string dsn;  // empty or malformed: the reporter runs but sends nothing
  std::string release = "1.0.0";
  std::string environment = "production";
  // Sees every event before it leaves the process; its result is what is sent.
  std::function<nlohmann::json(nlohmann::json)> before_send;
};

// The DSN built into the program (the build setting KELVATRO_SENTRY_DSN; empty by default).
std::string_view built_in_report_dsn();

// The options start-up uses: the built-in DSN, release "1.0.0", environment "production" and
// scrub_event as the before-send hook.
ErrorReportOptions default_error_report_options();

// The running reporter. Held by the error-report guard for the life of the process; when the last
// holder lets go, events still queued get up to two seconds to go out, then the worker ends.
struct ErrorReporter;

std::shared_ptr<ErrorReporter> start_error_reporter(ErrorReportOptions options);

// Queues one event. The event is built, passed through before_send and wrapped here, on the calling
// thread; only the sending is left to the worker. Does nothing when there is no DSN to send to.
void capture_error_report(ErrorReporter& reporter, const ErrorReportInput& input);

// Records a breadcrumb for the events captured after it (the last 100 are kept).
void add_report_breadcrumb(ErrorReporter& reporter, ReportBreadcrumb breadcrumb);

// Waits until every queued event has been sent (or failed) or the timeout passes; true when the queue
// drained.
bool flush_error_reports(ErrorReporter& reporter, std::chrono::milliseconds timeout);

}  // namespace kelvatro
