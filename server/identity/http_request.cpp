#include "server/identity/http_request.hpp"

#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

namespace server::identity {
namespace {

struct Body {
    std::string text;
    bool too_long = false;
};

std::size_t take_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const std::size_t bytes = size * count;
    if (body->text.size() + bytes > MAX_BODY_BYTES) {
        body->too_long = true;
        return 0;  // aborts the transfer
    }
    body->text.append(data, bytes);
    return bytes;
}

void init_once() {
    static std::once_flag done;
    std::call_once(done, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Handle {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    ~Handle() {
        curl_slist_free_all(headers);
        if (curl) curl_easy_cleanup(curl);
    }
};

official::RecordsOutcome perform(std::chrono::milliseconds timeout, std::string_view method,
                                 std::string_view url, std::optional<std::string_view> body,
                                 std::optional<std::string_view> bearer) {
    init_once();
    Handle h;
    if (!h.curl) return common::fail("the HTTP client cannot be made");
    char error[CURL_ERROR_SIZE] = {};
    Body reply;
    const std::string target(url);
    curl_easy_setopt(h.curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h.curl, CURLOPT_URL, target.c_str());
    curl_easy_setopt(h.curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h.curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h.curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(h.curl, CURLOPT_WRITEFUNCTION, &take_body);
    curl_easy_setopt(h.curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(h.curl, CURLOPT_USERAGENT, "velarkin-server");

    std::string authorization;
    if (bearer) {
        // The header is built here and handed to curl only: it is never logged.
        authorization = fmt::format("Authorization: Bearer {}", *bearer);
        h.headers = curl_slist_append(h.headers, authorization.c_str());
    }
    std::string sent;
    if (body) {
        sent = std::string(*body);
        h.headers = curl_slist_append(h.headers, "Content-Type: application/json");
        curl_easy_setopt(h.curl, CURLOPT_POSTFIELDS, sent.c_str());
        curl_easy_setopt(h.curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sent.size()));
    }
    const std::string verb(method);
    if (verb != "GET" && verb != "POST") curl_easy_setopt(h.curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
    if (verb == "POST" && !body) curl_easy_setopt(h.curl, CURLOPT_POSTFIELDSIZE, 0L);
    if (h.headers) curl_easy_setopt(h.curl, CURLOPT_HTTPHEADER, h.headers);

    const CURLcode code = curl_easy_perform(h.curl);
    long status = 0;
    curl_easy_getinfo(h.curl, CURLINFO_RESPONSE_CODE, &status);
    if (code == CURLE_OK) return official::RecordsReply{static_cast<int>(status), std::move(reply.text), {}};

    const std::string why = error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(code));
    if (status > 0) {
        // The status came, the body did not arrive whole.
        official::RecordsReply cut{static_cast<int>(status), {}, {}};
        cut.unreadable =
            reply.too_long ? fmt::format("the body is longer than {} bytes", MAX_BODY_BYTES) : why;
        return cut;
    }
    return common::fail(why);
}

}  // namespace

official::RecordsRequest http_request(std::chrono::milliseconds timeout) {
    return [timeout](std::string_view method, std::string_view url, std::optional<std::string_view> body,
                     std::optional<std::string_view> bearer) {
        return perform(timeout, method, url, body, bearer);
    };
}

}  // namespace server::identity
