/*
 * Turns effect text into an EffectDeclaration: parameters with their types, initial values and
 * sampler states, techniques with their passes, and the HLSL text that remains. A Lexer hands
 * tokens on demand to a recursive-descent Parser. The Parser reads the caller's original string
 * but blanks the parsed parts of its copy in effect->hlsl with spaces, so the shader code that
 * remains keeps every offset and line. Sampler-to-texture links are collected while parsing and
 * resolved only once the whole text is read. Any error is thrown as a ParseError and turned into
 * one message by parseEffect.
 */
#include "effect/effect_parser.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "effect/effect_states.h"

namespace platform {
namespace {

// Deeper bracket nesting than any real effect has; the HLSL compiler recurses on it.
constexpr int kMaxNesting = 128;
// Values an initial value may hold: a 4 x 4 matrix.
constexpr size_t kMaxInitialValues = 16;

// End is the default kind, and a lexer past the last character returns it with empty text.
enum class TokenKind { Identifier, Number, String, Symbol, End };

struct Token {
    TokenKind kind = TokenKind::End;
    // Byte offsets into the source: begin is the first character and end is one past the last.
    // They match effect->hlsl because that is an identical copy.
    size_t begin = 0;
    size_t end = 0;
    // The line of the token's first character, counted from 1. It is used in every error message.
    int line = 1;
    // A view into the string given to parseEffect, so it is valid only while that string lives.
    std::string_view text;

    // Only a one-character Symbol matches. Strings, numbers and identifiers never do, even when
    // their text is that character.
    bool is(char symbol) const {
        return kind == TokenKind::Symbol && text.size() == 1 && text[0] == symbol;
    }
};

// Thrown anywhere in lexing or parsing and caught only in parseEffect, which prefixes the source
// name and line.
struct ParseError {
    int line;
    std::string text;
};

// ASCII only. Any other byte, including non-ASCII letters, becomes a one-character Symbol in lex.
bool isIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isIdentifierChar(char c) {
    return isIdentifierStart(c) || isDigit(c);
}

// ASCII case folding only. Effect keywords such as technique, pass, sampler_state, NULL and state
// names use it, while HLSL keywords like struct and compile are compared exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// Splits the source into tokens on demand, skipping blanks, comments and preprocessor
// lines, and keeps the bracket nesting within bounds.
class Lexer {
public:
    // Keeps a view, not a copy, of the source.
    explicit Lexer(std::string_view source) : source_(source) {}

    // The returned reference points at peeked_. It stays valid until the next call to next()
    // followed by peek(), so callers copy it or use it before advancing.
    const Token& peek() {
        if (!hasPeeked_) {
            peeked_ = lex();
            hasPeeked_ = true;
        }
        return peeked_;
    }
    // Lexing happens in peek, so brackets count toward the nesting limit as soon as they are
    // peeked.
    Token next() {
        Token token = peek();
        hasPeeked_ = false;
        return token;
    }

private:
    // Stops at the first character that starts a token, or at the end of the source.
    void skipBlanks() {
        while (at_ < source_.size()) {
            char c = source_[at_];
            // Only a newline sets lineStart_ again, and only a lexed token clears it. Blanks and
            // comments keep it, so '#' after leading spaces still starts a skipped preprocessor
            // line.
            if (c == '\n') {
                ++line_;
                ++at_;
                lineStart_ = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++at_;
            } else if (c == '#' && lineStart_) {
                while (at_ < source_.size() && source_[at_] != '\n') ++at_;
            } else if (c == '/' && at_ + 1 < source_.size() && source_[at_ + 1] == '/') {
                while (at_ < source_.size() && source_[at_] != '\n') ++at_;
            } else if (c == '/' && at_ + 1 < source_.size() && source_[at_ + 1] == '*') {
                at_ += 2;
                // Newlines inside the comment still advance line_, which keeps later error lines
                // right.
                while (at_ < source_.size() && !(source_[at_] == '*' && at_ + 1 < source_.size() &&
                                                 source_[at_ + 1] == '/')) {
                    if (source_[at_] == '\n') ++line_;
                    ++at_;
                }
                at_ = at_ + 2 < source_.size() ? at_ + 2 : source_.size();
            } else {
                return;
            }
        }
    }

