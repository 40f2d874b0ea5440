// What the updater tests are made of: Ed25519 key pairs made in the test and the minisign files written
// from them, a loopback HTTP server serving whatever the test puts under a path, a listener that
// accepts connections and never answers, and a folder holding an install target.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <sstream>
#include <string>
#include <thread>

#include "updater/updater_signature.h"

namespace kelvatro::updater::testing {

inline std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<int>(bytes.size()));
  return out;
}

inline std::string bytes_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

inline std::string blake2b512(std::string_view bytes) {
  unsigned char digest[64];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_blake2b512(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), length);
}

// An Ed25519 key pair with a minisign key id.
struct SigningKey {
  std::shared_ptr<EVP_PKEY> key;
  std::string id;  // 8 bytes

  std::string public_bytes() const {
    std::string raw(32, '\0');
    std::size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &length);
    return raw;
  }

  std::string sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get());
    EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    return signature;
  }
};

inline SigningKey make_signing_key(std::string id) {
  return {std::shared_ptr<EVP_PKEY>(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free), std::move(id)};
}

// The public key file, as minisign writes it.
inline std::string public_key_file(const SigningKey& key) {
  return "untrusted comment: minisign public key\n" + base64("Ed" + key.id + key.public_bytes()) + "\n";
}

// What goes into a signature file; the defaults describe a sound prehashed signature by `key`.
struct SignatureParts {
  std::string algorithm = "ED";  // "ED" prehashed, "Ed" legacy
  std::string key_id{};          // the key's own when empty
  std::string trusted_comment{};
  const SigningKey* content_signer = nullptr;  // the key's own when null
  std::string shown_comment{};                 // the comment written in the file; the signed one when empty
};

inline std::string signature_file(const SigningKey& key, std::string_view package, const SignatureParts& parts) {
  const SigningKey& signer = parts.content_signer != nullptr ? *parts.content_signer : key;
  std::string signature = signer.sign(parts.algorithm == "ED" ? blake2b512(package) : std::string(package));
  std::string global = key.sign(signature + parts.trusted_comment);
  std::string key_id = parts.key_id.empty() ? key.id : parts.key_id;
  std::string comment = parts.shown_comment.empty() ? parts.trusted_comment : parts.shown_comment;
  return "untrusted comment: signature from minisign secret key\n" + base64(parts.algorithm + key_id + signature) +
         "\ntrusted comment: " + comment + "\n" + base64(global) + "\n";
}

// One canned reply of the loopback server.
struct CannedReply {
  int status = 200;
  std::string body{};
  std::string location{};  // for a redirect
};

// An HTTP server on 127.0.0.1 serving the replies put under each path (404 for the others).
struct LoopbackServer {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::map<std::string, CannedReply> replies;

  LoopbackServer() {
    server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      auto found = replies.find(req.path);
      if (found == replies.end()) {
        res.status = 404;
        return;
      }
      res.status = found->second.status;
      if (!found->second.location.empty()) res.set_header("Location", found->second.location);
      res.set_content(found->second.body, "application/octet-stream");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // stop() only ends a server that has started running.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    server.stop();
    thread.join();
  }

  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
  }

  void put(const std::string& path, CannedReply reply) {
    std::lock_guard lock(mutex);
    replies[path] = std::move(reply);
  }
};

// An HTTPS server on 127.0.0.1 whose certificate (for 127.0.0.1) no authority has signed: it serves
// "{}" under every path to whoever accepts the certificate.
struct SelfSignedServer {
  std::shared_ptr<EVP_PKEY> key{EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free};
  std::shared_ptr<X509> certificate{X509_new(), X509_free};
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;

  SelfSignedServer() {
    X509* cert = certificate.get();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key.get());
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    X509_sign(cert, key.get(), EVP_sha256());
    server = std::make_unique<httplib::SSLServer>(cert, key.get());
    server->Get(R"(/.*)",
                [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    port = server->bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~SelfSignedServer() {
    server->stop();
    thread.join();
  }
};

// A socket on 127.0.0.1 that takes connections (the kernel completes them) and never says anything.
struct SilentListener {
  int fd = -1;
  int port = 0;

  SilentListener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 8);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~SilentListener() { ::close(fd); }
};

// A fresh folder holding one file, the executable an install replaces.
struct InstallFolder {
  std::filesystem::path folder;
  std::filesystem::path target;

  explicit InstallFolder(std::string_view content) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvatro-updater-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    target = folder / "kelvatro";
    std::ofstream(target, std::ios::binary) << content;
    std::filesystem::permissions(target, std::filesystem::perms(0755));
  }
  ~InstallFolder() {
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    std::filesystem::remove_all(folder);
  }

  std::string target_content() const {
    std::ifstream in(target, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
  }
};

}  // namespace kelvatro::updater::testing
