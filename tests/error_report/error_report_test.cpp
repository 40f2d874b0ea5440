// The native error reporter: the scrubbing of a report case by case, the DSN, and one event captured,
// scrubbed, sent by the worker and received by a small HTTP receiver on 127.0.0.1 started here, with
// everything sensitive gone from what arrived.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "error_report/error_report.h"
#include "error_report/error_report_scrub.h"

namespace kelvatro {
namespace {

using Json = nlohmann::json;

// Both texts are parsed before they are compared, so spacing and the order of object keys in a row
// do not matter, while the order and length of arrays do.
struct ScrubCase {
  const char* what;
  const char* report;
  const char* scrubbed;
};

// Several rows pair a hit with a near miss, and both halves matter. The path markers are matched
// by case and by containment: "/Users/taro/x.csv" is filtered but "/users/x" is not, and
// "cache.dbx" is filtered because it contains ".db". The breadcrumb category is also compared
// exactly, so "ipc" goes and "IPC" stays, whereas key names are lower-cased first.
const ScrubCase kScrubCases[] = {
    {"top-level extra keys are not tested", R"({"extra":{"price":101.5}})", R"({"extra":{"price":101.5}})"},
    {"keys inside extra values are", R"({"extra":{"ctx":{"price":101.5,"note":"ok"}}})",
     R"({"extra":{"ctx":{"price":"[filtered]","note":"ok"}}})"},
    {"any value type under a sensitive key", R"({"extra":{"ctx":{"token":null,"volume":[1,2],"n":3,"b":true}}})",
     R"({"extra":{"ctx":{"token":"[filtered]","volume":"[filtered]","n":3,"b":true}}})"},
    {"path markers in texts",
     R"({"extra":{"a":"/Users/taro/x.csv","b":"/home/u","c":"C:\\data","d":"cache.dbx","e":"fine","f":"/users/x"}})",
     R"({"extra":{"a":"[filtered]","b":"[filtered]","c":"[filtered]","d":"[filtered]","e":"fine","f":"/users/x"}})"},
    {"arrays keep length and order",
     R"({"extra":{"rows":[{"close":1,"date":"2024-01-04"},{"close":2,"date":"2024-01-05"},"x.db"]}})",
     R"({"extra":{"rows":[{"close":"[filtered]","date":"2024-01-04"},{"close":"[filtered]","date":"2024-01-05"},"[filtered]"]}})"},
    {"ipc and shell breadcrumbs removed, others kept in order",
     R"({"breadcrumbs":{"values":[{"category":"ipc","message":"a"},{"category":"IPC","message":"b"},)"
     R"({"category":"shell","message":"c"},{"message":"d"},{"category":"ui","message":"e"}]}})",
     R"({"breadcrumbs":{"values":[{"category":"IPC","message":"b"},{"message":"d"},{"category":"ui","message":"e"}]}})"},
    {"breadcrumb data by containment after lower-casing ASCII",
     R"({"breadcrumbs":[{"data":{"Open_Price":1,"follower_count":2,"closed_at":3,"email_verified":4,"my_key":5,)"
     R"("access_tokens":6,"keyboard":7,"monkey":8,"ＰＲＩＣＥ":9,"PRİCE":10,"note":"/home/x","list":[{"high":1}]}}]})",
     R"({"breadcrumbs":[{"data":{"Open_Price":"[filtered]","follower_count":"[filtered]","closed_at":"[filtered]",)"
     R"("email_verified":"[filtered]","my_key":"[filtered]","access_tokens":"[filtered]","keyboard":7,"monkey":8,)"
     R"("ＰＲＩＣＥ":9,"PRİCE":10,"note":"[filtered]","list":[{"high":"[filtered]"}]}}]})"},
    {"exception message with a drive prefix; type and trace unchanged",
     R"({"exception":{"values":[{"type":"std::runtime_error","value":"cannot open D:\\prices.csv",)"
     R"("stacktrace":{"frames":[{"function":"import_file","filename":"price_import.cpp","lineno":12}]}},)"
     R"({"type":"E"},{"type":"F","value":"plain"}]}})",
     R"({"exception":{"values":[{"type":"std::runtime_error","value":"[filtered]",)"
     R"("stacktrace":{"frames":[{"function":"import_file","filename":"price_import.cpp","lineno":12}]}},)"
     R"({"type":"E"},{"type":"F","value":"plain"}]}})"},
    {"a report without the three parts passes unchanged",
     R"({"level":"error","release":"1.0.0","tags":{"price":"1"},"contexts":{"os":{"name":"Linux"}}})",
     R"({"level":"error","release":"1.0.0","tags":{"price":"1"},"contexts":{"os":{"name":"Linux"}}})"},
    // Widened beyond the three parts.
    {"frame paths cut to the file name",
     R"({"exception":[{"type":"E","stacktrace":{"frames":[{"filename":"/home/u/src/a.cpp","abs_path":"C:\\src\\b.cpp"}]}}],)"
     R"("threads":{"values":[{"stacktrace":{"frames":[{"filename":"/Users/u/c.cpp"}]}}]}})",
     R"({"exception":[{"type":"E","stacktrace":{"frames":[{"filename":"a.cpp","abs_path":"b.cpp"}]}}],)"
     R"("threads":{"values":[{"stacktrace":{"frames":[{"filename":"c.cpp"}]}}]}})"},
    {"event and breadcrumb messages under the path rule",
     R"({"message":{"formatted":"failed at /home/u/x"},"logentry":{"message":"k.db"},)"
     R"("breadcrumbs":[{"category":"db","message":"opened /Users/u/kelvatro.db"},{"message":"ok"}]})",
     R"({"message":{"formatted":"[filtered]"},"logentry":{"message":"[filtered]"},)"
     R"("breadcrumbs":[{"category":"db","message":"[filtered]"},{"message":"ok"}]})"},
    {"host name and user removed", R"({"server_name":"taro-mbp","user":{"ip_address":"10.0.0.2"},"level":"error"})",
     R"({"level":"error"})"},
};

TEST(ScrubEvent, Cases) {
  for (const ScrubCase& c : kScrubCases) {
    EXPECT_EQ(scrub_event(Json::parse(c.report)), Json::parse(c.scrubbed)) << c.what;
  }
}

// A key is sensitive when its ASCII-lower-cased form contains a listed word, so "highlight" is hit
// through "high". The false rows mark the limits: "_key" counts but a bare "key" does not, which
// keeps "keyboard" and "monkey" readable; "userId" becomes "userid", without the underscore of
// "user_id"; and "ÖPEN" keeps its first letter as it is, so it never becomes "open".
TEST(ScrubEvent, SensitiveKeys) {
  struct Row {
    const char* key;
    bool sensitive;
  } rows[] = {
      {"price", true},          {"adj_close", true}, {"LOW", true},       {"Volume", true},   {"equity_curve", true},
      {"instrumentCode", true}, {"API_KEY", true},   {"apiKey", true},    {"_key", true},     {"key", false},
      {"keyboard", false},      {"monkey", false},   {"Secret", true},    {"PassWord", true}, {"E-mail", false},
      {"user_id", true},        {"userId", false},   {"highlight", true}, {"date", false},    {"ÖPEN", false},
  };
  for (const Row& row : rows) EXPECT_EQ(is_sensitive_key(row.key), row.sensitive) << row.key;
}

// The last path segment of a DSN is the project, and whatever stands before it is kept in front of
// "/api/": "/relay/7" becomes "/relay/api/7/envelope/". The secret after the colon is optional and
// enters the header only when it is given.
TEST(ReportDsn, Parse) {
  auto cloud = parse_report_dsn("https://abc123@o9.ingest.example.io/4501");
  ASSERT_TRUE(cloud.has_value());
  EXPECT_EQ(cloud->envelope_url, "https://o9.ingest.example.io/api/4501/envelope/");
  EXPECT_EQ(cloud->auth_header,
            "X-Sentry-Auth: Sentry sentry_version=7, sentry_client=kelvatro.native/1.0.0, sentry_key=abc123");
  auto local = parse_report_dsn("http://k:s@127.0.0.1:9000/relay/7");
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(local->envelope_url, "http://127.0.0.1:9000/relay/api/7/envelope/");
  EXPECT_NE(local->auth_header.find("sentry_key=k, sentry_secret=s"), std::string::npos);
  // Each text breaks one requirement: not empty, an http or https scheme, a key before the @, a
  // project after the host, and a host.
  for (const char* bad : {"", "ftp://k@h/1", "https://h.example/1", "https://k@h.example/", "https://k@/1"}) {
    EXPECT_FALSE(parse_report_dsn(bad).has_value()) << bad;
  }
}

// A wait of zero leaves no time for a delivery, so the flush can be expected to report true only
// because the capture left nothing pending.
TEST(ErrorReporter, WithoutADsnNothingIsQueued) {
  auto reporter = start_error_reporter(ErrorReportOptions{});
  ErrorReportInput input;
  input.message = "lost";
  capture_error_report(*reporter, input);
  EXPECT_TRUE(flush_error_reports(*reporter, std::chrono::milliseconds(0)));
}

// ---- The loopback receiver ---------------------------------------------------------------------------

// Accepts one connection on 127.0.0.1, reads one HTTP request whole (by its Content-Length), answers
// 200 and hands over the raw request.
struct Receiver {
  int listener = -1;
  int port = 0;
  std::future<std::string> request;