    Token lex() {
        skipBlanks();
        Token token;
        token.begin = at_;
        token.line = line_;
        if (at_ >= source_.size()) {
            token.end = at_;
            return token;
        }
        // Any token, even a symbol, means a later '#' on this line is not a preprocessor line.
        lineStart_ = false;
        char c = source_[at_];
        // Identifiers take letters, digits and '_' greedily, so "float4x4" is one token.
        if (isIdentifierStart(c)) {
            token.kind = TokenKind::Identifier;
            while (at_ < source_.size() && isIdentifierChar(source_[at_])) ++at_;
        } else if (isDigit(c) ||
                   (c == '.' && at_ + 1 < source_.size() && isDigit(source_[at_ + 1]))) {
            // Numbers absorb letters, digits and dots, covering suffixes and exponents;
            // parseNumber later decides whether the text is valid. A token starting with '.'
            // counts only when a digit follows, so ".5" is a number and "." is a symbol.
            token.kind = TokenKind::Number;
            // Hex is checked so that a '-' after 'e' in "0x1e-2" ends the number, because 'e' is a
            // hex digit there.
            bool hex = c == '0' && at_ + 1 < source_.size() &&
                       (source_[at_ + 1] == 'x' || source_[at_ + 1] == 'X');
            // The loop always consumes the first character (a digit or '.'), so source_[at_ - 1]
            // below never reads before the token.
            while (at_ < source_.size()) {
                char d = source_[at_];
                // "1.5e-3f" stays one token: digits, '.', 'e', then '-' because it follows 'e',
                // then "3f".
                if (isIdentifierChar(d) || d == '.') {
                    ++at_;
                } else if ((d == '+' || d == '-') && !hex &&
                           (source_[at_ - 1] == 'e' || source_[at_ - 1] == 'E')) {
                    ++at_;
                } else {
                    break;
                }
            }
        } else if (c == '"') {
            token.kind = TokenKind::String;
            ++at_;
            // A string may not span lines. A backslash skips the next character unless that is a
            // newline, so \" does not close the string.
            while (at_ < source_.size() && source_[at_] != '"' && source_[at_] != '\n') {
                if (source_[at_] == '\\' && at_ + 1 < source_.size() && source_[at_ + 1] != '\n')
                    ++at_;
                ++at_;
            }
            if (at_ >= source_.size() || source_[at_] != '"')
                throw ParseError{line_, "unterminated string"};
            ++at_;
        } else {
            // Every other character becomes its own one-character symbol. Operators like "<=" are
            // therefore two tokens.
            token.kind = TokenKind::Symbol;
            ++at_;
            // Only opening brackets count toward kMaxNesting, and a close never takes the count
            // below zero. Stray closers therefore cannot earn credit for deeper nesting later.
            if (c == '(' || c == '{' || c == '[') {
                if (++nesting_ > kMaxNesting) throw ParseError{line_, "brackets nested too deeply"};
            } else if (c == ')' || c == '}' || c == ']') {
                if (nesting_ > 0) --nesting_;
            }
        }
        token.end = at_;
        // End tokens return before this line and keep empty text.
        token.text = source_.substr(token.begin, token.end - token.begin);
        return token;
    }

