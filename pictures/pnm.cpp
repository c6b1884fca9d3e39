// Binary PNM: P5 (grey) and P6 (RGB), 8 bits, or 16 bits stored big-endian
// and turned into the machine's order. Numbers in the header are read with
// a bound, so a long run of digits is an error, not an overflow.

#include <cctype>

#include "pictures/decoders.hpp"

namespace pictures::detail {

namespace {

struct Header {
    std::span<const std::uint8_t> data;
    std::size_t at = 2;

    void skip_space_and_comments() {
        while (at < data.size()) {
            if (std::isspace(data[at]) != 0) {
                ++at;
            } else if (data[at] == '#') {
                while (at < data.size() && data[at] != '\n' && data[at] != '\r') ++at;
            } else {
                break;
            }
        }
    }
    std::optional<std::uint32_t> number() {
        skip_space_and_comments();
        std::uint64_t value = 0;
        const std::size_t start = at;
        while (at < data.size() && data[at] >= '0' && data[at] <= '9') {
            value = value * 10 + (data[at] - '0');
            if (value > UINT32_MAX) return std::nullopt;
            ++at;
        }
        if (at == start) return std::nullopt;
        return static_cast<std::uint32_t>(value);
    }
};

}  // namespace

DecodeResult decode_pnm(std::span<const std::uint8_t> data, const Budget& budget) {
    if (data.size() < 2 || data[0] != 'P' || (data[1] != '5' && data[1] != '6'))
        return std::unexpected(std::string("The PNM file is not a binary grey (P5) or colour (P6) picture."));
    const bool colour = data[1] == '6';
    Header header{data};
    const auto width = header.number();
    const auto height = header.number();
    const auto max_value = header.number();
    if (!width || !height || !max_value || *max_value == 0 || *max_value > 65535)
        return std::unexpected(std::string("The PNM header is damaged."));
    if (header.at >= data.size() || std::isspace(data[header.at]) == 0)
        return std::unexpected(std::string("The PNM header is damaged."));
    ++header.at;  // the one white-space character before the samples

    const bool wide = *max_value > 255;
    const std::size_t channels = colour ? 3 : 1;
    const std::size_t texel = channels * (wide ? 2 : 1);
    if (auto fits = check_size(*width, *height, texel, budget); !fits) return std::unexpected(fits.error());
    const std::size_t size = static_cast<std::size_t>(*width) * *height * texel;
    if (data.size() - header.at < size) {
        return std::unexpected(DecodeError("The PNM file holds fewer samples than its size needs.", true));
    }
    Picture picture;
    picture.layout = colour ? (wide ? Layout::Rgb16 : Layout::Rgb8) : (wide ? Layout::L16 : Layout::L8);
    picture.width = *width;
    picture.height = *height;
    picture.samples.assign(data.begin() + static_cast<std::ptrdiff_t>(header.at),
                           data.begin() + static_cast<std::ptrdiff_t>(header.at + size));
    if (wide) {
        for (std::size_t i = 0; i + 1 < size; i += 2) std::swap(picture.samples[i], picture.samples[i + 1]);
    }
    return picture;
}

}  // namespace pictures::detail
