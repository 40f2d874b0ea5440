// The updater's GET over libcurl. Redirects are not left to libcurl: each new address goes through
// check_url first, so a redirect can never lead to plain HTTP (or anywhere the policy refuses).
#include "updater/updater_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace kelvatro::updater {

namespace {

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using CurlUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// One part of a parsed address, or empty.
std::string url_part(CURLU* url, CURLUPart part) {
  // libcurl allocates the part it returns, so the text is copied out before curl_free releases it.
  // A part the address lacks gives the empty string, which matches neither a scheme nor a host in
  // check_url.
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return {};
  std::string text(value);
  curl_free(value);
  return text;
}

// The state one request shares with on_body, which libcurl reaches through a raw pointer. The two
// flags record why on_body stopped the transfer, since libcurl itself only reports a failed write.
struct Transfer {
  CURL* curl = nullptr;
  const BodySink* sink = nullptr;
  std::uint64_t max_bytes = 0;
  std::uint64_t received = 0;   // every body byte, ours or a redirect's or an error page's
  std::uint64_t delivered = 0;  // the bytes handed to the sink
  bool too_large = false;
  bool sink_failed = false;
};

// libcurl calls this for each piece of a body; returning anything but the full length aborts the
// transfer. Bytes are counted before the status is looked at, so an endless error page hits the
// limit too. With a limit of 1048576 and 1040000 bytes received, a piece of 16384 makes 1056384
// and is refused before the sink sees it.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* raw) {
  auto* transfer = static_cast<Transfer*>(raw);
  std::size_t length = size * count;
  transfer->received += length;
  if (transfer->received > transfer->max_bytes) {
    transfer->too_large = true;
    return 0;
  }
  long status = 0;
  curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
  // Returning the full length keeps the transfer going, so fetch gets to read the status and the
  // redirect address instead of a write error.
  if (status < 200 || status > 299) return length;  // not the body we asked for: dropped
  if (!(*transfer->sink)(std::span<const char>(data, length))) {
    transfer->sink_failed = true;
    return 0;
  }
  transfer->delivered += length;
  return length;
}

// To libcurl a total timeout of 0 means no limit, so `remaining` may be 0 only when the limits set
// no total time; fetch makes sure of that. The size option can turn away a reply that declares too
// large a length before its body arrives, while on_body counts the bytes that really come.
void set_limits(CURL* curl, const FetchLimits& limits, std::chrono::milliseconds remaining) {
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  if (limits.low_speed_bytes_per_second > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes_per_second);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count()));
  }
}

std::unexpected<FetchFailure> failure(std::string_view reason, std::string_view url) {
  return std::unexpected(FetchFailure{std::string(reason) + " from " + std::string(url)});
}

}  // namespace

FetchLimits manifest_fetch_limits() {
  return {.connect_timeout = std::chrono::seconds(10), .total_timeout = std::chrono::seconds(30), .max_bytes = 1 << 20};
}

FetchLimits package_fetch_limits() {
  // No total time is set, because a steady but slow download may finish: at exactly 1024 bytes per
  // second, 512 MiB take 524288 seconds.
  return {.connect_timeout = std::chrono::seconds(10),
          .max_bytes = std::uint64_t{512} << 20,
          .low_speed_bytes_per_second = 1024,
          .low_speed_time = std::chrono::seconds(60)};
}

std::expected<void, std::string> check_url(std::string_view url, const UrlPolicy& policy) {
  // The address is copied to a std::string because libcurl needs a terminating zero, which a
  // string_view does not promise. No default scheme is asked for, so an address without one fails
  // to parse.
  CurlUrl parsed(curl_url(), curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
    return std::unexpected(std::string(url) + " is not a valid address");
  }
  std::string scheme = url_part(parsed.get(), CURLUPART_SCHEME);
  if (scheme == "https") return {};
  // The host is compared as text with this one literal, so "localhost" is refused even where
  // loopback HTTP is allowed.
  bool loopback = url_part(parsed.get(), CURLUPART_HOST) == "127.0.0.1";
  if (scheme == "http" && policy.allow_loopback_http && loopback) return {};
  return std::unexpected(std::string(url) + " is not an HTTPS address");
}

