// The argument record of a calculator deliverable's built-in function, derived at compile time from
// its model text: the swept argument first (a calculator that sweeps one: the first name of the
// order list), then the variables the text declares with "S", then those declared with "V", each
// group in order-list order. The function reads the record by name (SlotOf), so no slot number
// is written down anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace argumentrecord {

inline constexpr std::size_t MaxArguments = 10;
inline constexpr std::size_t MaxNameLength = 63;

// Not constexpr: a call stops the compilation of a record that cannot be derived or read so.
void NoOrderList();
void TooManyArguments();
void NameTooLong();
void NameNotInRecord();
void NameNotUnique();

// Positions, not pointers: comparing addresses inside a compile-time text is not a constant
// expression for every compiler.
inline constexpr std::size_t NoLine = static_cast<std::size_t>(-1);

// Start of the line after the one at position at, or NoLine at the last line.
constexpr std::size_t NextLine(const char* text, std::size_t at) {
    while (text[at] != '\0' && text[at] != '\n') ++at;
    return text[at] == '\n' ? at + 1 : NoLine;
}

// Length of the name at name, which ends at a blank or the end of its line.
constexpr std::size_t NameLength(const char* name) {
    std::size_t n = 0;
    while (name[n] != '\0' && name[n] != '\n' && name[n] != ' ') ++n;
    return n;
}

constexpr bool SameChars(const char* a, const char* b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

constexpr bool IsOrderLine(const char* line) {
    return SameChars(line, "#ORDER#", 7) && (line[7] == '\n' || line[7] == '\0');
}

// 'S' or 'V' when a line "S name ..." or "V name ..." before the order list declares the name of
// length characters, else '\0'.
constexpr char DeclaredAs(const char* text, const char* name, std::size_t length) {
    for (std::size_t at = 0; at != NoLine && !IsOrderLine(text + at); at = NextLine(text, at)) {
        const char* line = text + at;
        if ((line[0] != 'S' && line[0] != 'V') || line[1] != ' ') continue;
        if (NameLength(line + 2) == length && SameChars(line + 2, name, length)) return line[0];
    }
    return '\0';
}

// The position of the order list's first line, after the "#ORDER#" line.
constexpr std::size_t OrderList(const char* text) {
    for (std::size_t at = 0; at != NoLine; at = NextLine(text, at)) {
        if (IsOrderLine(text + at)) {
            const std::size_t first = NextLine(text, at);
            if (first != NoLine) return first;
            break;
        }
    }
    NoOrderList();
    return NoLine;
}

constexpr bool SameName(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

}  // namespace argumentrecord

struct ArgumentRecord {
    int32_t count = 0;
    bool swept = false;
    char names[argumentrecord::MaxArguments][argumentrecord::MaxNameLength + 1] = {};

    // The slot of the argument called name.
    consteval int32_t SlotOf(const char* name) const {
        for (int32_t i = 0; i < count; ++i) {
            if (argumentrecord::SameName(names[i], name)) return i;
        }
        argumentrecord::NameNotInRecord();
        return -1;
    }

    // The slot of the one argument whose name ends in suffix (the settings of a range, whose
    // names carry the deliverable's own prefix).
    consteval int32_t SlotEndingIn(const char* suffix) const {
        int32_t found = -1;
        std::size_t s = 0;
        while (suffix[s] != '\0') ++s;
        for (int32_t i = 0; i < count; ++i) {
            std::size_t n = 0;
            while (names[i][n] != '\0') ++n;
            if (n < s || !argumentrecord::SameName(names[i] + (n - s), suffix)) continue;
            if (found >= 0) argumentrecord::NameNotUnique();
            found = i;
        }
        if (found < 0) argumentrecord::NameNotInRecord();
        return found;
    }
};

namespace argumentrecord {

constexpr void Append(ArgumentRecord& record, const char* name) {
    const std::size_t length = NameLength(name);
    if (length > MaxNameLength) NameTooLong();
    if (static_cast<std::size_t>(record.count) == MaxArguments) TooManyArguments();
    for (std::size_t i = 0; i < length; ++i) record.names[record.count][i] = name[i];
    ++record.count;
}

}  // namespace argumentrecord

// The record of the function in modelText; swept: the calculator sets the first argument of the
// order list itself.
consteval ArgumentRecord DeriveArgumentRecord(const char* modelText, bool swept) {
    ArgumentRecord record;
    record.swept = swept;
    const std::size_t first = argumentrecord::OrderList(modelText);
    if (swept) argumentrecord::Append(record, modelText + first);
    for (const char kind : {'S', 'V'}) {
        // The swept argument is in the record already.
        for (std::size_t at = swept ? argumentrecord::NextLine(modelText, first) : first;
             at != argumentrecord::NoLine && modelText[at] != '\0'; at = argumentrecord::NextLine(modelText, at)) {
            const char* name = modelText + at;
            if (argumentrecord::DeclaredAs(modelText, name, argumentrecord::NameLength(name)) == kind) {
                argumentrecord::Append(record, name);
            }
        }
    }
    return record;
}

// The record's names as the array a deliverable's instance is made from.
template <const ArgumentRecord& Record, class = std::make_index_sequence<static_cast<std::size_t>(Record.count)>>
struct ArgumentNamesOf;

template <const ArgumentRecord& Record, std::size_t... I>
struct ArgumentNamesOf<Record, std::index_sequence<I...>> {
    static constexpr const char* value[sizeof...(I)] = {Record.names[I]...};
};
