#include "client/https/https.hpp"

#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>
#include <system_error>
#include <thread>

#include <curl/curl.h>
#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/utf8.hpp"
#include "game/json/pull_parser.hpp"
#include "game/json/struct_reader.hpp"

namespace client::https {

struct Call::Channel {
    std::mutex lock;
    std::optional<Outcome> outcome;
    bool done = false;   // the thread has ended
    bool taken = false;  // the owner has had the outcome
};

namespace https_detail {

std::mutex& ca_lock() {
    static std::mutex lock;
    return lock;
}
std::optional<std::string>& ca_file() {
    static std::optional<std::string> path;
    return path;
}

void init_curl_once() {
    static std::once_flag done;
    std::call_once(done, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Reply {
    Bytes body;
    bool too_large = false;
};

std::size_t take_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* reply = static_cast<Reply*>(user);
    const std::size_t bytes = size * count;
    if (reply->body.size() + bytes > MAX_BODY_BYTES) {
        reply->too_large = true;
        return 0;  // ends the transfer
    }
    reply->body.insert(reply->body.end(), reinterpret_cast<const std::uint8_t*>(data),
                       reinterpret_cast<const std::uint8_t*>(data) + bytes);
    return bytes;
}

struct Easy {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    ~Easy() {
        curl_slist_free_all(headers);
        if (curl) curl_easy_cleanup(curl);
    }
};

// The number of seconds a Retry-After value gives, or nothing for an HTTP
// date and anything else that is not a plain decimal number.
std::optional<double> seconds_of(std::string_view value) {
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.remove_prefix(1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    double out = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
    if (ec != std::errc{} || end != value.data() + value.size()) return std::nullopt;
    return out;
}

// The rules every request of the layer keeps: no redirects, http(s) only,
// certificates verified, one bound on the whole exchange.
void set_common_options(CURL* curl, const std::string& url, std::uint64_t timeout_secs, char* error) {
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    {
        std::lock_guard guard(ca_lock());
        if (ca_file()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file()->c_str());
    }
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeout_secs));
}

std::string curl_why(CURLcode code, const char* error) {
    return error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(code));
}

struct ErrorReply {
    std::string error;
};

const game::json::Field<ErrorReply, game::json::PullParser> ERROR_REPLY_FIELDS[] = {
    {"error", [](game::json::PullParser& p, ErrorReply& r) { r.error = p.string(); }},
};

}  // namespace https_detail

std::string Answer::error() const {
    game::json::PullParser p(std::span<const std::uint8_t>(body.data(), body.size()));
    auto read = game::json::read_struct<https_detail::ErrorReply, game::json::PullParser>(
        p, "ErrorReply", std::span(https_detail::ERROR_REPLY_FIELDS));
    if (read) p.finish();
    // The site's own words go on to menus and log lines: cut as all
    // outside text is.
    if (read && p.ok()) return common::truncate(read->error, common::SHOWN_TEXT_CHARS);
    return fmt::format("the server answered {}", status);
}