std::expected<std::uint64_t, FetchFailure> fetch(const std::string& url, const FetchLimits& limits,
                                                 const UrlPolicy& policy, const BodySink& sink) {
  // libcurl's global set-up must be done once before its handles are used; call_once also makes a
  // second thread wait until the first has finished it.
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  using Clock = std::chrono::steady_clock;
  // One deadline spans all redirects. With 30 s in all, a first request that took 12 s leaves 18 s
  // for the next. Without a total timeout the deadline is never read.
  const auto deadline = Clock::now() + limits.total_timeout;
  CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return failure("libcurl could not start a transfer", url);

  std::string current = url;
  for (int redirects = 0;; ++redirects) {
    // The check sits inside the loop so that the first address and every redirect pass through it
    // before a request is made.
    if (auto allowed = check_url(current, policy); !allowed) return std::unexpected(FetchFailure{allowed.error()});
    std::chrono::milliseconds remaining{0};
    if (limits.total_timeout.count() > 0) {
      remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // A remainder under one millisecond is cut to 0, which libcurl would take as no timeout, so
      // it has to end here.
      if (remaining.count() <= 0) return failure("timed out", current);
    }

    // Each request starts with fresh counters: the size limit holds for each reply by itself, not
    // for their sum.
    Transfer transfer{curl.get(), &sink, limits.max_bytes};
    char error_text[CURL_ERROR_SIZE] = "";
    // The reset clears the options of the previous round but keeps open connections for reuse, so
    // every option must be set again below.
    curl_easy_reset(curl.get());
    curl_easy_setopt(curl.get(), CURLOPT_URL, current.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, policy.allow_loopback_http ? "http,https" : "https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    // Without this libcurl may use signals for timeouts, which does not go well with several
    // threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "kelvatro-updater");
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
    set_limits(curl.get(), limits, remaining);

    CURLcode result = curl_easy_perform(curl.get());
    // The flags come before the result code: a refusal by on_body ends as a general write error,
    // whose text would hide the real reason.
    if (transfer.too_large || result == CURLE_FILESIZE_EXCEEDED) {
      return failure("more than " + std::to_string(limits.max_bytes) + " bytes", current);
    }
    if (transfer.sink_failed) return failure("the download could not be written", current);
    if (result != CURLE_OK) {
      std::string reason = error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
      return failure(reason, current);
    }

    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status <= 299) return transfer.delivered;
    char* location = nullptr;
    // libcurl gives the redirect's address already made absolute. It is null when the reply names
    // none, so a 304 without a location fails as "HTTP 304".
    curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &location);
    if (status < 300 || status > 399 || location == nullptr) {
      return failure("HTTP " + std::to_string(status), current);
    }
    // Tested after the reply, so a limit of 5 allows six requests: the first and five redirects.
    if (redirects == limits.max_redirects) {
      return failure("more than " + std::to_string(limits.max_redirects) + " redirects", current);
    }
    // The address belongs to the handle, so it is copied before the next round resets it.
    current = location;
  }
}

std::expected<std::string, FetchFailure> fetch_text(const std::string& url, const FetchLimits& limits,
                                                    const UrlPolicy& policy) {
  std::string body;
  // The sink never refuses a piece; what bounds the memory is `max_bytes`. On failure the part
  // already collected is dropped.
  auto fetched = fetch(url, limits, policy, [&body](std::span<const char> chunk) {
    body.append(chunk.data(), chunk.size());
    return true;
  });
  if (!fetched) return std::unexpected(std::move(fetched.error()));
  return body;
}

}  // namespace kelvatro::updater
