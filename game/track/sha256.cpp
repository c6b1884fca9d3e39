#include "game/track/sha256.hpp"

#include <openssl/evp.h>

#include "common/panic.hpp"

namespace game::track {

struct Sha256::State {
    EVP_MD_CTX* ctx = nullptr;
    ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->ctx = EVP_MD_CTX_new();
    if (state_->ctx == nullptr || EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1) {
        common::panic("the SHA-256 digest cannot be started");
    }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    if (EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()) != 1) {
        common::panic("the SHA-256 digest cannot take more bytes");
    }
}

Sha256Digest Sha256::finish() {
    Sha256Digest out{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->ctx, out.data(), &length) != 1 || length != out.size()) {
        common::panic("the SHA-256 digest cannot be finished");
    }
    return out;
}

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

}  // namespace game::track