    // The caller's original text, which blanking in effect->hlsl never changes.
    std::string_view source_;
    size_t at_ = 0;
    int line_ = 1;
    bool lineStart_ = true;
    int nesting_ = 0;
    // Together with hasPeeked_, a one-token lookahead buffer.
    Token peeked_;
    bool hasPeeked_ = false;
};

// rows x columns values. Vectors are one row, e.g. float3 is 1 x 3 with matrix false.
struct NumericType {
    ScalarType scalar;
    uint32_t rows;
    uint32_t columns;
    bool matrix;
};

// float, float3, float4x4, matrix, int2, bool ...: the numeric parameter types.
bool numericType(std::string_view name, NumericType* type) {
    // The bare HLSL names: matrix is float4x4 and vector is float4.
    if (name == "matrix") {
        *type = {ScalarType::Float, 4, 4, true};
        return true;
    }
    if (name == "vector") {
        *type = {ScalarType::Float, 1, 4, false};
        return true;
    }
    // half is read as float. All bases are matched as prefixes, with the rest of the name giving
    // the dimensions.
    struct Base {
        const char* name;
        ScalarType scalar;
    };
    static constexpr Base kBases[] = {{"float", ScalarType::Float},
                                      {"half", ScalarType::Float},
                                      {"int", ScalarType::Int},
                                      {"bool", ScalarType::Bool}};
    // Bases are tried in order and the first matching prefix decides the result. "float5" or
    // "integer" returns false at once, without trying the other bases.
    for (const Base& base : kBases) {
        size_t length = std::strlen(base.name);
        if (name.substr(0, length) != base.name) continue;
        // For "float4x4" this is "4x4", giving rows 4 and columns 4. For "int2" it is "2", giving
        // 1 x 2.
        std::string_view dims = name.substr(length);
        auto dimension = [](char c) { return c >= '1' && c <= '4'; };
        // Each dimension is a single digit from 1 to 4. "float4x4" passes, "float0" and "float10"
        // fail.
        if (dims.empty()) {
            *type = {base.scalar, 1, 1, false};
        } else if (dims.size() == 1 && dimension(dims[0])) {
            *type = {base.scalar, 1, static_cast<uint32_t>(dims[0] - '0'), false};
        } else if (dims.size() == 3 && dimension(dims[0]) && dims[1] == 'x' && dimension(dims[2])) {
            *type = {base.scalar, static_cast<uint32_t>(dims[0] - '0'),
                     static_cast<uint32_t>(dims[2] - '0'), true};
        } else {
            return false;
        }
        return true;
    }
    return false;
}

// Case-insensitive, so "Texture2D" and "TEXTURE" both match.
bool isTextureType(std::string_view name) {
    for (const char* t : {"texture", "texture1D", "texture2D", "texture3D", "textureCUBE"})
        if (equalsIgnoringCase(name, t)) return true;
    return false;
}

bool isSamplerType(std::string_view name) {
    for (const char* t : {"sampler", "sampler1D", "sampler2D", "sampler3D", "samplerCUBE"})
        if (equalsIgnoringCase(name, t)) return true;
    return false;
}

// Compared exactly, unlike texture and sampler types. Only static and const change how
// parseDeclaration treats the declaration.
bool isModifier(std::string_view word) {
    for (const char* m : {"uniform", "extern", "shared", "volatile", "static", "const", "row_major",
                          "column_major", "inline", "precise"})
        if (word == m) return true;
    return false;
}

// Names the vertex or the pixel list depending on the stage, so "ps_2_0" in a VertexShader state
// is rejected.
bool isProfile(std::string_view profile, bool vertex) {
    static constexpr const char* kVertex[] = {"vs_1_1", "vs_2_0", "vs_2_a", "vs_2_sw", "vs_3_0"};
    static constexpr const char* kPixel[] = {"ps_1_1", "ps_1_2", "ps_1_3",  "ps_1_4", "ps_2_0",
                                             "ps_2_a", "ps_2_b", "ps_2_sw", "ps_3_0"};
    if (vertex) {
        for (const char* p : kVertex)
            if (equalsIgnoringCase(profile, p)) return true;
    } else {
        for (const char* p : kPixel)
            if (equalsIgnoringCase(profile, p)) return true;
    }
    return false;
}

// A number of an initial value: decimal or hexadecimal integer, or a float with an optional
// f / h suffix.
bool parseNumber(std::string_view text, float* value) {
    // Longer texts are rejected so that the copy below always fits with a terminating NUL.
    if (text.empty() || text.size() > 64) return false;
    // Zero-filled, so the copied text is always NUL-terminated for strtoull/strtof.
    char buffer[65] = {};
    text.copy(buffer, text.size());
    size_t length = text.size();
    // Needs more than "0x" itself, so a bare "0x" falls to the float path and fails there.
    bool hex = length > 2 && buffer[0] == '0' && (buffer[1] == 'x' || buffer[1] == 'X');
    char* end = nullptr;
    if (hex) {
        // Removes any run of u/U/l/L suffixes, e.g. "0x1Fu" gives 31. It never cuts into the "0x"
        // prefix.
        while (length > 2 && (buffer[length - 1] == 'u' || buffer[length - 1] == 'U' ||
                              buffer[length - 1] == 'l' || buffer[length - 1] == 'L'))
            buffer[--length] = 0;
        // The whole remaining text must be consumed, so "0xZZ" or a leftover suffix fails.
        unsigned long long parsed = std::strtoull(buffer, &end, 16);
        if (end != buffer + length) return false;
        *value = static_cast<float>(parsed);
        return true;
    }
    // Drops only one suffix character, so "2h" gives 2 and "1.5f" gives 1.5, but "1uL" fails.
    char last = buffer[length - 1];
    if (last == 'f' || last == 'F' || last == 'h' || last == 'H' || last == 'u' || last == 'U' ||
        last == 'l' || last == 'L')
        buffer[--length] = 0;
    // A text that was only a suffix letter would be empty here.
    if (length == 0) return false;
    *value = std::strtof(buffer, &end);
    return end == buffer + length;
}

// Single use: construct, call parse once, then read effect_. Members are filled as declarations
// are read.
class Parser {
public:
    // effect->hlsl starts as a full copy. The lexer keeps reading the untouched source while
    // parsing blanks the copy.
    Parser(const std::string& source, EffectDeclaration* effect) : lexer_(source), effect_(effect) {
        effect_->hlsl = source;
    }

