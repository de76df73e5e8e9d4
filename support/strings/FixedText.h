// Texts fixed when a plug-in is built: its model text, and the title and program text of the
// main function that follow from it. Computed at compile time so that they can never drift apart.
#pragma once

#include <cstddef>

// A NUL-terminated text in a buffer of N bytes (the text may be shorter).
template <std::size_t N>
struct FixedText {
    char bytes[N] = {};
};

template <std::size_t N>
consteval FixedText<N> MakeFixedText(const char (&literal)[N]) {
    FixedText<N> out;
    for (std::size_t i = 0; i < N; ++i) out.bytes[i] = literal[i];
    return out;
}

namespace fixedtext {

inline constexpr std::size_t NoLine = static_cast<std::size_t>(-1);

constexpr std::size_t Length(const char* s) {
    std::size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

constexpr bool StartsWith(const char* s, const char* prefix) {
    for (; *prefix != '\0'; ++s, ++prefix) {
        if (*s != *prefix) return false;
    }
    return true;
}

// Positions, not pointers: comparing addresses inside a compile-time text is not a constant
// expression for every compiler.
// Start of the line after the one at position at, or NoLine at the last line.
constexpr std::size_t NextLine(const char* text, std::size_t at) {
    while (text[at] != '\0' && text[at] != '\n') ++at;
    return text[at] == '\n' ? at + 1 : NoLine;
}

constexpr bool LineIs(const char* line, const char* content) {
    return StartsWith(line, content) && (line[Length(content)] == '\n' || line[Length(content)] == '\0');
}

// Not constexpr: a call stops the compilation of a rename whose names differ in length.
void NamesDifferInLength();

// Position of the main function's title line ("T" after the "F" line), or NoLine.
constexpr std::size_t MainTitleLine(const char* text) {
    for (std::size_t line = 0; line != NoLine; line = NextLine(text, line)) {
        if (LineIs(text + line, "F")) {
            const std::size_t title = NextLine(text, line);
            return title != NoLine && text[title] == 'T' ? title : NoLine;
        }
    }
    return NoLine;
}

}  // namespace fixedtext

// Every occurrence of from replaced by to, both of the same length.
template <std::size_t N>
consteval FixedText<N> RenameAll(const FixedText<N>& text, const char* from, const char* to) {
    FixedText<N> out = text;
    const std::size_t length = fixedtext::Length(from);
    if (length == 0 || length != fixedtext::Length(to)) fixedtext::NamesDifferInLength();
    for (std::size_t i = 0; out.bytes[i] != '\0'; ++i) {
        if (!fixedtext::StartsWith(out.bytes + i, from)) continue;
        for (std::size_t j = 0; j < length; ++j) out.bytes[i + j] = to[j];
        i += length - 1;
    }
    return out;
}

// The title of the main function.
template <std::size_t N>
consteval FixedText<N> MainFunctionTitle(const FixedText<N>& text) {
    FixedText<N> out;
    const std::size_t line = fixedtext::MainTitleLine(text.bytes);
    if (line == fixedtext::NoLine) return out;
    std::size_t n = 0;
    for (std::size_t i = line + 1; text.bytes[i] != '\0' && text.bytes[i] != '\n'; ++i) out.bytes[n++] = text.bytes[i];
    return out;
}

// The main function's own code lines, before its first sub-function, without their "|" and
// joined by CR LF.
template <std::size_t N>
consteval FixedText<N> MainFunctionCode(const FixedText<N>& text) {
    FixedText<N> out;
    const char* t = text.bytes;
    std::size_t n = 0;
    for (std::size_t line = fixedtext::MainTitleLine(t);
         line != fixedtext::NoLine && t[line] != '{' && t[line] != '}' && !fixedtext::StartsWith(t + line, "#ORDER#");
         line = fixedtext::NextLine(t, line)) {
        if (t[line] != '|') continue;
        if (n > 0) {
            out.bytes[n++] = '\r';
            out.bytes[n++] = '\n';
        }
        for (std::size_t i = line + 1; t[i] != '\0' && t[i] != '\n'; ++i) out.bytes[n++] = t[i];
    }
    return out;
}

// A model text with the title and program text of its main function.
template <std::size_t N>
struct BuiltInTexts {
    consteval explicit BuiltInTexts(const FixedText<N>& text)
        : model(text), title(MainFunctionTitle(text)), code(MainFunctionCode(text)) {}
    FixedText<N> model;
    FixedText<N> title;
    FixedText<N> code;
};
