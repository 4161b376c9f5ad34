/*
 * Maps the state names and value words that effect files use in passes and sampler_state blocks to
 * Direct3D 9 state types and DWORD values. findState picks a state by its name and target, and
 * stateValue then resolves a word against that state: first among the value names of the state's
 * own kind, then as a plain integer. Both lookups ignore ASCII case and scan small constant tables
 * in order, so the first match wins. Callers need findState's result before they can call
 * stateType or stateValue.
 */
#include "effect/effect_states.h"

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Groups value names by meaning, so a word such as NONE or TRUE resolves differently depending on
// which state it is assigned to.
enum class ValueKind {
    Integer,
    Switch,
    ZBuffer,
    Fill,
    Shade,
    Blend,
    BlendOp,
    Cull,
    Compare,
    Filter,
    Address
};

// One value word in one kind's vocabulary. The same name may appear under several kinds with
// different values.
struct ValueName {
    ValueKind kind;
    const char* name;
    DWORD value;
};

// Searched linearly by stateValue. Only entries whose kind equals the state's kind are considered,
// so for ZEnable the word TRUE takes the ZBuffer entry rather than the Switch one.
constexpr ValueName kValueNames[] = {
    {ValueKind::Switch, "TRUE", TRUE},
    {ValueKind::Switch, "FALSE", FALSE},
    {ValueKind::ZBuffer, "TRUE", D3DZB_TRUE},
    {ValueKind::ZBuffer, "FALSE", D3DZB_FALSE},
    {ValueKind::ZBuffer, "USEW", 2},
    {ValueKind::Fill, "POINT", D3DFILL_POINT},
    {ValueKind::Fill, "WIREFRAME", D3DFILL_WIREFRAME},
    {ValueKind::Fill, "SOLID", D3DFILL_SOLID},
    {ValueKind::Shade, "FLAT", 1},
    {ValueKind::Shade, "GOURAUD", 2},
    {ValueKind::Shade, "PHONG", 3},
    {ValueKind::Blend, "ZERO", D3DBLEND_ZERO},
    {ValueKind::Blend, "ONE", D3DBLEND_ONE},
    {ValueKind::Blend, "SRCCOLOR", D3DBLEND_SRCCOLOR},
    {ValueKind::Blend, "INVSRCCOLOR", D3DBLEND_INVSRCCOLOR},
    {ValueKind::Blend, "SRCALPHA", D3DBLEND_SRCALPHA},
    {ValueKind::Blend, "INVSRCALPHA", D3DBLEND_INVSRCALPHA},
    {ValueKind::Blend, "DESTALPHA", D3DBLEND_DESTALPHA},
    {ValueKind::Blend, "INVDESTALPHA", D3DBLEND_INVDESTALPHA},
    {ValueKind::Blend, "DESTCOLOR", D3DBLEND_DESTCOLOR},
    {ValueKind::Blend, "INVDESTCOLOR", D3DBLEND_INVDESTCOLOR},
    {ValueKind::BlendOp, "ADD", D3DBLENDOP_ADD},
    {ValueKind::BlendOp, "SUBTRACT", D3DBLENDOP_SUBTRACT},
    {ValueKind::BlendOp, "REVSUBTRACT", D3DBLENDOP_REVSUBTRACT},
    {ValueKind::BlendOp, "MIN", D3DBLENDOP_MIN},
    {ValueKind::BlendOp, "MAX", D3DBLENDOP_MAX},
    {ValueKind::Cull, "NONE", D3DCULL_NONE},
    {ValueKind::Cull, "CW", D3DCULL_CW},
    {ValueKind::Cull, "CCW", D3DCULL_CCW},
    {ValueKind::Compare, "NEVER", D3DCMP_NEVER},
    {ValueKind::Compare, "LESS", D3DCMP_LESS},
    {ValueKind::Compare, "EQUAL", D3DCMP_EQUAL},
    {ValueKind::Compare, "LESSEQUAL", D3DCMP_LESSEQUAL},
    {ValueKind::Compare, "GREATER", D3DCMP_GREATER},
    {ValueKind::Compare, "NOTEQUAL", D3DCMP_NOTEQUAL},
    {ValueKind::Compare, "GREATEREQUAL", D3DCMP_GREATEREQUAL},
    {ValueKind::Compare, "ALWAYS", D3DCMP_ALWAYS},
    {ValueKind::Filter, "NONE", D3DTEXF_NONE},
    {ValueKind::Filter, "POINT", D3DTEXF_POINT},
    {ValueKind::Filter, "LINEAR", D3DTEXF_LINEAR},
    {ValueKind::Filter, "ANISOTROPIC", D3DTEXF_ANISOTROPIC},
    {ValueKind::Address, "WRAP", D3DTADDRESS_WRAP},
    {ValueKind::Address, "MIRROR", D3DTADDRESS_MIRROR},
    {ValueKind::Address, "CLAMP", D3DTADDRESS_CLAMP},
    {ValueKind::Address, "BORDER", D3DTADDRESS_BORDER},
    {ValueKind::Address, "MIRRORONCE", D3DTADDRESS_MIRRORONCE},
};

}  // namespace

// Defined in the named namespace so that it completes the forward declaration in the header.
// Callers elsewhere hold only pointers to it and reach its type through stateType.
struct StateInfo {
    StateTarget target;
    const char* name;
    DWORD type;
    ValueKind kind;
};

