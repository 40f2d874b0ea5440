// The reporter's queue and its one sending worker (libcurl). Events are built and scrubbed by the thread
// that captures them, so nothing unscrubbed ever waits in the queue; the worker only posts envelopes.
#include "error_report/error_report.h"

#include <curl/curl.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "error_report/error_report_scrub.h"

#ifndef KELVATRO_SENTRY_DSN
#define KELVATRO_SENTRY_DSN ""
#endif

namespace kelvatro {

namespace {

constexpr std::size_t kMostBreadcrumbs = 100;
constexpr std::size_t kMostQueuedEnvelopes = 30;  // beyond it new events are dropped, never the sender
constexpr auto kShutdownGrace = std::chrono::milliseconds(2000);
constexpr long kConnectTimeoutMs = 5000;
constexpr long kTransferTimeoutMs = 15000;

}  // namespace

struct ErrorReporter {
  ErrorReportOptions options;
  std::optional<ReportEndpoint> endpoint;

  std::mutex mutex;
  std::condition_variable wake;     // the worker waits for an envelope or the stop
  std::condition_variable drained;  // flushers wait for an empty queue
  std::deque<std::string> queue;
  bool sending = false;
  bool stopping = false;
  std::deque<ReportBreadcrumb> breadcrumbs;
  std::thread worker;

  ErrorReporter() = default;
  ErrorReporter(const ErrorReporter&) = delete;
  ErrorReporter& operator=(const ErrorReporter&) = delete;
  ~ErrorReporter();
};

namespace {

std::size_t discard_body(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// Lets a send in progress end early once the reporter is going away.
int abort_when_stopping(void* reporter, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* self = static_cast<ErrorReporter*>(reporter);
  std::lock_guard lock(self->mutex);
  return self->stopping ? 1 : 0;
}

// One POST of one envelope. The outcome is not acted on: a report that cannot be delivered is lost,
// which is better than piling up reports of a user who is offline.
void post_envelope(ErrorReporter& reporter, CURL* curl, const std::string& envelope) {
  const ReportEndpoint& endpoint = *reporter.endpoint;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/x-sentry-envelope");
  headers = curl_slist_append(headers, endpoint.auth_header.c_str());
  headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip before the body
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, endpoint.envelope_url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, envelope.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "kelvatro.native/1.0.0");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTransferTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard_body);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abort_when_stopping);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &reporter);
  curl_easy_perform(curl);
  curl_slist_free_all(headers);
}

void run_worker(ErrorReporter& reporter) {
  CURL* curl = curl_easy_init();
  std::unique_lock lock(reporter.mutex);
  while (true) {
    reporter.wake.wait(lock, [&] { return reporter.stopping || !reporter.queue.empty(); });
    if (reporter.stopping) break;
    std::string envelope = std::move(reporter.queue.front());
    reporter.queue.pop_front();
    reporter.sending = true;
    lock.unlock();
    if (curl != nullptr) post_envelope(reporter, curl, envelope);
    lock.lock();
    reporter.sending = false;
    reporter.drained.notify_all();
  }
  reporter.queue.clear();
  reporter.drained.notify_all();
  lock.unlock();
  if (curl != nullptr) curl_easy_cleanup(curl);
}

}  // namespace

ErrorReporter::~ErrorReporter() {
  if (!worker.joinable()) return;
  flush_error_reports(*this, kShutdownGrace);
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  worker.join();
}

std::string_view built_in_report_dsn() { return KELVATRO_SENTRY_DSN; }

ErrorReportOptions default_error_report_options() {
  ErrorReportOptions options;
  options.dsn = std::string(built_in_report_dsn());
  options.before_send = scrub_event;
  return options;
}

std::shared_ptr<ErrorReporter> start_error_reporter(ErrorReportOptions options) {
  auto reporter = std::make_shared<ErrorReporter>();
  reporter->endpoint = parse_report_dsn(options.dsn);
  reporter->options = std::move(options);
  if (reporter->endpoint) {
    // libcurl's global set-up is not thread-safe; once per process, before the first handle.
    static std::once_flag curl_ready;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    reporter->worker = std::thread(run_worker, std::ref(*reporter));
  }
  return reporter;
}

void capture_error_report(ErrorReporter& reporter, const ErrorReportInput& input) {
  if (!reporter.endpoint) return;
  // A failure while reporting must never become a failure of what was being reported.
  try {
    std::vector<ReportBreadcrumb> breadcrumbs;
    {
      std::lock_guard lock(reporter.mutex);
      breadcrumbs.assign(reporter.breadcrumbs.begin(), reporter.breadcrumbs.end());
    }
    ReportIdentity identity{reporter.options.release, reporter.options.environment};
    std::string timestamp = report_timestamp_now();
    nlohmann::json event = build_report_event(input, identity, breadcrumbs, new_event_id(), timestamp);
    if (reporter.options.before_send) event = reporter.options.before_send(std::move(event));
    std::string envelope = build_event_envelope(event, *reporter.endpoint, timestamp);
    {
      std::lock_guard lock(reporter.mutex);
      if (reporter.stopping || reporter.queue.size() >= kMostQueuedEnvelopes) return;
      reporter.queue.push_back(std::move(envelope));
    }
    reporter.wake.notify_one();
  } catch (...) {
  }
}

void add_report_breadcrumb(ErrorReporter& reporter, ReportBreadcrumb breadcrumb) {
  if (breadcrumb.timestamp.empty()) breadcrumb.timestamp = report_timestamp_now();
  std::lock_guard lock(reporter.mutex);
  reporter.breadcrumbs.push_back(std::move(breadcrumb));
  if (reporter.breadcrumbs.size() > kMostBreadcrumbs) reporter.breadcrumbs.pop_front();
}

bool flush_error_reports(ErrorReporter& reporter, std::chrono::milliseconds timeout) {
  std::unique_lock lock(reporter.mutex);
  return reporter.drained.wait_for(
      lock, timeout, [&] { return (reporter.queue.empty() && !reporter.sending) || !reporter.worker.joinable(); });
}

}  // namespace kelvatro
