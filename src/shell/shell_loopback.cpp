// The loopback test host. Every request passes the same gate: one Host header, exactly 127.0.0.1:PORT,
// and at most one Origin, exactly http://127.0.0.1:PORT when sent (403 otherwise); every /__ipc/ request
// also needs the run's token (401 otherwise), checked before any byte of the body is read; a body above
// the hosts' limit is refused (413), unread when announced, and a chunked one as soon as it passes it.
// At most kMostEventStreams event streams stay open; a new one closes the oldest. Then:
//   POST /__ipc/invoke/<command>   the JSON argument object as body -> 200 reply or 400 JSON string
//   GET  /__ipc/events?token=T     server-sent events, one `data:` line per event
//   GET  /__ipc/test/calls         the recorded dialog, opener, restart and install calls (a JSON array)
//   PUT  /__ipc/test/dialog-reply  the JSON value the fake dialog answers from now on (default null)
//   PUT  /__ipc/test/updater       {endpoint, pubkey}: the manifest address and public key from now on
//   GET  anything else             the embedded interface, as in the desktop host
// The updater here is the real one (http://127.0.0.1 addresses allowed) up to the verified package;
// only the install is a fake that records the package's size and SHA-256.
#include "shell/shell_loopback.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/huge_pages.h"
#include "shell/shell_assets.h"
#include "shell/shell_instance.h"
#include "shell/shell_invoke.h"
#include "shell/shell_paths.h"
#include "shell/shell_updater.h"
#include "updater/updater_signature.h"

namespace kelvatro::shell {

namespace {

using Json = nlohmann::json;
constexpr std::string_view kInvokePrefix = "/__ipc/invoke/";
// Each open stream holds one of the server's workers for as long as it lasts; a page needs one, a few
// tabs a few. Beyond this the oldest is closed, so streams can never take every worker.
constexpr std::size_t kMostEventStreams = 8;

struct Subscriber {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::string> messages;
  bool closed = false;
};

struct LoopbackHost {
  ShellCore core;
  std::string token;
  std::string host_header;  // "127.0.0.1:PORT"
  std::string origin;       // "http://127.0.0.1:PORT"
  std::string policy;       // the CSP with this host's origin as the bridge source

  std::mutex subscribers_mutex;
  std::vector<std::shared_ptr<Subscriber>> subscribers;

  std::mutex fakes_mutex;
  Json recorded_calls = Json::array();
  std::string dialog_reply = "null";

  std::atomic<bool> stopping{false};
};

void emit_to_streams(LoopbackHost& host, const std::string& event, const std::string& payload) {
  if (!has_listener(*host.core.listeners, event)) return;
  std::string message = event_message(event, payload);
  std::lock_guard lock(host.subscribers_mutex);
  for (const auto& subscriber : host.subscribers) {
    std::lock_guard inner(subscriber->mutex);
    subscriber->messages.push_back(message);
    subscriber->wake.notify_one();
  }
}

void close_streams(LoopbackHost& host) {
  std::lock_guard lock(host.subscribers_mutex);
  for (const auto& subscriber : host.subscribers) {
    std::lock_guard inner(subscriber->mutex);
    subscriber->closed = true;
    subscriber->wake.notify_one();
  }
}

void record_call(LoopbackHost& host, std::string_view command, Json args) {
  std::lock_guard lock(host.fakes_mutex);
  host.recorded_calls.push_back(Json{{"command", command}, {"args", std::move(args)}});
}

// The fakes: they record what the page asked for and change nothing on the machine.
PluginEffects recording_effects(LoopbackHost* host) {
  return {
      .open_dialog =
          [host](const DialogOptions& options, ReplyFn reply) {
            Json given{{"directory", options.directory}, {"multiple", options.multiple}};
            given["title"] = options.title ? Json(*options.title) : Json(nullptr);
            given["defaultPath"] = options.default_path ? Json(*options.default_path) : Json(nullptr);
            record_call(*host, "plugin:dialog|open", Json{{"options", given}});
            std::string answer;
            {
              std::lock_guard lock(host->fakes_mutex);
              answer = host->dialog_reply;
            }
            reply(ok_reply(std::move(answer)));
          },
      .open_url = [host](const std::string& url) -> std::expected<void, std::string> {
        record_call(*host, "plugin:opener|open_url", Json{{"url", url}});
        return {};
      },
      .restart =
          [host](ReplyFn reply) {
            record_call(*host, "plugin:process|restart", Json::object());
            reply(ok_reply("null"));
          },
  };
}

// The install step of this host: the verified package is recorded, and the host executable is left alone.
updater::InstallStep recording_install(LoopbackHost* host) {
  return [host](const updater::VerifiedPackage& package) -> std::expected<void, std::string> {
    std::optional<std::string> digest = updater::sha256_hex_of_file(package.file);
    if (!digest) return std::unexpected("cannot read the verified package " + package.file.string());
    record_call(*host, "plugin:updater|install", Json{{"bytes", package.size}, {"sha256", *digest}});
    return {};
  };
}

// Through a sized provider, passed on uncompressed like the page's files below: a run's detail is
// several hundred kilobytes, and Brotli at the library's highest quality would hold each reply back by
// most of a second, which the desktop shell's bridge never does. The text is taken, not copied.
void send_json(httplib::Response& res, int status, std::string json) {
  res.status = status;
  auto body = std::make_shared<const std::string>(std::move(json));
  res.set_content_provider(body->size(), "application/json",
                           [body](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(body->data() + offset, length);
                           });
}

void refuse(httplib::Response& res, int status, std::string_view text) {
  send_json(res, status, error_reply(text).json);
}

// Waits for the call's reply, however late and from whatever thread it comes. When every copy of the
// reply function is dropped unanswered, the page still gets an error instead of a hung request.
struct ReplyWait {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<InvokeReply> value;

