#include "client/testing/test_authority.hpp"

#include <unistd.h>

#include <atomic>
#include <memory>
#include <system_error>

#include <fmt/format.h>
#include <httplib.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "common/atomic_file.hpp"
#include "common/panic.hpp"

namespace client::testing {
namespace test_authority_detail {

struct FreeKey {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct FreeCert {
    void operator()(X509* c) const { X509_free(c); }
};
struct FreeBio {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Key = std::unique_ptr<EVP_PKEY, FreeKey>;
using Cert = std::unique_ptr<X509, FreeCert>;
using Bio = std::unique_ptr<BIO, FreeBio>;

void require(bool ok, const char* what) {
    if (!ok) common::panic(fmt::format("the tests' certificate authority: {} failed", what));
}

Key new_key() {
    Key key(EVP_EC_gen("P-256"));
    require(key != nullptr, "making a key");
    return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    require(ext != nullptr, "making an extension");
    const bool added = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    require(added, "adding an extension");
}

// A serial number no other certificate of this run has: a random start,
// counted up.
std::uint64_t next_serial() {
    static std::atomic<std::uint64_t> serial = [] {
        std::uint64_t start = 0;
        require(RAND_bytes(reinterpret_cast<unsigned char*>(&start), sizeof start) == 1, "drawing a serial");
        return (start >> 2) + 1;  // positive, with room to count
    }();
    return serial++;
}

// An unsigned certificate for `key` named `common_name`, valid over the
// span given in seconds from now.
Cert new_cert(EVP_PKEY* key, const char* common_name, std::int64_t from, std::int64_t until) {
    Cert cert(X509_new());
    require(cert != nullptr, "making a certificate");
    require(X509_set_version(cert.get(), X509_VERSION_3) == 1, "setting the version");
    require(ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), next_serial()) == 1,
            "setting the serial");
    require(X509_gmtime_adj(X509_getm_notBefore(cert.get()), static_cast<long>(from)) != nullptr,
            "setting the start");
    require(X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(until)) != nullptr,
            "setting the end");
    require(X509_set_pubkey(cert.get(), key) == 1, "setting the key");
    require(X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0) == 1,
            "naming the certificate");
    return cert;
}

std::string pem_of(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

Certificate pem_pair(X509* cert, EVP_PKEY* key) {
    Bio cert_bio(BIO_new(BIO_s_mem()));
    Bio key_bio(BIO_new(BIO_s_mem()));
    require(cert_bio && key_bio, "making a memory buffer");
    require(PEM_write_bio_X509(cert_bio.get(), cert) == 1, "writing a certificate");
    require(PEM_write_bio_PrivateKey(key_bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
            "writing a key");
    return {pem_of(cert_bio.get()), pem_of(key_bio.get())};
}

Cert read_cert(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    return Cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

Key read_key(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    return Key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

}  // namespace test_authority_detail

TestAuthority::TestAuthority() {
    using namespace test_authority_detail;
    const Key key = new_key();
    const Cert cert = new_cert(key.get(), "Velarkin test authority", -86400, 7 * 86400);
    require(X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get())) == 1, "naming the issuer");
    add_extension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    require(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing the authority");
    own_ = pem_pair(cert.get(), key.get());

    // mkdtemp makes the folder owner-only.
    std::string pattern = (std::filesystem::temp_directory_path() / "velarkin-ca-XXXXXX").string();
    require(::mkdtemp(pattern.data()) != nullptr, "making the run's folder");
    folder_ = pattern;
    ca_file_ = folder_ / "ca.pem";
    require(common::write_file_atomic(ca_file_, own_.cert_pem).has_value(), "writing the certificate file");
}

TestAuthority::~TestAuthority() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

Certificate TestAuthority::issue(const LeafSpec& spec) const {
    using namespace test_authority_detail;
    const Cert ca = read_cert(own_.cert_pem);
    const Key ca_key = read_key(own_.key_pem);
    require(ca && ca_key, "reading the authority back");
    const Key key = new_key();
    const Cert cert =
        new_cert(key.get(), "Velarkin test server", spec.valid_from_secs, spec.valid_until_secs);
    require(X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get())) == 1, "naming the issuer");
    add_extension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    add_extension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), ca.get(), NID_subject_alt_name, spec.alt_names);
    add_extension(cert.get(), ca.get(), NID_subject_key_identifier, "hash");
    add_extension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    require(X509_sign(cert.get(), ca_key.get(), EVP_sha256()) > 0, "signing a certificate");
    return pem_pair(cert.get(), key.get());
}

std::unique_ptr<httplib::Server> make_tls_server(const Certificate& certificate) {
    using namespace test_authority_detail;
    const Cert cert = read_cert(certificate.cert_pem);
    const Key key = read_key(certificate.key_pem);
    if (!cert || !key) return nullptr;
    // The server's context takes references of its own to both.
    auto server = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
    if (!server->is_valid()) return nullptr;
    return server;
}

}  // namespace client::testing
