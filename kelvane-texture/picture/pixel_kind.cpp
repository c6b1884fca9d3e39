#include "kelvane-texture/picture/picture.hpp"

namespace kelvane_texture::picture {

TexturePixelKind pixel_kind_of(Layout layout) {
    switch (layout) {
        case Layout::L8:
            return TexturePixelKind::Luminance8;
        case Layout::La8:
            return TexturePixelKind::LuminanceAlpha8;
        case Layout::Rgb8:
            return TexturePixelKind::RGB8;
        case Layout::Rgba8:
            return TexturePixelKind::RGBA8;
        case Layout::L16:
            return TexturePixelKind::Luminance16;
        case Layout::La16:
            return TexturePixelKind::LuminanceAlpha16;
        case Layout::Rgb16:
            return TexturePixelKind::RGB16;
        case Layout::Rgba16:
            return TexturePixelKind::RGBA16;
        case Layout::Rgb32F:
            return TexturePixelKind::RGB32F;
        case Layout::Rgba32F:
            return TexturePixelKind::RGBA32F;
    }
    return TexturePixelKind::RGBA8;
}

}  // namespace kelvane_texture::picture
