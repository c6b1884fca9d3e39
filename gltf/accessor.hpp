#pragma once
// Reading an accessor's elements out of the buffers the caller hands over:
// dense (strided or packed), sparse, or sparse over zeros, with byte and short
// components widened or normalised as glTF defines. Every byte range is
// checked again against the bytes actually given, and a float that is not
// finite is refused: these numbers come from a file that anyone can hand over.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "gltf/document.hpp"

namespace gltf {

using Bytes = std::span<const std::uint8_t>;

// Where the bytes of a document's buffers come from. The reader opens
// nothing: the game hands over the binary chunk of its map file alone, and
// the engine the bytes it found for each buffer through its resource manager.
class BufferSource {
public:
    // A GLB file's binary chunk: the first buffer, when it names no file.
    // Buffers that name a file are never read.
    static BufferSource glb_chunk(Bytes bin) { return BufferSource(bin); }
    // The bytes of every buffer by index, as the caller found them; a buffer
    // past the list's end, or with no bytes, is unavailable.
    static BufferSource buffers(std::span<const std::optional<Bytes>> buffers) {
        return BufferSource(buffers);
    }

    // The bytes of buffer `index`, or why there are none.
    common::Result<Bytes> buffer(const Document& doc, std::uint32_t index, std::uint32_t view) const;
    // Every byte the source holds.
    std::uint64_t total_bytes() const;
    // "the binary chunk" or "buffer 2", for messages.
    std::string describe(std::uint32_t index) const;

private:
    explicit BufferSource(Bytes bin) : chunk_(bin), is_chunk_(true) {}
    explicit BufferSource(std::span<const std::optional<Bytes>> buffers) : buffers_(buffers) {}

    Bytes chunk_;
    std::span<const std::optional<Bytes>> buffers_;
    bool is_chunk_ = false;
};

// Whether a float that is not finite refuses the read (the game's maps) or
// is kept as stored (the engine's models, which only draw it).
enum class Finite : std::uint8_t { Required, Allowed };

// Where the elements of an accessor without sparse substitutions lie in the
// buffers handed over, for readers that copy them straight to where they go:
// element e starts at first + e * stride and is `size` bytes long, its
// components stored as the file stores them (little-endian, a matrix's
// columns padded to four bytes). Every byte of every element has been
// checked to lie in its buffer view.
struct DenseElements {
    const std::uint8_t* first = nullptr;
    std::uint64_t stride = 0;
    std::uint64_t count = 0;
    std::uint32_t size = 0;

    const std::uint8_t* element(std::uint64_t e) const { return first + e * stride; }
};

// The dense elements of an accessor with a buffer view and nothing sparse;
// an accessor without a buffer view, or with sparse substitutions, fails
// (it is read with the functions below), as does one whose elements reach
// past its buffer view.
common::Result<DenseElements> dense_elements(const Document& doc, const BufferSource& source,
                                             std::uint32_t accessor);

// Every component of every element as a single-precision number, element
// after element (a matrix column by column).
common::Result<std::vector<float>> read_floats(const Document& doc, const BufferSource& source,
                                               std::uint32_t accessor, Finite finite = Finite::Required);

// A VEC3 accessor as triples.
common::Result<std::vector<std::array<float, 3>>> read_vec3(const Document& doc, const BufferSource& source,
                                                            std::uint32_t accessor);

// A SCALAR accessor of unsigned 8-, 16- or 32-bit integers, each widened to 32 bits.
common::Result<std::vector<std::uint32_t>> read_indices(const Document& doc, const BufferSource& source,
                                                        std::uint32_t accessor);

// Every component of an accessor of unsigned 8-, 16- or 32-bit integers of
// any element type, widened to 32 bits and never normalised: joints, and
// normalised weights and texture coordinates that the caller scales itself.
common::Result<std::vector<std::uint32_t>> read_unsigned(const Document& doc, const BufferSource& source,
                                                         std::uint32_t accessor);

// The same reads from a GLB file's binary chunk (`bin` empty when the file
// has none).
common::Result<std::vector<float>> read_floats(const Document& doc, Bytes bin, std::uint32_t accessor);
common::Result<std::vector<std::array<float, 3>>> read_vec3(const Document& doc, Bytes bin,
                                                            std::uint32_t accessor);
common::Result<std::vector<std::uint32_t>> read_indices(const Document& doc, Bytes bin,
                                                        std::uint32_t accessor);

}  // namespace gltf