    // Top-level loop that dispatches on the first token of each declaration until the end of the
    // text.
    void parse() {
        for (;;) {
            const Token& token = lexer_.peek();
            if (token.kind == TokenKind::End) break;
            // Stray semicolons between declarations are allowed and dropped.
            if (token.is(';')) {
                lexer_.next();
            } else if (token.kind == TokenKind::Identifier &&
                       equalsIgnoringCase(token.text, "technique")) {
                parseTechnique();
            } else if (token.kind == TokenKind::Identifier && token.text == "struct") {
                // struct and typedef declarations are skipped without blanking, so they stay in
                // the HLSL for the shader code.
                skipToSemicolon();
            } else if (token.kind == TokenKind::Identifier && token.text == "typedef") {
                skipToSemicolon();
            } else if (token.kind == TokenKind::Identifier &&
                       (token.text == "cbuffer" || token.text == "tbuffer" ||
                        equalsIgnoringCase(token.text, "technique10") ||
                        equalsIgnoringCase(token.text, "technique11"))) {
                throw ParseError{token.line,
                                 quoted(token.text) + " is not supported in this effect format"};
            } else {
                parseDeclaration();
            }
        }
        // Run last so that a sampler may name a texture declared after it.
        resolveSamplerTextures();
    }

private:
    // An End token has empty text, so the message says "unexpected end of file" instead.
    [[noreturn]] void fail(const Token& at, const std::string& text) {
        if (at.kind == TokenKind::End) throw ParseError{at.line, "unexpected end of file: " + text};
        throw ParseError{at.line, text};
    }

    // Consumes the token even when it does not match, since the error ends parsing anyway.
    Token expect(char symbol, const char* what) {
        Token token = lexer_.next();
        if (!token.is(symbol)) fail(token, std::string("expected '") + symbol + "' " + what);
        return token;
    }

    Token expectIdentifier(const char* what) {
        Token token = lexer_.next();
        if (token.kind != TokenKind::Identifier) fail(token, std::string("expected ") + what);
        return token;
    }

    // Replaces characters with spaces but keeps '\n' and '\r'. Compiler errors in the remaining
    // HLSL then point at the same lines as the source. Offsets past the copy's length are ignored.
    void blank(size_t begin, size_t end) {
        for (size_t i = begin; i < end && i < effect_->hlsl.size(); ++i)
            if (effect_->hlsl[i] != '\n' && effect_->hlsl[i] != '\r') effect_->hlsl[i] = ' ';
    }

    // Skips tokens up to and including the next ';' outside brackets; false at the end.
    void skipToSemicolon() {
        // Any bracket kind adds to depth, so the ';' inside "struct S { float a; };" is skipped
        // and the one after '}' ends the declaration. Running out of text fails with "expected
        // ';'".
        int depth = 0;
        for (;;) {
            Token token = lexer_.next();
            if (token.kind == TokenKind::End) fail(token, "expected ';'");
            if (token.is('{') || token.is('(') || token.is('[')) ++depth;
            if (token.is('}') || token.is(')') || token.is(']')) --depth;
            if (token.is(';') && depth <= 0) return;
        }
    }

    // Skips one bracketed group whose opening bracket has just been read.
    void skipGroup(char open, char close) {
        // Counts only the given bracket kind. Other kinds inside are skipped as ordinary tokens.
        int depth = 1;
        while (depth > 0) {
            Token token = lexer_.next();
            if (token.kind == TokenKind::End) fail(token, std::string("missing '") + close + "'");
            if (token.is(open)) ++depth;
            if (token.is(close)) --depth;
        }
    }

    // Annotations are read up to the first '>' with no nesting and are discarded.
    void skipAnnotations() {
        if (!lexer_.peek().is('<')) return;
        lexer_.next();
        for (;;) {
            Token token = lexer_.next();
            if (token.kind == TokenKind::End) fail(token, "missing '>' after annotations");
            if (token.is('>')) return;
        }
    }

