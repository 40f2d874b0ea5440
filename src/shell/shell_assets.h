// How both hosts answer a page request from the embedded asset table: "/" and every path outside
// /assets/ get the entry document (so a reload on a deep route works), an /assets/ path gets exactly
// its entry or a 404. Every response carries the content-security policy.
#pragma once

#include <string>
#include <string_view>

#include "config/app_context.h"

namespace kelvatro::shell {

struct PageResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::string csp;  // the Content-Security-Policy header
  // The Cache-Control header: the assets are named by their content, so a cached copy never goes
  // stale; the entry document names them and is checked on every load.
  std::string cache_control = "no-store";
};

// `path` is the request path without query or fragment; `policy` the host's policy text.
PageResponse serve_page(const config::AppContext& context, std::string_view path, std::string_view policy);

// The content type of an asset path by its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace kelvatro::shell