Call::Call(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
Call::Call(Call&&) noexcept = default;
Call& Call::operator=(Call&&) noexcept = default;
Call::~Call() = default;

std::optional<Outcome> Call::poll() {
    const auto unanswered = [] {
        return Outcome(std::unexpected(std::string("the call ended without an answer")));
    };
    if (!channel_) return unanswered();
    std::lock_guard guard(channel_->lock);
    if (!channel_->done || channel_->taken) return std::nullopt;
    channel_->taken = true;
    if (channel_->outcome) return std::move(channel_->outcome);
    return unanswered();
}

bool Call::arrived() const {
    if (!channel_) return true;
    std::lock_guard guard(channel_->lock);
    return channel_->done && !channel_->taken;
}

bool plain_http_away(std::string_view url) {
    CURLU* u = curl_url();
    if (!u) return false;
    const std::string text(url);
    bool away = false;
    if (curl_url_set(u, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            std::string_view(scheme) == "http") {
            away = true;
            if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
                const std::string_view h(host);
                away = !(h == "127.0.0.1" || h == "[::1]" || h == "localhost");
            }
        }
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(u);
    return away;
}

Outcome perform(const std::string& method, const std::string& url, const std::optional<std::string>& token,
                const std::string& content_type, const Bytes& body, std::uint64_t timeout_secs) {
    using namespace https_detail;
    init_curl_once();
    if (plain_http_away(url))
        return std::unexpected(
            fmt::format("{} {}: plain http is refused away from this machine", method, url));
    Easy h;
    if (!h.curl) return std::unexpected(fmt::format("{} {}: the HTTPS client cannot be made", method, url));
    char error[CURL_ERROR_SIZE] = {};
    Reply reply;
    set_common_options(h.curl, url, timeout_secs, error);
    curl_easy_setopt(h.curl, CURLOPT_WRITEFUNCTION, &take_body);
    curl_easy_setopt(h.curl, CURLOPT_WRITEDATA, &reply);
    // A reply that says in advance it is too large is refused before its body.
    curl_easy_setopt(h.curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MAX_BODY_BYTES));

    // The header goes to curl only: a token is never written anywhere else.
    std::string authorization;
    if (token) {
        authorization = "Authorization: Bearer " + *token;
        h.headers = curl_slist_append(h.headers, authorization.c_str());
    }
    std::string type_header;
    if (method == "GET") {
        curl_easy_setopt(h.curl, CURLOPT_HTTPGET, 1L);
    } else {
        type_header = "Content-Type: " + content_type;
        h.headers = curl_slist_append(h.headers, type_header.c_str());
        // curl adds "Expect: 100-continue" to larger bodies; a reply must not
        // wait on it.
        h.headers = curl_slist_append(h.headers, "Expect:");
        curl_easy_setopt(h.curl, CURLOPT_POST, 1L);
        curl_easy_setopt(h.curl, CURLOPT_POSTFIELDS,
                         body.empty() ? "" : reinterpret_cast<const char*>(body.data()));
        curl_easy_setopt(h.curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        if (method != "POST") curl_easy_setopt(h.curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    curl_easy_setopt(h.curl, CURLOPT_HTTPHEADER, h.headers);

    const CURLcode code = curl_easy_perform(h.curl);
    long status = 0;
    curl_easy_getinfo(h.curl, CURLINFO_RESPONSE_CODE, &status);
    if (reply.too_large || code == CURLE_FILESIZE_EXCEEDED)
        return std::unexpected(fmt::format("{} {}: the reply is larger than 32 MiB", method, url));
    if (code != CURLE_OK) {
        return std::unexpected(fmt::format("{} {}: {}", method, url, curl_why(code, error)));
    }
    Answer answer;
    answer.status = static_cast<std::uint16_t>(status);
    answer.body = std::move(reply.body);
    curl_header* header = nullptr;
    if (curl_easy_header(h.curl, "Retry-After", 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header)
        answer.retry_after = seconds_of(header->value);
    return answer;
}

Call send(std::string method, std::string url, std::optional<std::string> token, std::string content_type,
          Bytes body, std::uint64_t timeout_secs) {
    auto channel = std::make_shared<Call::Channel>();
    try {
        std::thread([channel, method = std::move(method), url = std::move(url), token = std::move(token),
                     content_type = std::move(content_type), body = std::move(body), timeout_secs] {
            pthread_setname_np(pthread_self(), "account-call");
            std::optional<Outcome> outcome;
            try {
                outcome = perform(method, url, token, content_type, body, timeout_secs);
            } catch (...) {
                // Without an outcome the owner is told the call ended unanswered.
            }
            std::lock_guard guard(channel->lock);
            channel->outcome = std::move(outcome);
            channel->done = true;
        }).detach();
    } catch (const std::system_error& e) {
        common::panic(fmt::format("spawn an account call: {}", e.what()));
    }
    return Call(std::move(channel));
}

struct BodyStream::Transfer {
    // Body bytes held beyond this pause the transfer until they are read.
    static constexpr std::size_t HELD_LIMIT = std::size_t{1} << 20;

    std::string url;
    https_detail::Easy easy;
    CURLM* multi = curl_multi_init();
    char error[CURL_ERROR_SIZE] = {};
    Bytes held;
    std::size_t read_at = 0;
    bool paused = false;
    bool head_done = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    std::uint16_t status = 0;

    ~Transfer() {
        if (multi) {
            if (easy.curl) curl_multi_remove_handle(multi, easy.curl);
            curl_multi_cleanup(multi);
        }
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::string_view line(data, size * count);
        if (line == "\r\n" || line == "\n") {
            long code = 0;
            curl_easy_getinfo(t->easy.curl, CURLINFO_RESPONSE_CODE, &code);
            if (code >= 200) {  // an interim 1xx head is followed by the real one
                t->status = static_cast<std::uint16_t>(code);
                t->head_done = true;
            }
        }
        return size * count;
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        if (t->held.size() - t->read_at >= HELD_LIMIT) {
            t->paused = true;
            return CURL_WRITEFUNC_PAUSE;  // curl keeps these bytes and offers them again
        }
        const std::size_t bytes = size * count;
        t->held.insert(t->held.end(), reinterpret_cast<const std::uint8_t*>(data),
                       reinterpret_cast<const std::uint8_t*>(data) + bytes);
        return bytes;
    }

    // One round of the transfer: waits up to 100 ms for the socket, then
    // moves what arrived. Bounded overall by the exchange's own time-out.
    void step() {
        int running = 0;
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                done = true;
                result = msg->data.result;
            }
        }
        if (running == 0) done = true;
    }

    std::string why() const { return fmt::format("GET {}: {}", url, https_detail::curl_why(result, error)); }
};

std::expected<BodyStream, std::string> BodyStream::open(const std::string& url, std::uint64_t timeout_secs) {
    return open(url, Times{.total_secs = timeout_secs});
}

std::expected<BodyStream, std::string> BodyStream::open(const std::string& url, const Times& times) {
    using namespace https_detail;
    init_curl_once();
    if (plain_http_away(url))
        return std::unexpected(fmt::format("GET {}: plain http is refused away from this machine", url));
    auto t = std::make_unique<Transfer>();
    t->url = url;
    if (!t->easy.curl || !t->multi)
        return std::unexpected(fmt::format("GET {}: the HTTPS client cannot be made", url));
    set_common_options(t->easy.curl, url, times.total_secs, t->error);
    curl_easy_setopt(t->easy.curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(times.connect_secs));
    if (times.stall_secs > 0) {
        curl_easy_setopt(t->easy.curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(t->easy.curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(times.stall_secs));
    }
    curl_easy_setopt(t->easy.curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(t->easy.curl, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(t->easy.curl, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(t->easy.curl, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(t->easy.curl, CURLOPT_WRITEDATA, t.get());
    if (curl_multi_add_handle(t->multi, t->easy.curl) != CURLM_OK)
        return std::unexpected(fmt::format("GET {}: the HTTPS client cannot be made", url));
    while (!t->head_done && !t->done) t->step();
    if (!t->head_done) {
        if (t->result == CURLE_OK) t->result = CURLE_GOT_NOTHING;
        return std::unexpected(t->why());
    }
    return BodyStream(std::move(t));
}

BodyStream::BodyStream(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
BodyStream::BodyStream(BodyStream&&) noexcept = default;
BodyStream& BodyStream::operator=(BodyStream&&) noexcept = default;
BodyStream::~BodyStream() = default;

std::uint16_t BodyStream::status() const {
    return transfer_->status;
}

std::expected<std::size_t, std::string> BodyStream::read(std::span<std::uint8_t> out) {
    Transfer& t = *transfer_;
    while (t.held.size() == t.read_at) {
        t.held.clear();
        t.read_at = 0;
        if (t.paused) {
            t.paused = false;
            curl_easy_pause(t.easy.curl, CURLPAUSE_CONT);  // may hand over bytes at once
            continue;
        }
        if (t.done) {
            if (t.result != CURLE_OK) return std::unexpected(t.why());
            return 0;
        }
        t.step();
    }
    const std::size_t n = std::min(out.size(), t.held.size() - t.read_at);
    std::copy_n(t.held.begin() + static_cast<std::ptrdiff_t>(t.read_at), n, out.begin());
    t.read_at += n;
    return n;
}

void set_test_ca_file(std::optional<std::string> path) {
    std::lock_guard guard(https_detail::ca_lock());
    https_detail::ca_file() = std::move(path);
}

Bytes bytes_of(std::string_view text) {
    return Bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                 reinterpret_cast<const std::uint8_t*>(text.data()) + text.size());
}

}  // namespace client::https
