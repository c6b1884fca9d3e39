#pragma once
// The engine's names for the shared picture decoders (pictures/picture.hpp),
// and the texture pixel kind each decoded layout becomes.

#include "kelvane-texture/kind.hpp"
#include "pictures/picture.hpp"

namespace kelvane_texture::picture {

using ::pictures::Budget;
using ::pictures::bytes_held;
using ::pictures::bytes_per_texel;
using ::pictures::chain_bytes;
using ::pictures::channel_count;
using ::pictures::check_size;
using ::pictures::decode;
using ::pictures::DecodeError;
using ::pictures::DecodeResult;
using ::pictures::default_size_limit;
using ::pictures::Format;
using ::pictures::largest_texture_side;
using ::pictures::Layout;
using ::pictures::Picture;
using ::pictures::recognise;
using ::pictures::Work;

TexturePixelKind pixel_kind_of(Layout layout);

}  // namespace kelvane_texture::picture
