// Face matching through fontconfig and glyph rasterising through FreeType.
#include "font/glyph_atlas.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>

namespace platform {
namespace {

constexpr int kMinAtlasWidth = 256;
// Each placed glyph also leaves one empty row and column before the next, so the image stays blank
// beyond every bitmap's edge.
constexpr int kPadding = 1;  // empty texels around every glyph, so that none bleeds

// Closes the library on every return of buildGlyphAtlas; it is declared there before the face, so
// the face is closed first.
struct FreeTypeLibrary {
    FT_Library library = nullptr;
    ~FreeTypeLibrary() {
        if (library) FT_Done_FreeType(library);
    }
};

struct FreeTypeFace {
    FT_Face face = nullptr;
    ~FreeTypeFace() {
        if (face) FT_Done_Face(face);
    }
};

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

// The byte is also looked up as a Unicode code point, so 0xA0–0xFF map as Latin-1; control bytes
// and 0x7F–0x9F get no glyph.
bool byteHasGlyph(int byte) {
    return (byte >= 0x20 && byte <= 0x7E) || byte >= 0xA0;
}

// GDI weights to fontconfig's: don't-care is regular.
int fontconfigWeight(int weight) {
    // Weights past 1000, the top of the OpenType scale, are cut to 1000 before conversion.
    if (weight <= 0) weight = 400;
    return int(FcWeightFromOpenTypeDouble(std::min(weight, 1000)));
}

// The candidates for a description, best first: the face asked for, then fontconfig's
// substitutes for it (a missing "Tahoma" gets the default sans-serif face).
std::unique_ptr<FcFontSet, FontSetDeleter> matchFaces(const FontDescription& d) {
    // If FcInit fails there are no candidates and openFace fails.
    if (!FcInit()) return nullptr;
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    if (!pattern) return nullptr;
    const char* family = d.faceName.empty() ? "sans-serif" : d.faceName.c_str();
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, fontconfigWeight(d.weight));
    FcPatternAddInteger(pattern.get(), FC_SLANT, d.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Only scalable faces are asked for, since sizeFace sets an arbitrary pixel size.
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    // The config's substitutions and then the defaults must be applied before sorting, or family
    // aliases and unset properties would not match.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // Trimmed sort: candidates that add no coverage are dropped; null when fontconfig fails.
    return std::unique_ptr<FcFontSet, FontSetDeleter>(
        FcFontSort(nullptr, pattern.get(), FcTrue, nullptr, &result));
}

// The first candidate that FreeType opens as a scalable face with a Unicode map.
bool openFace(FT_Library library, const FontDescription& d, FreeTypeFace* face, GlyphAtlas* atlas) {
    auto candidates = matchFaces(d);
    if (!candidates) return false;
    for (int i = 0; i < candidates->nfont; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(candidates->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        // FC_INDEX picks the face within a collection file; it stays 0 when absent.
        FcPatternGetInteger(candidates->fonts[i], FC_INDEX, 0, &index);
        FT_Face opened = nullptr;
        if (FT_New_Face(library, reinterpret_cast<const char*>(file), index, &opened) != 0)
            continue;
        // A face without a Unicode map is refused, as glyphs are looked up by code point.
        if (!FT_IS_SCALABLE(opened) || FT_Select_Charmap(opened, FT_ENCODING_UNICODE) != 0) {
            FT_Done_Face(opened);
            continue;
        }
        face->face = opened;
        atlas->fontFile = reinterpret_cast<const char*>(file);
        atlas->family = opened->family_name ? opened->family_name : "";
        return true;
    }
    return false;
}

// Sizes the face as GDI does: a negative height is the em square in pixels, a positive one
// the cell (Windows ascent + descent); the line metrics come from the same pair.
bool sizeFace(FT_Face face, int height, GlyphAtlas* atlas) {
    // Without an OS/2 table, or with zero Windows metrics, the ascender and descender that
    // FreeType gives are used.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    double ascentUnits =
        os2 && os2->usWinAscent + os2->usWinDescent > 0 ? os2->usWinAscent : face->ascender;
    double descentUnits =
        os2 && os2->usWinAscent + os2->usWinDescent > 0 ? os2->usWinDescent : -face->descender;
    double cellUnits = ascentUnits + descentUnits;
    if (cellUnits <= 0 || face->units_per_EM == 0) return false;

    if (height == 0) height = -kDefaultCharacterHeight;
    // A cell height is scaled to the em: height 16, 2048 units per em, 2400-unit cell gives 16 *
    // 2048 / 2400 ≈ 13.65 pixels.
    double em = height < 0 ? -double(height) : height * face->units_per_EM / cellUnits;
    em = std::max(1.0, std::min(em, double(kMaxCharacterHeight)));
    atlas->emPixels = int(std::lround(em));
    // The size is 26.6 fixed point at 72 dpi, where a point is a pixel: 13.65 * 64 rounds to 874.
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * 64)), 72, 72) != 0) return false;

    double scale = em / face->units_per_EM;
    // The small epsilon keeps a product that should be a whole number from rounding up one pixel
    // through floating error.
    atlas->ascent = int(std::ceil(ascentUnits * scale - 1e-6));
    atlas->descent = int(std::ceil(descentUnits * scale - 1e-6));
    atlas->lineHeight = atlas->ascent + atlas->descent;
    return true;
}

}  // namespace

