#pragma once
// The check of a drawn frame against a committed golden picture, for every
// renderer test that reads real pixels back. A read-back RGBA8 picture
// matches the PNG kelvane-impl/tests/golden/<name>.png (or <folder>/<name>.png) when at most 0.5 % of
// its pixels differ from it by more than 4 levels in any channel (software
// rasterisers may round an edge or a blend differently, never a whole area).
//
// On a mismatch the actual picture and a difference picture (white where a
// pixel is off, dark grey where it agrees) are written as
// <name>.actual.png and <name>.difference.png beside the test output: the
// folder of --gtest_output when one is given, else the test's temporary
// folder; the failure message names both. VELARKIN_REGENERATE_GOLDEN=1
// writes the picture as the new golden instead, and says so.
//
// The read-back is taken as a frame buffer gives it, rows from the bottom
// up; the PNG holds the picture upright.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kelvane_impl::testing {

struct GoldenTolerance {
    std::uint8_t levels = 4;            // per channel
    double fraction_of_pixels = 0.005;  // that may pass `levels`
};

::testing::AssertionResult matches_golden_picture(std::string_view name, std::span<const std::uint8_t> rgba,
                                                  std::size_t width, std::size_t height,
                                                  GoldenTolerance tolerance = {});
// The same against <folder>/<name>.png, the folder relative to the source
// tree (for the goldens of programs beside the engine's, e.g. the client's).
::testing::AssertionResult matches_golden_picture(std::string_view folder, std::string_view name,
                                                  std::span<const std::uint8_t> rgba, std::size_t width,
                                                  std::size_t height, GoldenTolerance tolerance = {});

}  // namespace kelvane_impl::testing
