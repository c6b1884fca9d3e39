#pragma once
// A certificate authority made afresh for one run of the tests, so that the
// HTTPS layer's checks meet real certificates: the stand-in serves one of
// its leaves, the layer trusts its certificate file or does not.
//
//   TestAuthority authority;
//   SiteStandIn site(authority);                     // https on 127.0.0.1
//   https::set_test_ca_file(authority.ca_file());
//
// Every key lives in memory only. The authority's certificate (no key) is
// written to a folder of this run's own, removed with the authority.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace client::testing {

// A certificate and its private key, both PEM, for a server to present.
struct Certificate {
    std::string cert_pem;
    std::string key_pem;
};

// What a leaf certificate says: the names it is for, in the form of a
// subjectAltName ("IP:127.0.0.1", "DNS:a.test,DNS:b.test"), and the span it
// is valid for, in seconds from now.
struct LeafSpec {
    std::string alt_names = "IP:127.0.0.1";
    std::int64_t valid_from_secs = -3600;
    std::int64_t valid_until_secs = 86400;
};

class TestAuthority {
public:
    // Makes the authority's key and self-signed certificate, and writes the
    // certificate to a new private folder under the system's temporary one.
    // A failure of OpenSSL or of the folder stops the program: the tests
    // cannot run without it.
    TestAuthority();
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    // The authority's certificate, PEM, as the HTTPS layer's CA file.
    const std::filesystem::path& ca_file() const { return ca_file_; }

    // A server certificate signed by this authority.
    Certificate issue(const LeafSpec& spec = {}) const;

private:
    std::filesystem::path folder_;
    std::filesystem::path ca_file_;
    Certificate own_;
};

// An https server presenting `certificate`, not yet bound; nothing when
// the certificate or its key does not load.
std::unique_ptr<httplib::Server> make_tls_server(const Certificate& certificate);

}  // namespace client::testing