  void give(InvokeReply reply) {
    std::lock_guard lock(mutex);
    if (!value) value = std::move(reply);
    ready.notify_all();
  }
};

struct UnansweredGuard {
  std::shared_ptr<ReplyWait> wait;
  std::string command;
  UnansweredGuard(std::shared_ptr<ReplyWait> w, std::string c) : wait(std::move(w)), command(std::move(c)) {}
  UnansweredGuard(const UnansweredGuard&) = delete;
  UnansweredGuard& operator=(const UnansweredGuard&) = delete;
  ~UnansweredGuard() { wait->give(error_reply("Command " + command + " ended without a reply")); }
};

void handle_invoke(LoopbackHost& host, std::string command, const httplib::Request& req, httplib::Response& res) {
  auto wait = std::make_shared<ReplyWait>();
  {
    auto guard = std::make_shared<UnansweredGuard>(wait, command);
    ReplyFn reply = [wait, guard](InvokeReply value) { wait->give(std::move(value)); };
    guard.reset();
    // The body is handed on rather than copied (the server's request object is ours until we return, and
    // nothing reads its body after this), so the call that frees it frees the only copy.
    std::string body = std::move(const_cast<httplib::Request&>(req).body);
    end_huge_page_advice(body.data(), body.capacity());
    route_invoke(host.core, std::move(command), std::move(body), std::move(reply));
  }
  std::unique_lock lock(wait->mutex);
  while (!wait->value) {
    if (host.stopping) {
      lock.unlock();
      return refuse(res, 503, "The test host is stopping");
    }
    wait->ready.wait_for(lock, std::chrono::milliseconds(200));
  }
  // The reply is ours alone by now (given once, under the lock): moved on, not copied.
  send_json(res, wait->value->ok ? 200 : 400, std::move(wait->value->json));
}

void handle_events(LoopbackHost& host, httplib::Response& res) {
  auto subscriber = std::make_shared<Subscriber>();
  // Registered before the response starts, so once the page sees the stream open it receives every
  // event emitted from then on.
  {
    std::lock_guard lock(host.subscribers_mutex);
    host.subscribers.push_back(subscriber);
    // Closed streams leave the list when their connection ends, so only the open ones are counted.
    std::size_t open = 0;
    for (auto it = host.subscribers.rbegin(); it != host.subscribers.rend(); ++it) {
      std::lock_guard inner((*it)->mutex);
      if ((*it)->closed) continue;
      if (++open > kMostEventStreams) {
        (*it)->closed = true;
        (*it)->wake.notify_one();
      }
    }
  }
  res.set_header("Cache-Control", "no-store");
  res.set_chunked_content_provider(
      "text/event-stream",
      [subscriber](std::size_t offset, httplib::DataSink& sink) {
        if (offset == 0) {
          constexpr std::string_view hello = ": connected\n\n";
          return sink.write(hello.data(), hello.size());
        }
        std::deque<std::string> batch;
        {
          std::unique_lock lock(subscriber->mutex);
          subscriber->wake.wait_for(lock, std::chrono::seconds(5),
                                    [&] { return subscriber->closed || !subscriber->messages.empty(); });
          if (subscriber->closed) {
            lock.unlock();
            sink.done();
            return true;
          }
          batch.swap(subscriber->messages);
        }
        if (batch.empty()) {
          // A comment line keeps the stream alive and finds a closed connection.
          constexpr std::string_view ping = ": ping\n\n";
          return sink.write(ping.data(), ping.size());
        }
        for (const std::string& message : batch) {
          std::string chunk = "data: " + message + "\n\n";
          if (!sink.write(chunk.data(), chunk.size())) return false;
        }
        return true;
      },
      [&host, subscriber](bool) {
        std::lock_guard lock(host.subscribers_mutex);
        std::erase(host.subscribers, subscriber);
      });
}

void set_updater_source(LoopbackHost& host, const httplib::Request& req, httplib::Response& res) {
  Json value = Json::parse(req.body, nullptr, false);
  if (!value.is_object() || !value.contains("endpoint") || !value["endpoint"].is_string() ||
      !value.contains("pubkey") || !value["pubkey"].is_string()) {
    return refuse(res, 400, "The updater source must be {\"endpoint\": text, \"pubkey\": text}");
  }
  std::lock_guard lock(host.core.updater->mutex);
  host.core.updater->settings.endpoint = value["endpoint"].get<std::string>();
  host.core.updater->settings.public_key = value["pubkey"].get<std::string>();
  send_json(res, 200, "null");
}

// A refusal at the gate or before the body is read: the connection is closed after it, so that the unread
// body is never taken for the next request.
void refuse_and_close(httplib::Response& res, int status, std::string_view text) {
  refuse(res, status, text);
  res.set_header("Connection", "close");
}

bool holds_token(const LoopbackHost& host, const httplib::Request& req, std::string_view raw_path) {
  return req.get_header_value("X-Kelvatro-Token") == host.token ||
         (raw_path == "/__ipc/events" && req.get_param_value("token") == host.token);
}

// The path as sent, still percent-encoded and without the query.
std::string_view raw_path_of(const httplib::Request& req) {
  std::string_view target = req.target;
  return target.substr(0, target.find('?'));
}

// The gate, run by the server after the headers and before any byte of the body is read or the request
// routed: true when the request may go on. Host, Origin, method and the body's framing are checked first,
// then the token of every /__ipc/ path, so that nobody without the token gets a body read.
// A repeated header is refused outright: two hops reading one request could each take a different copy.
// (An empty header never gets here: the server library drops a header without a value, so "Origin:"
// arrives as a request without Origin, which still needs the token for every /__ipc/ path.)
bool admit(const LoopbackHost& host, const httplib::Request& req, httplib::Response& res) {
  if (req.get_header_value_count("Host") > 1) {
    refuse_and_close(res, 403, "Request refused: repeated Host header");
    return false;
  }
  if (req.get_header_value("Host") != host.host_header) {
    refuse_and_close(res, 403, "Request refused: foreign host");
    return false;
  }
  if (req.get_header_value_count("Origin") > 1) {
    refuse_and_close(res, 403, "Request refused: repeated Origin header");
    return false;
  }
  if (req.has_header("Origin") && req.get_header_value("Origin") != host.origin) {
    refuse_and_close(res, 403, "Request refused: foreign origin");
    return false;
  }
  // Only the methods routed below: the server would read the body of any other (PRI) on its own.
  static constexpr std::string_view kRoutedMethods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"};
  if (std::ranges::find(kRoutedMethods, req.method) == std::ranges::end(kRoutedMethods)) {
    refuse_and_close(res, 405, "Method not allowed");
    return false;
  }
  // Every body here is JSON; a multipart one would be split by the server's own form reader.
  if (req.is_multipart_form_data()) {
    refuse_and_close(res, 415, "Request refused: multipart bodies are not accepted");
    return false;
  }
  // The announced length is checked here; a chunked body, or one that runs to the connection's end,
  // meets the same limit as it is read (read_limited_body).
  if (req.get_header_value_count("Content-Length") > 1) {
    refuse_and_close(res, 400, "Request refused: repeated Content-Length header");
    return false;
  }
  if (req.has_header("Content-Length")) {
    const std::string announced = req.get_header_value("Content-Length");
    std::size_t length = 0;
    auto [end, error] = std::from_chars(announced.data(), announced.data() + announced.size(), length);
    if (error == std::errc::result_out_of_range || (error == std::errc() && length > kMostInvokeBodyBytes)) {
      refuse_and_close(res, 413, kBodyTooLargeText);
      return false;
    }
    if (error != std::errc() || end != announced.data() + announced.size()) {
      refuse_and_close(res, 400, "Request refused: invalid Content-Length");
      return false;
    }
  }
  const std::string_view raw_path = raw_path_of(req);
  if (raw_path.starts_with("/__ipc/") && !holds_token(host, req, raw_path)) {
    refuse_and_close(res, 401, "Request refused: missing or invalid token");
    return false;
  }
  return true;
}

// The routes whose body is read: a command's argument object and the test fakes' settings.
bool takes_body(const httplib::Request& req) {
  const std::string_view raw_path = raw_path_of(req);
  if (req.method == "POST") return raw_path.starts_with(kInvokePrefix);
  if (req.method == "PUT") return raw_path == "/__ipc/test/dialog-reply" || raw_path == "/__ipc/test/updater";
  return false;
}

// Reads the body into req.body, however it is framed (announced, chunked or up to the connection's end),
// and stops reading at the first byte beyond kMostInvokeBodyBytes. Returns false, with the refusal in
// `res`, when the body is larger or cannot be read whole.
bool read_limited_body(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
  std::string& body = const_cast<httplib::Request&>(req).body;
  if (req.has_header("Content-Length")) {
    // The server's reader hands the body on in small pieces; sized up front, a price file of tens of
    // megabytes is not copied again at every doubling of the string (most of a large call's time). The
    // gate has checked the length and the token by now. Large pages under a large body turn its
    // thousands of first-write faults into a few dozen.
    const std::string announced = req.get_header_value("Content-Length");
    std::size_t length = 0;
    std::from_chars(announced.data(), announced.data() + announced.size(), length);
    body.reserve(length);
    advise_huge_pages(body.data(), body.capacity());
  }
  bool too_large = false;
  const bool whole = read([&](const char* data, std::size_t length) {
    if (length > kMostInvokeBodyBytes - body.size()) {
      too_large = true;
      return false;
    }
    body.append(data, length);
    return true;
  });
  if (whole) return true;
  std::string().swap(body);
  refuse_and_close(res, too_large ? 413 : 400, too_large ? kBodyTooLargeText : "Request refused: unreadable body");
  return false;
}

void handle_request(LoopbackHost& host, const httplib::Request& req, httplib::Response& res) {
  // The path as sent, still percent-encoded: the command name is decoded exactly once, here.
  const std::string_view raw_path = raw_path_of(req);

  if (raw_path.starts_with("/__ipc/")) {
    // The gate has checked the token.
    if (raw_path.starts_with(kInvokePrefix)) {
      if (req.method != "POST") return refuse(res, 405, "Commands are sent with POST");
      return handle_invoke(host, percent_decode_once(raw_path.substr(kInvokePrefix.size())), req, res);
    }
    if (raw_path == "/__ipc/events" && req.method == "GET") return handle_events(host, res);
    if (raw_path == "/__ipc/test/calls" && req.method == "GET") {
      std::lock_guard lock(host.fakes_mutex);
      return send_json(res, 200, host.recorded_calls.dump());
    }
    if (raw_path == "/__ipc/test/dialog-reply" && req.method == "PUT") {
      Json value = Json::parse(req.body, nullptr, false);
      if (value.is_discarded()) return refuse(res, 400, "The dialog reply must be JSON");
      std::lock_guard lock(host.fakes_mutex);
      host.dialog_reply = value.dump();
      return send_json(res, 200, "null");
    }
    if (raw_path == "/__ipc/test/updater" && req.method == "PUT") return set_updater_source(host, req, res);
    return refuse(res, 404, "Not found");
  }

  if (req.method != "GET" && req.method != "HEAD") return refuse(res, 405, "Method not allowed");
  PageResponse page = serve_page(*host.core.context, percent_decode_once(raw_path), host.policy);
  res.status = page.status;
  res.set_header("Content-Security-Policy", page.csp);
  res.set_header("Cache-Control", page.cache_control);
  // Sent through a sized provider, which the server passes on as it is: a plain body would be
  // Brotli-compressed again on every request at the library's highest quality (over a second for the
  // script bundle), and the page's first paint would wait for it.
  auto body = std::make_shared<const std::string>(std::move(page.body));
  res.set_content_provider(body->size(), page.content_type,
                           [body](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(body->data() + offset, length);
                           });
}

}  // namespace

std::expected<LoopbackOptions, std::string> parse_loopback_arguments(int argc, char** argv) {
  LoopbackOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "--port" && i + 1 < argc) {
      std::string_view value = argv[++i];
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), options.port);
      if (error != std::errc() || end != value.data() + value.size() || options.port < 0 || options.port > 65535) {
        return std::unexpected("invalid port: " + std::string(value));
      }
    } else {
      return std::unexpected("usage: kelvatro-test-host [--port N]");
    }
  }
  return options;
}

