// A font's glyphs rendered once into one coverage image: the face matched through
// fontconfig, rasterised anti-aliased by FreeType at the size the description asks for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "font/gdi_font.h"

namespace platform {

// Character height used when a description gives height 0.
constexpr int kDefaultCharacterHeight = 12;
// Largest character height rendered; larger requests are drawn at this size, which keeps
// the atlas of all glyphs within 8192 x 4096 texels.
constexpr int kMaxCharacterHeight = 512;

struct Glyph {
    bool present = false;  // the byte has a glyph in the atlas (printable ASCII and Latin-1)
    int x = 0;             // place in the atlas
    int y = 0;
    int width = 0;
    int height = 0;
    int left = 0;  // from the pen position to the bitmap's left edge
    int top = 0;   // from the baseline up to the bitmap's top edge
    int advance = 0;
};

struct GlyphAtlas {
    std::string fontFile;  // the file fontconfig chose
    std::string family;
    int emPixels = 0;    // character height: the em square in pixels
    int ascent = 0;      // baseline below the top of a line
    int descent = 0;     // bottom of a line below the baseline
    int lineHeight = 0;  // ascent + descent: the cell height
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;  // width x height, rows top first
    Glyph glyphs[256];              // by byte value, Latin-1
};

// Fails (false) when no face can be found or opened.
bool buildGlyphAtlas(const FontDescription& description, GlyphAtlas* atlas);

}  // namespace platform
