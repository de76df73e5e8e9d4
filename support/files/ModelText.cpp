/*
 * Compares function texts and decides whether one model text still covers the structure of
 * another. A text is split at its order list into variable lines, reduced to three words, and all
 * other lines; the structure check then compares the other lines as a whole and looks up each
 * variable by its shortened text. The two array functions apply that check pair by pair and stop
 * at the first difference.
 */
#include "support/files/ModelText.h"

#include <cstring>

namespace {

constexpr const char OrderKeyword[] = "#ORDER#";

// Length of the part of a text that takes part in the comparison: everything before the line
// feed that opens the order list.
std::size_t ComparedLength(const char* text) {
    // For "V a\n#ORDER#\n1" the result is 3. The line feed is part of the search, so the keyword
    // at the very start of a text is not found.
    const char* order = std::strstr(text, "\n#ORDER#");
    return order != nullptr ? static_cast<std::size_t>(order - text) : std::strlen(text);
}

// An empty line has the terminator as its first character and so counts as another line.
bool IsVariableLine(const char* line) {
    return line[0] == 'V' || line[0] == 'S';
}

bool IsSeparator(char c) {
    return c == ' ' || c == '\t';
}

// Ends the line at the separator after its third word, so that a default value never counts.
void CutAfterThirdWord(char* line) {
    int words = 0;
    for (char* p = line; *p != '\0'; ++p) {
        if (IsSeparator(*p)) continue;
        ++words;
        while (*p != '\0' && !IsSeparator(*p)) ++p;
        // "V x double 5" becomes "V x double". The test for the terminator is needed as well,
        // because the outer loop would otherwise step past the end of a shorter line.
        if (words == 3 || *p == '\0') {
            *p = '\0';
            return;
        }
    }
}

bool IsEmpty(const char* text) {
    return text == nullptr || *text == '\0';
}

// Moves the element into the next slot of target, leaving an empty element behind.
void MoveInto(Z91_String* element, Z91_StringArray* target, int32_t& next) {
    // The slot is used up even when nothing can be moved, so later elements keep their positions.
    const int32_t slot = next++;
    if (element == nullptr || slot >= target->count || target->items[slot] == nullptr) return;
    target->items[slot]->Swap(*element);
}

}  // namespace

int32_t Z91_SameFunctionText(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == nullptr && b == nullptr ? 1 : 0;
    const std::size_t length = ComparedLength(a);
    return length == ComparedLength(b) && std::memcmp(a, b, length) == 0 ? 1 : 0;
}

void Z91_SplitModelText(const char* text, Z91_StringArray* variables, Z91_StringArray* others) {
    Z91_StringArray lines;
    lines.SplitLines(text);
    int32_t taken = 0;
    int32_t variableCount = 0;
    for (; taken < lines.count; ++taken) {
        const char* line = lines.TextAt(taken);
        if (std::strcmp(line, OrderKeyword) == 0) break;
        if (IsVariableLine(line)) ++variableCount;
    }
    variables->Clear();
    others->Clear();
    // The argument is the last index to be filled: three variables give 2, none gives -1.
    variables->Grow(variableCount - 1);
    others->Grow(taken - variableCount - 1);
    int32_t nextVariable = 0;
    int32_t nextOther = 0;
    for (int32_t i = 0; i < taken; ++i) {
        Z91_String* element = lines.items[i];
        if (IsVariableLine(lines.TextAt(i))) {
            // The line is cut in place before its text is swapped into the target.
            CutAfterThirdWord(element->text);
            MoveInto(element, variables, nextVariable);
        } else {
            MoveInto(element, others, nextOther);
        }
    }
}

int32_t Z91_ModelStructureDiffers(const char* a, const char* b) {
    if (IsEmpty(a)) return 0;
    if (IsEmpty(b)) return 1;
    Z91_StringArray variablesA;
    Z91_StringArray othersA;
    Z91_StringArray variablesB;
    Z91_StringArray othersB;
    Z91_SplitModelText(a, &variablesA, &othersA);
    Z91_SplitModelText(b, &variablesB, &othersB);
    if (othersA.Equals(&othersB) == 0) return 1;
    // The lookup runs one way only, so extra variables in b are no difference.
    for (int32_t i = 0; i < variablesA.count; ++i) {
        if (variablesB.IndexOf(variablesA.TextAt(i)) < 0) return 1;
    }
    return 0;
}

int32_t Z91_ModelArraysDiffer(const Z91_StringArray* a, const Z91_StringArray* b) {
    const int32_t countA = a != nullptr ? a->count : 0;
    const int32_t countB = b != nullptr ? b->count : 0;
    // Extra texts in b are ignored. This test also keeps the loop within b, and a null array
    // counts as empty.
    if (countA > countB) return 1;
    for (int32_t i = 0; i < countA; ++i) {
        if (Z91_ModelStructureDiffers(a->TextAt(i), b->TextAt(i)) != 0) return 1;
    }
    return 0;
}

int32_t Z91_ModelArrayDiffersFromTexts(const Z91_StringArray* a, const char* const* texts, int32_t n) {
    const int32_t countA = a != nullptr ? a->count : 0;
    if (countA > n) return 1;
    for (int32_t i = 0; i < countA; ++i) {
        // Null texts make every non-empty text of a differ.
        if (Z91_ModelStructureDiffers(a->TextAt(i), texts != nullptr ? texts[i] : nullptr) != 0) return 1;
    }
    return 0;
}
