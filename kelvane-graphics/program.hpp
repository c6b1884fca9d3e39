#pragma once
// Compiled shader stages and linked programs. Both are opaque to the renderer:
// it makes them through the server and hands them back to draws.

#include <cstdint>
#include <memory>

namespace kelvane_graphics {

enum class ShaderKind : std::uint8_t { Vertex = 0, Fragment = 1 };

class GpuShaderTrait {
public:
    virtual ~GpuShaderTrait() = default;
};

class GpuProgramTrait {
public:
    virtual ~GpuProgramTrait() = default;
};

using GpuShader = std::shared_ptr<GpuShaderTrait>;
using GpuProgram = std::shared_ptr<GpuProgramTrait>;

}  // namespace kelvane_graphics