namespace {

// A state name is unique only within its target: findState filters on target first, so render and
// sampler names can be looked up separately. The order of entries matters only if two entries ever
// share a target and a name.
constexpr StateInfo kStates[] = {
    {StateTarget::Render, "ZEnable", D3DRS_ZENABLE, ValueKind::ZBuffer},
    {StateTarget::Render, "FillMode", D3DRS_FILLMODE, ValueKind::Fill},
    {StateTarget::Render, "ShadeMode", D3DRS_SHADEMODE, ValueKind::Shade},
    {StateTarget::Render, "ZWriteEnable", D3DRS_ZWRITEENABLE, ValueKind::Switch},
    {StateTarget::Render, "AlphaTestEnable", D3DRS_ALPHATESTENABLE, ValueKind::Switch},
    {StateTarget::Render, "SrcBlend", D3DRS_SRCBLEND, ValueKind::Blend},
    {StateTarget::Render, "DestBlend", D3DRS_DESTBLEND, ValueKind::Blend},
    {StateTarget::Render, "CullMode", D3DRS_CULLMODE, ValueKind::Cull},
    {StateTarget::Render, "ZFunc", D3DRS_ZFUNC, ValueKind::Compare},
    {StateTarget::Render, "AlphaRef", D3DRS_ALPHAREF, ValueKind::Integer},
    {StateTarget::Render, "AlphaFunc", D3DRS_ALPHAFUNC, ValueKind::Compare},
    {StateTarget::Render, "DitherEnable", D3DRS_DITHERENABLE, ValueKind::Switch},
    {StateTarget::Render, "AlphaBlendEnable", D3DRS_ALPHABLENDENABLE, ValueKind::Switch},
    {StateTarget::Render, "SpecularEnable", D3DRS_SPECULARENABLE, ValueKind::Switch},
    {StateTarget::Render, "Lighting", D3DRS_LIGHTING, ValueKind::Switch},
    {StateTarget::Render, "Ambient", D3DRS_AMBIENT, ValueKind::Integer},
    {StateTarget::Render, "NormalizeNormals", D3DRS_NORMALIZENORMALS, ValueKind::Switch},
    {StateTarget::Render, "ColorWriteEnable", D3DRS_COLORWRITEENABLE, ValueKind::Integer},
    {StateTarget::Render, "BlendOp", D3DRS_BLENDOP, ValueKind::BlendOp},
    {StateTarget::Render, "ScissorTestEnable", D3DRS_SCISSORTESTENABLE, ValueKind::Switch},
    {StateTarget::Sampler, "AddressU", D3DSAMP_ADDRESSU, ValueKind::Address},
    {StateTarget::Sampler, "AddressV", D3DSAMP_ADDRESSV, ValueKind::Address},
    {StateTarget::Sampler, "AddressW", D3DSAMP_ADDRESSW, ValueKind::Address},
    {StateTarget::Sampler, "BorderColor", D3DSAMP_BORDERCOLOR, ValueKind::Integer},
    {StateTarget::Sampler, "MagFilter", D3DSAMP_MAGFILTER, ValueKind::Filter},
    {StateTarget::Sampler, "MinFilter", D3DSAMP_MINFILTER, ValueKind::Filter},
    {StateTarget::Sampler, "MipFilter", D3DSAMP_MIPFILTER, ValueKind::Filter},
    {StateTarget::Sampler, "MaxMipLevel", D3DSAMP_MAXMIPLEVEL, ValueKind::Integer},
    {StateTarget::Sampler, "MaxAnisotropy", D3DSAMP_MAXANISOTROPY, ValueKind::Integer},
};

// ASCII-only case folding. The lengths are compared first, so a prefix such as "ZEnab" never
// matches "ZEnable".
bool equalsIgnoringCase(std::string_view a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// A decimal or 0x-prefixed hexadecimal integer that fits 32 bits.
bool parseInteger(std::string_view word, DWORD* value) {
    // Limiting the word to 16 characters keeps the copy, together with its zero terminator, inside
    // the 17-byte buffer that strtoull needs.
    if (word.empty() || word.size() > 16) return false;
    char text[17] = {};
    word.copy(text, word.size());
    char* end = nullptr;
    // With base 0, strtoull accepts a 0x prefix. The end pointer must land exactly at the word's
    // end, so trailing text such as "12px" is refused.
    unsigned long long parsed = std::strtoull(text, &end, 0);
    if (end != text + word.size() || parsed > 0xffffffffull || text[0] == '-' || text[0] == '+')
        return false;
    *value = static_cast<DWORD>(parsed);
    return true;
}

}  // namespace

// Returns a pointer into the static table, so the result stays valid for the life of the program.
// Null means no state of that target has the name.
const StateInfo* findState(StateTarget target, std::string_view name) {
    for (const StateInfo& state : kStates)
        if (state.target == target && equalsIgnoringCase(name, state.name)) return &state;
    return nullptr;
}

DWORD stateType(const StateInfo& state) {
    return state.type;
}

// Only the state's own kind is searched for names. A word that is not a name falls back to
// parseInteger, so "0x10" yields 16 for any state, switches included, while Integer-kind states
// such as AlphaRef accept only numbers.
bool stateValue(const StateInfo& state, std::string_view word, DWORD* value) {
    for (const ValueName& entry : kValueNames)
        if (entry.kind == state.kind && equalsIgnoringCase(word, entry.name)) {
            *value = entry.value;
            return true;
        }
    return parseInteger(word, value);
}

}  // namespace platform
