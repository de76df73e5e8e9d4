// The packed layout that a variable signature such as "{SSMDMD}" fixes: one type code per
// variable, no alignment, no gaps. Everything here is usable at compile time, so each model's
// offsets are constants.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace signature {

// Width in the variable area of the type code starting with letter (M covers the whole "MD").
constexpr int Width(char letter) {
    switch (letter) {
        case 'S':
        case 'L':
        case 'C':
            return 1;
        case 'H':
            return 2;
        case 'I':
            return 4;
        case 'D':
        case 'M':  // a matrix slot holds the host's pointer in 8 bytes on every width
            return 8;
        default:
            return -1;
    }
}

// Number of variables, or -1 when the text is not a well-formed signature.
constexpr int Count(const char* sig) {
    if (sig[0] != '{') return -1;
    int n = 0;
    std::size_t i = 1;
    for (; sig[i] != '\0' && sig[i] != '}'; ++i, ++n) {
        if (Width(sig[i]) < 0) return -1;
        if (sig[i] == 'M') {
            ++i;
            if (sig[i] != 'D' && sig[i] != 'L') return -1;
        }
    }
    return sig[i] == '}' && sig[i + 1] == '\0' ? n : -1;
}

// Position in the text of variable index's type code.
constexpr std::size_t CodePosition(const char* sig, int index) {
    std::size_t i = 1;
    for (int v = 0; v < index; ++v) i += sig[i] == 'M' ? 2 : 1;
    return i;
}

// The type letter of a variable; for a matrix 'M' (see ElementLetter).
constexpr char Letter(const char* sig, int index) {
    return sig[CodePosition(sig, index)];
}
constexpr char ElementLetter(const char* sig, int index) {
    const std::size_t i = CodePosition(sig, index);
    return sig[i] == 'M' ? sig[i + 1] : '\0';
}

constexpr int Offset(const char* sig, int index) {
    int offset = 0;
    for (int v = 0; v < index; ++v) offset += Width(Letter(sig, v));
    return offset;
}

constexpr int AreaSize(const char* sig) {
    return Offset(sig, Count(sig));
}

// Every variable's offset, for comparing a whole layout at once.
template <int N>
constexpr std::array<int, N> Offsets(const char* sig) {
    std::array<int, N> offsets{};
    for (int v = 0; v < N; ++v) offsets[static_cast<std::size_t>(v)] = Offset(sig, v);
    return offsets;
}

}  // namespace signature

static_assert(signature::Count("{SSMDMD}") == 4);
static_assert(signature::Offset("{SSMDMD}", 3) == 10 && signature::AreaSize("{SSMDMD}") == 18);
static_assert(signature::Count("{SSX}") == -1 && signature::Count("SS}") == -1 && signature::Count("{SMX}") == -1);