    // ---- declarations -------------------------------------------------------------------

    void parseDeclaration() {
        // Peeked before the modifiers, so a texture or string declaration is blanked from its
        // first modifier onward.
        Token first = lexer_.peek();
        bool kept = false;  // static and const globals are the shader code's own
        Token type = lexer_.next();
        // Modifiers may come in any number and order before the type. Only static or const keeps
        // the declaration out of the parameters.
        while (type.kind == TokenKind::Identifier && isModifier(type.text)) {
            if (type.text == "static" || type.text == "const") kept = true;
            type = lexer_.next();
        }
        if (type.kind != TokenKind::Identifier) fail(type, "unexpected " + quoted(type.text));
        Token name = expectIdentifier("a name after the type");

        // a function: its parameters, an optional semantic, then its body or a ';'
        if (lexer_.peek().is('(')) {
            // Functions are neither blanked nor recorded; they stay in the HLSL. After the
            // parameter list, tokens such as a ": SEMANTIC" are skipped until a ';' (a prototype)
            // or a body.
            lexer_.next();
            skipGroup('(', ')');
            for (;;) {
                Token token = lexer_.next();
                if (token.kind == TokenKind::End)
                    fail(token, "missing body of " + quoted(name.text));
                if (token.is(';')) return;
                if (token.is('{')) {
                    skipGroup('{', '}');
                    return;
                }
            }
        }
        // Static and const globals are left in the HLSL untouched and produce no parameter.
        if (kept) {
            skipToSemicolon();
            return;
        }

        // Zero-filled, so texture and sampler parameters keep zero rows and columns.
        NumericType numeric{};
        ParameterClass kind;
        bool stringType = type.text == "string";
        if (isTextureType(type.text)) {
            kind = ParameterClass::Texture;
        } else if (isSamplerType(type.text)) {
            kind = ParameterClass::Sampler;
        } else if (numericType(type.text, &numeric)) {
            kind = ParameterClass::Numeric;
        } else if (stringType) {
            kind = ParameterClass::Numeric;  // read and dropped
        } else if (equalsIgnoringCase(type.text, "VertexShader") ||
                   equalsIgnoringCase(type.text, "PixelShader")) {
            fail(type, "shader variables are not supported; compile the shader in the pass");
        } else {
            fail(type, "unsupported parameter type " + quoted(type.text));
        }

        // one or more declarators: name [: semantic] [<annotations>] [= initial value]
        for (;;) {
            // Checked before each declarator, so "float a, b[2];" fails at b.
            if (lexer_.peek().is('['))
                fail(lexer_.peek(), "array parameters are not supported: " + quoted(name.text));
            // For numeric and sampler parameters, blanking starts after the name. The HLSL keeps
            // "type name" and loses the semantic, annotations and initial value.
            size_t blankFrom = name.end;
            ParameterDeclaration parameter;
            parameter.name = std::string(name.text);
            parameter.kind = kind;
            parameter.line = name.line;
            // String parameters get no numeric shape; they are read only to be dropped.
            if (kind == ParameterClass::Numeric && !stringType) {
                parameter.scalar = numeric.scalar;
                parameter.rows = numeric.rows;
                parameter.columns = numeric.columns;
                parameter.matrix = numeric.matrix;
            }
            // Any identifier is accepted as a semantic. register(...) and packoffset(...) also
            // have their arguments skipped.
            if (lexer_.peek().is(':')) {
                lexer_.next();
                Token semantic = expectIdentifier("a semantic after ':'");
                if ((semantic.text == "register" || semantic.text == "packoffset") &&
                    lexer_.peek().is('(')) {
                    lexer_.next();
                    skipGroup('(', ')');
                }
            }
            skipAnnotations();
            if (lexer_.peek().is('=')) {
                lexer_.next();
                // A string's initial value is one string token, checked and then discarded.
                if (stringType) {
                    Token value = lexer_.next();
                    if (value.kind != TokenKind::String) fail(value, "expected a string");
                } else if (kind == ParameterClass::Sampler) {
                    parseSamplerState(&parameter);
                } else if (kind == ParameterClass::Numeric) {
                    parseInitialValue(&parameter);
                } else {
                    fail(lexer_.peek(), "a texture takes no initial value");
                }
            }
            // A ',' starts another declarator of the same type. A ';' ends the declaration.
            Token separator = lexer_.next();
            if (!separator.is(',') && !separator.is(';'))
                fail(separator, "expected ';' after " + quoted(parameter.name));
            // Textures and strings vanish from the HLSL entirely, from the first modifier to the
            // separator. Numeric declarations keep the separator: "float a = 1, b = 2;" becomes
            // "float a      , b      ;".
            if (kind == ParameterClass::Texture || stringType)
                blank(first.begin, separator.end);
            else
                blank(blankFrom, separator.begin);
            // The sampler's pending texture recorded the current parameters size as its index.
            // Adding the parameter right here makes that index the sampler's own.
            if (!stringType) addParameter(std::move(parameter), name);
            if (separator.is(';')) return;
            // A later declarator keeps the type, kind and modifiers found above.
            name = expectIdentifier("a name after ','");
        }
    }