int run_loopback_shell(ShellAssembly assembly, LoopbackOptions options) {
  std::string token = draw_invoke_key();
  static const config::AppContext context = build_context_on_startup_thread();

  // Stop on SIGINT/SIGTERM through a waiting thread; every other thread inherits the blocked mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  auto host = std::make_unique<LoopbackHost>();
  host->token = std::move(token);
  host->core.context = &context;
  host->core.handler = std::move(assembly.handler);
  host->core.listeners = std::make_shared<EventListeners>();
  LoopbackHost* raw = host.get();
  host->core.app.emit = [raw](const std::string& event, std::string payload) { emit_to_streams(*raw, event, payload); };
  host->core.effects = recording_effects(raw);
  host->core.updater = make_updater_state(context, {.allow_loopback_http = true}, recording_install(raw));

  httplib::Server server;
  // The library's default adds SO_REUSEPORT, which would let a second host share (and split) a port
  // that is already taken; address reuse alone only skips TIME_WAIT.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // A reply goes out as headers, then body; with Nagle's algorithm the body waited for the client's
  // delayed acknowledgement, some 40 ms on every call over a kept-alive connection. The option is set
  // on the listening socket when it is made, and the accepted connections inherit it, so it must come
  // before the bind.
  server.set_tcp_nodelay(true);
  int port = options.port == 0 ? server.bind_to_any_port("127.0.0.1") : options.port;
  if (port <= 0 || (options.port != 0 && !server.bind_to_port("127.0.0.1", options.port))) {
    exit_start_failure("error while running application: cannot listen on 127.0.0.1:" + std::to_string(options.port));
  }
  host->host_header = "127.0.0.1:" + std::to_string(port);
  host->origin = "http://" + host->host_header;
  host->policy = config::content_security_policy(host->origin);
  // Every open event stream and every idle keep-alive connection holds one worker; a browser keeps
  // several, so the pool is sized well above what a few tabs use.
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  server.set_keep_alive_timeout(2);
  server.set_payload_max_length(kMostInvokeBodyBytes);
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    // The library's own refusal of an announced length over its limit (the gate refuses one first)
    // comes without a text; every other error response is ours and already has one.
    if (res.status != 413 || res.has_header("Content-Type")) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    refuse(res, 413, kBodyTooLargeText);
    return httplib::Server::HandlerResponse::Handled;
  }));
  server.set_pre_routing_handler([raw](const httplib::Request& req, httplib::Response& res) {
    return admit(*raw, req, res) ? httplib::Server::HandlerResponse::Unhandled
                                 : httplib::Server::HandlerResponse::Handled;
  });
  // One handler for every path and method; "[\s\S]*" also matches a decoded path holding a line break.
  // The methods that may carry a body read it themselves, within the limit and only for a route that
  // takes one; any other route answers with the body unread and closes the connection after it.
  const std::string any_path = R"([\s\S]*)";
  auto handler = [raw](const httplib::Request& req, httplib::Response& res) { handle_request(*raw, req, res); };
  auto body_handler = [raw](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
    if (!takes_body(req)) {
      res.set_header("Connection", "close");
    } else if (!read_limited_body(req, res, read)) {
      return;
    }
    handle_request(*raw, req, res);
  };
  server.Get(any_path, handler);
  server.Post(any_path, body_handler);
  server.Put(any_path, body_handler);
  server.Delete(any_path, body_handler);
  server.Patch(any_path, body_handler);
  server.Options(any_path, handler);

  SetupApp setup_app{&context, host->core.app, [] { return resolve_app_data_dir(context.identity.identifier); }};
  // A second process on the same data folder would mark the first one's runs failed and contend for
  // its writes: refused before setup touches anything. A folder that cannot be resolved is setup's to report.
  if (auto data_dir = setup_app.resolve_app_data_dir()) {
    if (auto locked = hold_instance_lock(*data_dir, kInstanceLockWaitMs); !locked) {
      exit_start_failure(start_refused_message(locked.error().text));
    }
  }
  if (assembly.setup) {
    if (std::expected<void, std::string> ready = assembly.setup(setup_app); !ready) {
      exit_start_failure(fatal_setup_message(ready.error()));
    }
  }

  std::printf("Kelvatro test host listening on %s/#token=%s\n", host->origin.c_str(), host->token.c_str());
  std::fflush(stdout);

  std::thread stopper([&server, &stop_signals, raw] {
    int received = 0;
    sigwait(&stop_signals, &received);
    raw->stopping = true;
    close_streams(*raw);
    server.stop();
  });
  server.listen_after_bind();
  // The loop can only end through the stopper; make sure it has finished before tearing down.
  if (!raw->stopping) pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return 0;
}

}  // namespace kelvatro::shell