  // The port stays zero in the address, so the system picks a free one and parallel runs do not
  // collide; getsockname then reads back which it was. Listening starts before the constructor
  // returns, so a client may connect even if the thread has not reached accept yet. The thread
  // gets its own copy of the descriptor and touches no member.
  Receiver() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    request = std::async(std::launch::async, [fd = listener] { return serve_one(fd); });
  }
  // A future from std::async waits for its thread when it is destroyed, and the members are
  // destroyed after this body. If a test ends before anything connected, the thread still sits in
  // accept; the shutdown is there to wake it (as it does on Linux), since otherwise that wait
  // would not end.
  ~Receiver() {
    shutdown(listener, SHUT_RDWR);
    close(listener);
  }

  static std::string serve_one(int fd) {
    int client = accept(fd, nullptr, nullptr);
    if (client < 0) return "";
    std::string data;
    char buffer[4096];
    // npos means that the end of the headers has not been seen, so the total size is still
    // unknown.
    std::size_t wanted = std::string::npos;
    while (wanted == std::string::npos || data.size() < wanted) {
      ssize_t got = recv(client, buffer, sizeof buffer, 0);
      // A closed connection or an error ends the reading, and what has arrived so far is still
      // answered and returned; a cut-off request then shows up in the test's own checks.
      if (got <= 0) break;
      data.append(buffer, static_cast<std::size_t>(got));
      // The search runs over everything received so far, because the blank line may be split
      // between two reads.
      std::size_t end = data.find("\r\n\r\n");
      if (wanted == std::string::npos && end != std::string::npos) {
        std::size_t field = data.find("Content-Length: ");
        // The total is the headers, the 4 bytes of the blank line and the body: with the headers
        // ending at 180 and a Content-Length of 500, reading stops at 684 bytes. The 16 is the
        // length of "Content-Length: ". A field that is not found is npos, which is not below end,
        // so the body counts as empty; the same test ignores a match inside the body.
        wanted = end + 4 + (field < end ? std::stoul(data.substr(field + 16)) : 0);
      }
    }
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    send(client, answer.data(), answer.size(), 0);
    close(client);
    return data;
  }
};

// A final newline adds no empty line, but an empty line in the middle is kept: "a\nb\n" gives two
// lines, "a\n\nb" three.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(ErrorReporter, AnEnvelopeArrivesScrubbed) {
  // The receiver comes first because its port goes into the DSN, and, being declared before the
  // reporter, it also outlives it.
  Receiver receiver;
  ErrorReportOptions options = default_error_report_options();
  options.dsn = "http://public42@127.0.0.1:" + std::to_string(receiver.port) + "/42";
  auto reporter = start_error_reporter(options);

