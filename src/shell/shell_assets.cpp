// serve_page: the asset server of both hosts.
#include "shell/shell_assets.h"

namespace kelvatro::shell {

// Turns a request path into a full page response: serve_page picks the asset key, reads its bytes
// and labels them through content_type_for. An unknown extension is served as plain binary data.
std::string_view content_type_for(std::string_view path) {
  if (path.ends_with(".html")) return "text/html; charset=utf-8";
  if (path.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (path.ends_with(".css")) return "text/css; charset=utf-8";
  if (path.ends_with(".json")) return "application/json";
  if (path.ends_with(".svg")) return "image/svg+xml";
  if (path.ends_with(".png")) return "image/png";
  if (path.ends_with(".woff2")) return "font/woff2";
  return "application/octet-stream";
}

PageResponse serve_page(const config::AppContext& context, std::string_view path, std::string_view policy) {
  constexpr std::string_view entry = "/index.html";
  std::string_view key = path.starts_with("/assets/") ? path : entry;
  PageResponse response;
  response.csp = config::csp_header_for_page(policy, *context.assets, entry);
  if (std::optional<std::string> bytes = config::read_asset(*context.assets, key)) {
    response.status = 200;
    // The type follows the key, not the request path: `/reports/7` has no extension but is
    // answered with the entry document as HTML.
    response.content_type = content_type_for(key);
    response.body = std::move(*bytes);
    response.cache_control = key == entry ? "no-cache" : "public, max-age=31536000, immutable";
  } else {
    // cache_control keeps its `no-store` default here, so a missing asset is asked for again next
    // time.
    response.status = 404;
    response.content_type = "text/plain; charset=utf-8";
    response.body = "Not found";
  }
  return response;
}

}  // namespace kelvatro::shell