bool buildGlyphAtlas(const FontDescription& description, GlyphAtlas* out) {
    // face
    FreeTypeLibrary freetype;
    if (FT_Init_FreeType(&freetype.library) != 0) return false;
    FreeTypeFace face;
    GlyphAtlas atlas;
    if (!openFace(freetype.library, description, &face, &atlas)) return false;
    if (!sizeFace(face.face, description.height, &atlas)) return false;

    // rasterise every glyph, anti-aliased
    std::vector<std::vector<uint8_t>> bitmaps(256);
    int widest = 0;
    size_t area = 0;
    for (int byte = 0; byte < 256; ++byte) {
        if (!byteHasGlyph(byte)) continue;
        FT_UInt index = FT_Get_Char_Index(face.face, FT_ULong(byte));
        // A character the face lacks gets glyph index 0, so its missing-glyph shape is drawn; only
        // load failures leave a byte without a glyph.
        if (FT_Load_Glyph(face.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) continue;
        const FT_GlyphSlot slot = face.face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        // Only 8-bit grey coverage is copied; an empty bitmap such as a space is kept whatever its
        // mode.
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.width > 0) continue;
        Glyph& g = atlas.glyphs[byte];
        g.present = true;
        g.width = int(bm.width);
        g.height = int(bm.rows);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        // The advance is 26.6; adding 32 before the shift rounds to the nearest pixel.
        g.advance = int((slot->advance.x + 32) >> 6);
        for (int y = 0; y < g.height; ++y) {
            // The pitch may be negative for bottom-up bitmaps; rows are stored tightly, width
            // bytes each.
            const uint8_t* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
            bitmaps[byte].insert(bitmaps[byte].end(), row, row + g.width);
        }
        widest = std::max(widest, g.width);
        area += size_t(g.width + kPadding) * size_t(g.height + kPadding);
    }

    // shelves across an atlas about as wide as it is tall, and at least as wide as any glyph
    int width = kMinAtlasWidth;
    while (size_t(width) * width < area || width < widest + 2 * kPadding) width *= 2;
    int shelfX = kPadding, shelfY = kPadding, shelfHeight = 0;
    for (Glyph& g : atlas.glyphs) {
        if (!g.present) continue;
        // A glyph that would cross the right edge starts a new shelf; each glyph fits on an empty
        // shelf, since width is at least widest + 2 * kPadding.
        if (shelfX + g.width + kPadding > width) {
            shelfX = kPadding;
            shelfY += shelfHeight + kPadding;
            shelfHeight = 0;
        }
        g.x = shelfX, g.y = shelfY;
        shelfX += g.width + kPadding;
        shelfHeight = std::max(shelfHeight, g.height);
    }

    // copy the bitmaps into one image
    atlas.width = width;
    // The height is not rounded to a power of two: it ends one padding below the last shelf.
    atlas.height = shelfY + shelfHeight + kPadding;
    atlas.coverage.assign(size_t(atlas.width) * atlas.height, 0);
    for (int byte = 0; byte < 256; ++byte) {
        const Glyph& g = atlas.glyphs[byte];
        for (int y = 0; y < g.height; ++y) {
            std::copy_n(&bitmaps[byte][size_t(y) * g.width], g.width,
                        &atlas.coverage[size_t(g.y + y) * atlas.width + g.x]);
        }
    }
    *out = std::move(atlas);
    return true;
}

}  // namespace platform