  add_report_breadcrumb(*reporter, {.category = "ipc", .message = "invoke import_csv_file /Users/taro/prices.csv"});
  add_report_breadcrumb(*reporter, {.category = "shell", .message = "window main created"});
  // The only breadcrumb of the three whose category lets it through; it carries one sensitive key
  // and one harmless one, to show that filtering works key by key.
  add_report_breadcrumb(*reporter,
                        {.category = "import", .message = "rows read", .data = {{"close", "2510.5"}, {"rows", 120}}});
  ErrorReportInput input;
  input.message = "取り込みに失敗しました: /home/taro/kelvatro.db";
  input.exception_type = "std::runtime_error";
  input.exception_value = "cannot open C:\\Users\\taro\\7203.T.csv";
  input.frames = {{"import_file", "/home/taro/src/kelvatro/src/commands/price_import.cpp", 88}};
  // Here "instrument_code" and "api_key" must be caught by their names, one level down, while
  // "file" is a top-level key, which is not tested, and must be caught by the path in its value.
  input.extra = {{"context", {{"instrument_code", "7203.T"}, {"api_key", "sk-live-1"}, {"step", "parse"}}},
                 {"file", "/Users/taro/Downloads/7203.T.csv"},
                 {"rows", 120}};
  capture_error_report(*reporter, input);
  ASSERT_TRUE(flush_error_reports(*reporter, std::chrono::seconds(20)));
  // Waiting with a limit turns a request that never came into a failure; get() alone would block
  // without end.
  ASSERT_EQ(receiver.request.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  std::string request = receiver.request.get();

  std::size_t body_start = request.find("\r\n\r\n");
  ASSERT_NE(body_start, std::string::npos) << request;
  std::string head = request.substr(0, body_start);
  std::string body = request.substr(body_start + 4);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix,
  // the whole request line.
  EXPECT_EQ(head.rfind("POST /api/42/envelope/ HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("Content-Type: application/x-sentry-envelope"), std::string::npos);
  EXPECT_NE(head.find("sentry_key=public42"), std::string::npos);

  // Nothing that names the user's files, their instrument or a credential arrived, anywhere.
  for (const char* secret :
       {"taro", "/home/", "/Users/", ":\\", ".db", "7203.T", "sk-live-1", "2510.5", "ipc", "window main"}) {
    // The search covers the raw request, headers included, so a harmless new header or field
    // containing one of these texts would fail here too.
    EXPECT_EQ(request.find(secret), std::string::npos) << secret;
  }

  std::vector<std::string> lines = lines_of(body);
  // The envelope is the header, the item header and the event, one per line, so the event must be
  // written as JSON without line breaks; its stated length is the byte count of the third line.
  ASSERT_EQ(lines.size(), 3u) << body;
  Json header = Json::parse(lines[0]);
  Json item = Json::parse(lines[1]);
  Json event = Json::parse(lines[2]);
  EXPECT_EQ(item["type"], "event");
  EXPECT_EQ(item["length"], lines[2].size());
  EXPECT_EQ(header["event_id"], event["event_id"]);
  EXPECT_EQ(event["event_id"].get<std::string>().size(), 32u);
  EXPECT_EQ(event["release"], "1.0.0");
  EXPECT_EQ(event["environment"], "production");
  // contains() looks without changing the event, whereas indexing a missing key here would insert
  // a null.
  EXPECT_FALSE(event.contains("server_name"));
  EXPECT_FALSE(event.contains("user"));
  EXPECT_EQ(event["message"]["formatted"], "[filtered]");
  const Json& exception = event["exception"]["values"][0];
  EXPECT_EQ(exception["type"], "std::runtime_error");
  EXPECT_EQ(exception["value"], "[filtered]");
  // The frame keeps its file name and line number, so the report still points to the code, but not
  // the directories, which would give away the user's name.
  EXPECT_EQ(exception["stacktrace"]["frames"][0]["filename"], "price_import.cpp");
  EXPECT_EQ(exception["stacktrace"]["frames"][0]["lineno"], 88);
  EXPECT_EQ(event["extra"]["context"]["step"], "parse");
  EXPECT_EQ(event["extra"]["context"]["instrument_code"], "[filtered]");
  EXPECT_EQ(event["extra"]["rows"], 120);
  const Json& crumbs = event["breadcrumbs"]["values"];
  // This must stop the test when it fails, since the next lines index the first element.
  ASSERT_EQ(crumbs.size(), 1u);
  EXPECT_EQ(crumbs[0]["category"], "import");
  EXPECT_EQ(crumbs[0]["data"], Json({{"close", "[filtered]"}, {"rows", 120}}));
}

}  // namespace
}  // namespace kelvatro