    // Names share one namespace across all kinds; string parameters never enter it.
    void addParameter(ParameterDeclaration parameter, const Token& at) {
        // emplace fails when the name is already indexed. The error then points at this
        // declarator's name, and the parameter is not added.
        if (!effect_->parameterIndex.emplace(parameter.name, effect_->parameters.size()).second)
            fail(at, quoted(parameter.name) + " is declared twice");
        effect_->parameters.push_back(std::move(parameter));
    }

    // { 1, 2, 3 }, float3(1, 2, 3), 0.5, true, nested and mixed: the values in order.
    void parseInitialValue(ParameterDeclaration* parameter) {
        // Collected flat in reading order: "{ {1, 2}, {3, 4} }" for a float2x2 gives 1, 2, 3, 4.
        std::vector<float>& values = parameter->initialValue;
        int depth = 0;
        bool valueExpected = true;  // a sign may start a value, not follow one
        for (;;) {
            const Token& peeked = lexer_.peek();
            // At depth 0, a ',' or ';' ends the value and is left for parseDeclaration's separator
            // check.
            if (depth == 0 && (peeked.is(',') || peeked.is(';'))) break;
            Token token = lexer_.next();
            NumericType ignored;
            bool wasExpected = valueExpected;
            valueExpected = false;
            // An opening bracket or an inner comma means a signed value may follow.
            if (token.is('{') || token.is('(') || (token.is(',') && depth > 0)) {
                if (!token.is(',')) ++depth;
                valueExpected = true;
            } else if (token.is('}') || token.is(')')) {
                if (--depth < 0)
                    fail(token, "unbalanced initial value of " + quoted(parameter->name));
            } else if (token.kind == TokenKind::Identifier && numericType(token.text, &ignored) &&
                       lexer_.peek().is('(')) {
                // A constructor name such as float3 just before '(' adds nothing. Its arguments
                // are read as ordinary values.
                valueExpected = true;
            } else if (token.kind == TokenKind::Identifier &&
                       (token.text == "true" || token.text == "false")) {
                values.push_back(token.text == "true" ? 1.0f : 0.0f);
            } else {
                // Trace of "float3(1, -2, 3)": the '-' comes right after a ',' so wasExpected is
                // true, and the value becomes -2. In "1 - 2" the '-' is not expected, so it
                // reaches the number check and fails.
                float sign = 1.0f;
                if ((token.is('-') || token.is('+')) && wasExpected) {
                    sign = token.is('-') ? -1.0f : 1.0f;
                    token = lexer_.next();
                }
                float value = 0.0f;
                if (token.kind != TokenKind::Number || !parseNumber(token.text, &value))
                    fail(token, "unsupported initial value of " + quoted(parameter->name));
                values.push_back(sign * value);
            }
            // Checked as values arrive, so an overlong list fails before the count check below. 16
            // values is exactly a float4x4.
            if (values.size() > kMaxInitialValues)
                fail(token, "too many values for " + quoted(parameter->name));
        }
        if (depth != 0)
            fail(lexer_.peek(), "unbalanced initial value of " + quoted(parameter->name));
        // The type's value count: 3 for float3, 16 for float4x4, 1 for a scalar.
        size_t needed = static_cast<size_t>(parameter->rows) * parameter->columns;
        // A single value fills the whole shape: "float4 c = 0.5" gives four 0.5s.
        if (values.size() == 1 && needed > 1) values.assign(needed, values[0]);
        if (values.size() != needed)
            fail(lexer_.peek(), quoted(parameter->name) + " needs " + std::to_string(needed) +
                                    " initial values, not " + std::to_string(values.size()));
        // Bool values are stored as exactly 0 or 1, so "bool2 b = {2, 0}" gives 1, 0.
        if (parameter->scalar == ScalarType::Bool)
            for (float& value : values) value = value != 0.0f ? 1.0f : 0.0f;
    }

