// The desktop host's two custom schemes. app://localhost serves the embedded interface; ipc://localhost
// is the command bridge: POST /<command> with the JSON argument object as body, the reply in the body,
// an error as a 400 whose body is the JSON string. Bridge requests are accepted only from our own page
// and with this run's invoke key.
#include <libsoup/soup.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "core/huge_pages.h"
#include "shell/shell_assets.h"
#include "shell/shell_desktop_internal.h"

namespace kelvatro::shell::desktop {

namespace {

constexpr std::string_view kIpcPrefix = "ipc://localhost/";

const char* reason_for(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    default:
      return "Error";
  }
}

void add_cors_headers(SoupMessageHeaders* headers) {
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kAppOrigin).c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type, X-Kelvatro-Invoke-Key");
}

// Finishes `request` (main thread only) with a complete response.
void finish(WebKitURISchemeRequest* request, int status, std::string_view content_type, const std::string& body,
            SoupMessageHeaders* headers) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason_for(status));
  webkit_uri_scheme_response_set_content_type(response, std::string(content_type).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void finish_ipc(WebKitURISchemeRequest* request, int status, const std::string& body) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  add_cors_headers(headers);
  finish(request, status, "application/json", body, headers);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<DesktopShell*>(data);
  const config::AppContext& context = *shell->core.context;
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  PageResponse page = is_app_uri(uri) ? serve_page(context, path != nullptr ? path : "/", context.csp)
                                      : PageResponse{404, "text/plain; charset=utf-8", "Not found", context.csp};
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", page.csp.c_str());
  soup_message_headers_append(headers, "Cache-Control", page.cache_control.c_str());
  finish(request, page.status, page.content_type, page.body, headers);
}

// One bridge call waiting for its reply. The reply may come from any thread; the request is finished
// on the main thread. A call whose every reply function is dropped unanswered still gets an answer, so
// the page's promise never hangs.
struct PendingCall {
  WebKitURISchemeRequest* request;
  std::string command;
  std::atomic<bool> answered{false};

  PendingCall(WebKitURISchemeRequest* r, std::string c) : request(r), command(std::move(c)) { g_object_ref(request); }
  ~PendingCall() {
    if (!answered.exchange(true)) post(request, error_reply("Command " + command + " ended without a reply"));
    g_object_unref(request);
  }

  struct Posted {
    WebKitURISchemeRequest* request;
    InvokeReply reply;
  };

  static void post(WebKitURISchemeRequest* request, InvokeReply reply) {
    g_object_ref(request);
    auto* posted = new Posted{request, std::move(reply)};
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer raw) -> gboolean {
          auto* item = static_cast<Posted*>(raw);
          finish_ipc(item->request, item->reply.ok ? 200 : 400, item->reply.json);
          return G_SOURCE_REMOVE;
        },
        posted,
        [](gpointer raw) {
          auto* item = static_cast<Posted*>(raw);
          g_object_unref(item->request);
          delete item;
        });
  }
};

// The body, or nullopt when it is longer than the hosts accept (reading stops there). A length the
// request announces sizes the buffer up front, with large pages under a large one: a price file's
// byte list of tens of megabytes is then neither copied at each doubling nor faulted in 4 KiB at a time.
std::optional<std::string> read_body(WebKitURISchemeRequest* request, SoupMessageHeaders* headers) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body == nullptr) return std::string();
  std::string out;
  const goffset announced = headers != nullptr ? soup_message_headers_get_content_length(headers) : 0;
  if (announced > 0 && static_cast<std::size_t>(announced) <= kMostInvokeBodyBytes) {
    out.reserve(static_cast<std::size_t>(announced));
    advise_huge_pages(out.data(), out.capacity());
  }
  char buffer[64 * 1024];
  bool too_large = false;
  for (;;) {
    gssize count = g_input_stream_read(body, buffer, sizeof buffer, nullptr, nullptr);
    if (count <= 0) break;
    if (out.size() + static_cast<std::size_t>(count) > kMostInvokeBodyBytes) {
      too_large = true;
      break;
    }
    out.append(buffer, static_cast<std::size_t>(count));
  }
  g_object_unref(body);
  end_huge_page_advice(out.data(), out.capacity());
  if (too_large) return std::nullopt;
  return out;
}

// Our page only: the request comes from our web view while it shows app://localhost, with that origin.
bool from_our_page(DesktopShell* shell, WebKitURISchemeRequest* request, SoupMessageHeaders* headers) {
  if (webkit_uri_scheme_request_get_web_view(request) != shell->view) return false;
  const char* shown = webkit_web_view_get_uri(shell->view);
  if (shown == nullptr || !is_app_uri(shown)) return false;
  const char* origin = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  return origin != nullptr && std::string_view(origin) == kAppOrigin;
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<DesktopShell*>(data);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  std::string_view method = webkit_uri_scheme_request_get_http_method(request);
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);

  if (!from_our_page(shell, request, headers) || !uri.starts_with(kIpcPrefix)) {
    finish_ipc(request, 403, error_reply("Request refused: not from the application's page").json);
    return;
  }
  if (method == "OPTIONS") {
    finish_ipc(request, 204, "");
    return;
  }
  if (shell->start_refused) {
    finish_ipc(request, 503, error_reply("Request refused: the application could not start").json);
    return;
  }
  if (method != "POST") {
    finish_ipc(request, 405, error_reply("Commands are sent with POST").json);
    return;
  }
  const char* key = soup_message_headers_get_one(headers, "X-Kelvatro-Invoke-Key");
  if (key == nullptr || shell->invoke_key != key) {
    finish_ipc(request, 403, error_reply("Request refused: invalid invoke key").json);
    return;
  }

  // The path as the page sent it (still percent-encoded), decoded exactly once.
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string_view path = raw_path != nullptr ? raw_path : "/";
  if (path.starts_with('/')) path.remove_prefix(1);
  std::string command = percent_decode_once(path);

  std::optional<std::string> body = read_body(request, headers);
  if (!body) {
    finish_ipc(request, 413, error_reply(kBodyTooLargeText).json);
    return;
  }
  auto pending = std::make_shared<PendingCall>(request, command);
  ReplyFn reply = [pending](InvokeReply value) {
    if (pending->answered.exchange(true)) return;  // exactly once
    PendingCall::post(pending->request, std::move(value));
  };
  route_invoke(shell->core, std::move(command), std::move(*body), std::move(reply));
}

}  // namespace

void register_schemes(WebKitWebContext* context, DesktopShell* shell) {
  webkit_web_context_register_uri_scheme(context, "app", on_app_request, shell, nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", on_ipc_request, shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");
}

}  // namespace kelvatro::shell::desktop
