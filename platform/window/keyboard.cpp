// SDL keys to Windows virtual-key codes, and the characters TranslateMessage makes of them.
#include <cctype>

#include "window/window_internal.h"

namespace platform {
namespace {

// Several SDL keys share one code (left and right Shift, Ctrl and Alt; keypad Enter and Return),
// so the mapping cannot be run backwards.
struct KeyCode {
    SDL_Keycode key;
    UINT virtualKey;
};

// Keys whose code is not simply their letter or digit. The OEM codes are those of a US layout.
constexpr KeyCode kKeyCodes[] = {
    {SDLK_BACKSPACE, VK_BACK},  {SDLK_TAB, VK_TAB},       {SDLK_RETURN, VK_RETURN},
    {SDLK_KP_ENTER, VK_RETURN}, {SDLK_LSHIFT, VK_SHIFT},  {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_LCTRL, VK_CONTROL},   {SDLK_RCTRL, VK_CONTROL}, {SDLK_LALT, VK_MENU},
    {SDLK_RALT, VK_MENU},       {SDLK_PAUSE, 0x13},       {SDLK_CAPSLOCK, VK_CAPITAL},
    {SDLK_ESCAPE, VK_ESCAPE},   {SDLK_SPACE, VK_SPACE},   {SDLK_PAGEUP, 0x21},
    {SDLK_PAGEDOWN, 0x22},      {SDLK_END, 0x23},         {SDLK_HOME, 0x24},
    {SDLK_LEFT, VK_LEFT},       {SDLK_UP, VK_UP},         {SDLK_RIGHT, VK_RIGHT},
    {SDLK_DOWN, VK_DOWN},       {SDLK_PRINTSCREEN, 0x2C}, {SDLK_INSERT, 0x2D},
    {SDLK_DELETE, 0x2E},        {SDLK_KP_MULTIPLY, 0x6A}, {SDLK_KP_PLUS, 0x6B},
    {SDLK_KP_MINUS, 0x6D},      {SDLK_KP_PERIOD, 0x6E},   {SDLK_KP_DIVIDE, 0x6F},
    {SDLK_NUMLOCKCLEAR, 0x90},  {SDLK_SCROLLLOCK, 0x91},  {SDLK_SEMICOLON, 0xBA},
    {SDLK_EQUALS, 0xBB},        {SDLK_COMMA, 0xBC},       {SDLK_MINUS, 0xBD},
    {SDLK_PERIOD, 0xBE},        {SDLK_SLASH, 0xBF},       {SDLK_BACKQUOTE, 0xC0},
    {SDLK_LEFTBRACKET, 0xDB},   {SDLK_BACKSLASH, 0xDC},   {SDLK_RIGHTBRACKET, 0xDD},
    {SDLK_QUOTE, 0xDE},
};

// The plain and Shift characters of the punctuation codes from kKeyCodes; Caps Lock does not reach
// them.
struct OemCharacters {
    UINT virtualKey;
    char plain;
    char shifted;
};

constexpr OemCharacters kOemCharacters[] = {
    {0xBA, ';', ':'},  {0xBB, '=', '+'}, {0xBC, ',', '<'},  {0xBD, '-', '_'},
    {0xBE, '.', '>'},  {0xBF, '/', '?'}, {0xC0, '`', '~'},  {0xDB, '[', '{'},
    {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'},
};

// Indexed by digit, so Shift with '1' gives '!' and Shift with '0' gives ')'.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

}  // namespace

// The ranges are tried before the table's linear search; 0 means no code, and translateEvent then
// posts no key message.
UINT virtualKeyOf(SDL_Keycode key) {
    // letters carry their upper-case code whatever Shift or Caps Lock say
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<UINT>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<UINT>('0' + (key - SDLK_0));
    // SDL numbers keypad 0 after keypad 9, hence its separate test; SDLK_KP_3 gives 0x60 + 1 + 2 =
    // 0x63.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return VK_NUMPAD0 + 1 + (key - SDLK_KP_1);
    if (key == SDLK_KP_0) return VK_NUMPAD0;
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
    for (const KeyCode& code : kKeyCodes)
        if (code.key == key) return code.virtualKey;
    return 0;
}

// Returns the character a key-down makes, or 0 for none, in which case TranslateMessage queues
// nothing; holding either Ctrl always gives 0.
char characterOf(UINT virtualKey, SDL_Keymod modifiers) {
    bool shift = (modifiers & KMOD_SHIFT) != 0;
    if (modifiers & KMOD_CTRL) return 0;
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        // Shift and Caps Lock cancel each other: 'A' with both gives 'a', with either one alone
        // 'A'.
        bool upper = shift != ((modifiers & KMOD_CAPS) != 0);
        return static_cast<char>(upper ? virtualKey : std::tolower(static_cast<int>(virtualKey)));
    }
    if (virtualKey >= '0' && virtualKey <= '9')
        return shift ? kShiftedDigits[virtualKey - '0'] : static_cast<char>(virtualKey);
    // Keypad digits give their digit whatever Shift or Num Lock say.
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9)
        return static_cast<char>('0' + (virtualKey - VK_NUMPAD0));
    switch (virtualKey) {
        case VK_SPACE:
            return ' ';
        case VK_RETURN:
            return '\r';
        case VK_BACK:
            return '\b';
        case VK_TAB:
            return '\t';
        case VK_ESCAPE:
            return 0x1B;
        // The keypad operator codes from kKeyCodes; Shift does not change them.
        case 0x6A:
            return '*';
        case 0x6B:
            return '+';
        case 0x6D:
            return '-';
        case 0x6E:
            return '.';
        case 0x6F:
            return '/';
        default:
            break;
    }
    // Anything not matched so far is looked up among the OEM keys, with Shift choosing the second
    // character; other codes, arrows and F keys among them, give 0.
    for (const OemCharacters& oem : kOemCharacters)
        if (oem.virtualKey == virtualKey) return shift ? oem.shifted : oem.plain;
    return 0;
}

}  // namespace platform