    // sampler_state { Texture = <name>; MinFilter = LINEAR; ... }
    void parseSamplerState(ParameterDeclaration* sampler) {
        // Only a sampler_state block is accepted as a sampler's initial value.
        Token keyword = expectIdentifier("sampler_state");
        if (!equalsIgnoringCase(keyword.text, "sampler_state"))
            fail(keyword, "expected sampler_state");
        expect('{', "after sampler_state");
        // Each entry is "Name = value;" until the closing '}'.
        while (!lexer_.peek().is('}')) {
            Token state = expectIdentifier("a sampler state");
            expect('=', "after the sampler state");
            // The Texture entry names a texture instead of setting a state. It is accepted as <t>,
            // (t) or a bare t and is never added to samplerStates.
            if (equalsIgnoringCase(state.text, "Texture")) {
                Token value = lexer_.next();
                // A close of 0 means the name stood bare, with no brackets to match.
                char close = value.is('<') ? '>' : value.is('(') ? ')' : 0;
                if (close) value = lexer_.next();
                if (value.kind != TokenKind::Identifier) fail(value, "expected a texture name");
                if (close) expect(close, "after the texture name");
                // parameters.size() is the index this sampler gets when parseDeclaration adds it.
                // The name is checked later, in resolveSamplerTextures.
                pendingTextures_.push_back({effect_->parameters.size(), value});
            } else {
                // Any other entry must be a known sampler state, and its value is converted
                // through that state's info.
                const StateInfo* info = findState(StateTarget::Sampler, state.text);
                if (info == nullptr) fail(state, "unknown sampler state " + quoted(state.text));
                sampler->samplerStates.push_back({stateType(*info), readStateValue(*info, state)});
            }
            expect(';', "after the sampler state's value");
        }
        // Consumes the closing '}'.
        lexer_.next();
    }

    // The value must be a single identifier or number token that stateValue accepts for this
    // state. The state token is passed only for the error message.
    DWORD readStateValue(const StateInfo& info, const Token& state) {
        Token value = lexer_.next();
        DWORD result = 0;
        if ((value.kind != TokenKind::Identifier && value.kind != TokenKind::Number) ||
            !stateValue(info, value.text, &result))
            fail(value, quoted(value.text) + " is not a value of " + quoted(state.text));
        return result;
    }

    // Each named texture must exist and be a texture parameter. The sampler then stores the
    // texture's index into effect_->parameters.
    void resolveSamplerTextures() {
        for (const PendingTexture& pending : pendingTextures_) {
            auto found = effect_->parameterIndex.find(std::string(pending.name.text));
            if (found == effect_->parameterIndex.end() ||
                effect_->parameters[found->second].kind != ParameterClass::Texture)
                fail(pending.name, quoted(pending.name.text) + " is not a texture");
            effect_->parameters[pending.sampler].texture = static_cast<int>(found->second);
        }
    }

    // ---- techniques ---------------------------------------------------------------------

    void parseTechnique() {
        // Matched case-insensitively in parse, so TECHNIQUE works too.
        Token keyword = lexer_.next();
        TechniqueDeclaration technique;
        // The name is optional. An unnamed technique keeps a default-constructed name, so two
        // unnamed techniques clash in the duplicate check below.
        if (lexer_.peek().kind == TokenKind::Identifier)
            technique.name = std::string(lexer_.next().text);
        skipAnnotations();
        expect('{', "to open the technique");
        // Only passes may appear inside a technique, and a technique with no passes is accepted.
        while (!lexer_.peek().is('}')) {
            Token pass = lexer_.next();
            if (pass.kind != TokenKind::Identifier || !equalsIgnoringCase(pass.text, "pass"))
                fail(pass, "expected 'pass' in technique " + quoted(technique.name));
            technique.passes.push_back(parsePass());
        }
        // An optional ';' after the closing brace is consumed and blanked along with the
        // technique.
        Token close = lexer_.next();
        if (lexer_.peek().is(';')) close = lexer_.next();
        // The whole technique is blanked from its keyword, leaving only newlines in the HLSL.
        blank(keyword.begin, close.end);
        // The duplicate check comes after parsing, so an error inside the body is reported first.
        if (!techniqueNames_.insert(technique.name).second)
            fail(keyword, "technique " + quoted(technique.name) + " is declared twice");
        effect_->techniques.push_back(std::move(technique));
    }

