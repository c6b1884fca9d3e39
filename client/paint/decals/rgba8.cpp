#include "client/paint/decals/rgba8.hpp"

#include <cstring>

namespace client::paint::decals {

std::optional<std::vector<std::uint8_t>> rgba8(const kelvane_texture::picture::Picture& p) {
    using kelvane_texture::picture::Layout;
    std::size_t channels = 0, sample_bytes = 1;
    switch (p.layout) {
        case Layout::L8:
            channels = 1;
            break;
        case Layout::La8:
            channels = 2;
            break;
        case Layout::Rgb8:
            channels = 3;
            break;
        case Layout::Rgba8:
            channels = 4;
            break;
        case Layout::L16:
            channels = 1, sample_bytes = 2;
            break;
        case Layout::La16:
            channels = 2, sample_bytes = 2;
            break;
        case Layout::Rgb16:
            channels = 3, sample_bytes = 2;
            break;
        case Layout::Rgba16:
            channels = 4, sample_bytes = 2;
            break;
        default:
            return std::nullopt;
    }
    const std::size_t n = std::size_t(p.width) * p.height;
    if (p.samples.size() < n * channels * sample_bytes) return std::nullopt;
    std::vector<std::uint8_t> out(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        auto sample = [&](std::size_t c) {
            // 16-bit samples are stored in the machine's order.
            const std::size_t at = (i * channels + c) * sample_bytes;
            if (sample_bytes == 1) return p.samples[at];
            std::uint16_t v;
            std::memcpy(&v, &p.samples[at], 2);
            return std::uint8_t(v >> 8);
        };
        const bool grey = channels <= 2;
        out[i * 4 + 0] = sample(0);
        out[i * 4 + 1] = grey ? sample(0) : sample(1);
        out[i * 4 + 2] = grey ? sample(0) : sample(2);
        out[i * 4 + 3] = channels == 2 ? sample(1) : channels == 4 ? sample(3) : 255;
    }
    return out;
}

}  // namespace client::paint::decals
