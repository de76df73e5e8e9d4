/*
 * Keeps a list of separately allocated string objects behind one pointer array, and fills,
 * compares and searches it. Growing replaces the pointer array but carries the element pointers
 * over, so existing elements keep their addresses until the list is cleared. Comparisons read
 * through one accessor that turns a missing element or text into "", so null and empty count as
 * the same text. Splitting clears the list, grows it once to the line count and then fills the
 * slots.
 */
#include "support/strings/Z91StringArray.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "framework/ServiceTable.h"

namespace {

bool IsEmpty(const char* text) {
    return text == nullptr || *text == '\0';
}

bool SameText(const char* a, const char* b) {
    return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

}  // namespace

Z91_StringArray::~Z91_StringArray() {
    Clear();
}

void Z91_StringArray::Clear() {
    for (int32_t i = 0; i < count; ++i) delete items[i];  // the element releases its host text
    delete[] items;
    items = nullptr;
    count = 0;
}

void Z91_StringArray::Grow(int32_t n) {
    // INT32_MAX is ruled out before n + 1 is computed, which would otherwise overflow.
    if (n < 0 || n == INT32_MAX || n + 1 <= count) return;
    // Beyond this the array's byte size overflows, and new[] throws even in its nothrow form.
    if (static_cast<std::size_t>(n) >= SIZE_MAX / sizeof(void*)) return;
    auto** fresh = new (std::nothrow) Z91_String*[static_cast<std::size_t>(n) + 1];
    if (fresh == nullptr) return;
    for (int32_t i = 0; i < count; ++i) fresh[i] = items[i];
    // A failed element allocation leaves a null slot and the list still grows. Grow(4) on two
    // elements keeps slots 0 and 1 and makes 2, 3 and 4.
    for (int32_t i = count; i <= n; ++i) fresh[i] = new (std::nothrow) Z91_String;
    delete[] items;
    items = fresh;
    count = n + 1;
}

const char* Z91_StringArray::TextAt(int32_t index) const {
    if (index < 0 || index >= count || items[index] == nullptr || items[index]->text == nullptr) return "";
    return items[index]->text;
}

int32_t Z91_StringArray::Equals(const Z91_StringArray* other) const {
    if (other == nullptr || other->count != count) return 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!SameText(TextAt(i), other->TextAt(i))) return 0;
    }
    return 1;
}

int32_t Z91_StringArray::EqualsTexts(const char* const* texts, int32_t n) const {
    if (n != count) return 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!SameText(TextAt(i), texts != nullptr ? texts[i] : nullptr)) return 0;
    }
    return 1;
}

int32_t Z91_StringArray::DiffersFrom(const char* const* texts, int32_t n) const {
    const int32_t positions = count > n ? count : n;
    for (int32_t i = 0; i < positions; ++i) {
        // Past the end of the list TextAt gives "", so surplus given texts are skipped. Own "a",
        // "", "b" against "a", "x" differs only at index 2, where nothing is given.
        const char* own = TextAt(i);
        if (IsEmpty(own)) continue;
        const char* given = i < n && texts != nullptr ? texts[i] : nullptr;
        if (IsEmpty(given) || std::strcmp(own, given) != 0) return 1;
    }
    return 0;
}

int32_t Z91_StringArray::IndexOf(const char* text) const {
    for (int32_t i = 0; i < count; ++i) {
        if (SameText(TextAt(i), text)) return i;
    }
    return -1;
}

void Z91_StringArray::SplitLines(const char* text) {
    Clear();
    if (IsEmpty(text)) return;
    int32_t lines = 1;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n' && lines < INT32_MAX) ++lines;
    }
    // "a\r\nb\n" has two line feeds and so gets three slots: "a", "b" and an empty last one.
    Grow(lines - 1);
    const char* start = text;
    for (int32_t i = 0; i < count; ++i) {
        const char* end = std::strchr(start, '\n');
        if (end == nullptr) end = start + std::strlen(start);
        std::size_t length = static_cast<std::size_t>(end - start);
        if (length > 0 && start[length - 1] == '\r') --length;
        if (items[i] != nullptr) items[i]->AssignN(start, static_cast<int32_t>(length));
        if (*end == '\0') break;
        start = end + 1;
    }
}
