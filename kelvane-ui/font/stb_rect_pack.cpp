// The rectangle packer of the glyph pages, compiled from its header.
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
