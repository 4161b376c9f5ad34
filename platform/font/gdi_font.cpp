// CreateFontA and DeleteObject: a font handle is the address of the description it carries,
// kept in a table of live fonts so that any other handle is recognised and refused.
#include "font/gdi_font.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace platform {
namespace {

struct FontTable {
    std::mutex mutex;
    std::unordered_map<HGDIOBJ, std::unique_ptr<FontDescription>> fonts;
};

// GetStockObject's indices run from WHITE_BRUSH (0) to DC_PEN (19).
constexpr int kLastStockObject = 19;

FontTable& fontTable() {
    static FontTable table;
    return table;
}

}  // namespace

bool describeFont(HFONT font, FontDescription* description) {
    FontTable& table = fontTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.fonts.find(font);
    if (it == table.fonts.end()) return false;
    *description = *it->second;
    return true;
}

}  // namespace platform

HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight,
                         DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                         DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                         DWORD pitchAndFamily, LPCSTR faceName) {
    try {
        auto d = std::make_unique<platform::FontDescription>();
        d->height = height;
        d->width = width;
        d->escapement = escapement;
        d->orientation = orientation;
        d->weight = weight;
        d->italic = italic != 0;
        d->underline = underline != 0;
        d->strikeOut = strikeOut != 0;
        d->charSet = charSet;
        d->outPrecision = outPrecision;
        d->clipPrecision = clipPrecision;
        d->quality = quality;
        d->pitchAndFamily = pitchAndFamily;
        // a face name longer than a logical font holds is cut, as GDI does; none means the
        // default face
        if (faceName) d->faceName.assign(faceName, strnlen(faceName, platform::kMaxFaceNameLength));

        platform::FontTable& table = platform::fontTable();
        std::lock_guard<std::mutex> lock(table.mutex);
        HFONT handle = reinterpret_cast<HFONT>(d.get());
        table.fonts.emplace(handle, std::move(d));
        return handle;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Fonts are deleted; stock objects are never deleted, and succeed as on Windows; any other
// handle is not an object and fails.
BOOL WINAPI DeleteObject(HGDIOBJ object) {
    if (object == nullptr) return FALSE;
    {
        platform::FontTable& table = platform::fontTable();
        std::lock_guard<std::mutex> lock(table.mutex);
        if (table.fonts.erase(object) != 0) return TRUE;
    }
    for (int stock = 0; stock <= platform::kLastStockObject; ++stock) {
        if (GetStockObject(stock) == object) return TRUE;
    }
    return FALSE;
}
