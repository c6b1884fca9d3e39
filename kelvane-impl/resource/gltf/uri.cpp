#include "kelvane-impl/resource/gltf/uri.hpp"

namespace kelvane_impl::resource::gltf {

Uri parse_uri(std::string_view text) {
    Uri uri;
    uri.text = text;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        uri.kind = UriKind::Relative;
        uri.rest = text;
        return uri;
    }
    uri.scheme = text.substr(0, colon);
    uri.rest = text.substr(colon + 1);
    if (*uri.scheme == "data") {
        uri.kind = UriKind::Data;
        const auto comma = uri.rest.find(',');
        uri.media_type = uri.rest.substr(0, comma);
        if (comma != std::string_view::npos) uri.payload = uri.rest.substr(comma + 1);
    } else if (*uri.scheme == "file") {
        uri.kind = UriKind::File;
    } else {
        uri.kind = UriKind::Other;
    }
    return uri;
}

}  // namespace kelvane_impl::resource::gltf
