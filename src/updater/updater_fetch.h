// The updater's HTTPS client (libcurl): one GET with redirects followed by hand, each address checked
// before it is asked, and hard limits on time and size so that a check at start can neither hang nor
// flood. Only a 2xx reply's body reaches the caller; any other status is a failure.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace kelvatro::updater {

struct FetchLimits {
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{0};  // 0: none (a download lives by the speed floor instead)
  std::uint64_t max_bytes = 0;
  long low_speed_bytes_per_second = 0;  // 0: no floor
  std::chrono::seconds low_speed_time{0};
  int max_redirects = 5;
};

// The manifest: 10 s to connect, 30 s in all, at most 1 MiB.
FetchLimits manifest_fetch_limits();
// The package: 10 s to connect, at most 512 MiB, abandoned below 1 KiB/s for 60 s.
FetchLimits package_fetch_limits();

// Which addresses may be fetched: https:// always; http:// only to the host 127.0.0.1, and only when
// the host allows it (the test host and the tests; the desktop application never does).
struct UrlPolicy {
  bool allow_loopback_http = false;
};

// Succeeds for an address the policy allows; otherwise "{url} is not an HTTPS address" (or "... is not
// a valid address").
std::expected<void, std::string> check_url(std::string_view url, const UrlPolicy& policy);

// Receives the body in pieces; returns false to abandon the transfer (a failed write).
using BodySink = std::function<bool(std::span<const char> chunk)>;

// Why a fetch failed, naming the address that failed (after redirects, the last one asked):
// "HTTP 404 from {url}", "more than 1048576 bytes from {url}", libcurl's own text and " from {url}",
// or check_url's refusal.
struct FetchFailure {
  std::string text;
};

// Fetches `url` into `sink`; returns the number of body bytes delivered.
std::expected<std::uint64_t, FetchFailure> fetch(const std::string& url, const FetchLimits& limits,
                                                 const UrlPolicy& policy, const BodySink& sink);

// Fetches `url` into memory.
std::expected<std::string, FetchFailure> fetch_text(const std::string& url, const FetchLimits& limits,
                                                    const UrlPolicy& policy);

}  // namespace kelvatro::updater