    // Like techniques, the name is optional. Pass names are not checked for duplicates.
    PassDeclaration parsePass() {
        PassDeclaration pass;
        // A name is taken only when an identifier follows the keyword, so "pass {" gives an
        // unnamed pass.
        if (lexer_.peek().kind == TokenKind::Identifier)
            pass.name = std::string(lexer_.next().text);
        skipAnnotations();
        expect('{', "to open the pass");
        while (!lexer_.peek().is('}')) {
            Token state = expectIdentifier("a state name in the pass");
            // Indexed states such as "Sampler[0] = ..." are rejected before '=' is expected.
            if (lexer_.peek().is('['))
                fail(state, "indexed state " + quoted(state.text) + " is not supported");
            expect('=', "after the state name");
            // Shader state names are matched case-insensitively. Any other name must be a known
            // render state.
            bool vertex = equalsIgnoringCase(state.text, "VertexShader");
            if (vertex || equalsIgnoringCase(state.text, "PixelShader")) {
                parseShader(vertex, vertex ? &pass.vertexShader : &pass.pixelShader);
            } else {
                // States are stored in the order written, so a repeated state appears twice.
                const StateInfo* info = findState(StateTarget::Render, state.text);
                if (info == nullptr) fail(state, "unknown render state " + quoted(state.text));
                pass.renderStates.push_back({stateType(*info), readStateValue(*info, state)});
            }
            expect(';', "after the state's value");
        }
        lexer_.next();
        return pass;
    }

    // compile PROFILE ENTRY() or NULL
    void parseShader(bool vertex, ShaderAssignment* shader) {
        // Either NULL or the start of "compile PROFILE ENTRY()". No other shader value is
        // accepted.
        Token value = expectIdentifier("'compile' or NULL");
        *shader = ShaderAssignment{};
        // The assignment is reset first, so a second VertexShader in one pass replaces the first.
        // assigned marks that the pass set this stage, even to NULL.
        shader->assigned = true;
        shader->line = value.line;
        // NULL is accepted in any letter case but "compile" is not.
        if (equalsIgnoringCase(value.text, "NULL")) {
            shader->null = true;
            return;
        }
        if (value.text != "compile") fail(value, "expected 'compile PROFILE ENTRY()' or NULL");
        Token profile = expectIdentifier("a shader profile");
        // The profile must belong to this stage's list; see isProfile.
        if (!isProfile(profile.text, vertex))
            fail(profile, quoted(profile.text) + " is not a " + (vertex ? "vertex" : "pixel") +
                              " shader profile");
        Token entry = expectIdentifier("the shader's entry function");
        expect('(', "after the entry function");
        // Only an empty argument list is accepted after the entry name.
        if (!lexer_.peek().is(')'))
            fail(lexer_.peek(), "arguments to compiled shaders are not supported");
        lexer_.next();
        shader->profile = std::string(profile.text);
        shader->entry = std::string(entry.text);
    }

    // A sampler's Texture entry waiting for resolveSamplerTextures. sampler is an index into
    // effect_->parameters, and name keeps its line for the error.
    struct PendingTexture {
        size_t sampler;
        Token name;
    };

    // Reads the caller's string, which must outlive the parser because tokens are views into it.
    Lexer lexer_;
    // Output written while parsing. The caller passes a local here, so a failed parse leaves
    // nothing partial behind.
    EffectDeclaration* effect_;
    std::vector<PendingTexture> pendingTextures_;
    // Used only to reject repeated technique names.
    std::unordered_set<std::string> techniqueNames_;
};

}  // namespace

bool parseEffect(const std::string& source, const std::string& sourceName,
                 EffectDeclaration* effect, std::string* errors) {
    // Filled in a local and moved out only on success, so on failure *effect is unchanged and only
    // *errors is written.
    EffectDeclaration result;
    try {
        Parser parser(source, &result);
        parser.parse();
    } catch (const ParseError& error) {
        *errors = sourceName + "(" + std::to_string(error.line) + "): error: " + error.text;
        // The message reads like "name(12): error: expected ';' after 'x'", with the line from the
        // token where parsing stopped.
        return false;
    }
    *effect = std::move(result);
    // Success leaves *errors untouched.
    return true;
}

}  // namespace platform
