#pragma once
// The engine's window and renderer: not initialised (only the parameters of
// the window and server to make) until the window shell resumes, then
// initialised until it suspends. The engine makes it not initialised; the
// windowed engine adds the window, the renderer and the parameters' fields.
// Scripts and plug-ins receive it by reference every call.

namespace kelvane_impl::engine {

// What the window and its graphics server are made with.
struct GraphicsContextParams {};

class GraphicsContext {
public:
    explicit GraphicsContext(GraphicsContextParams params = {}) : params_(params) {}

    bool is_initialized() const { return false; }
    const GraphicsContextParams& params() const { return params_; }

private:
    GraphicsContextParams params_;
};

}  // namespace kelvane_impl::engine
