// One owned text in host memory, so that it can be handed to a host service, or taken over from
// one, without copying.
#pragma once

#include <cstdarg>
#include <cstdint>

class Z91_String {
public:
    Z91_String() = default;
    // An independent host copy; an empty source still gives a (non-null) copy of "".
    Z91_String(const Z91_String& other);
    Z91_String& operator=(const Z91_String&) = delete;
    ~Z91_String();

    // Never null: a null text reads as the plug-in's shared empty text.
    char* Text() const;
    // The shared one-byte empty text, cleared again on every call so that nothing a receiver wrote
    // into it survives.
    static char* SharedEmptyText();

    // A null or empty s leaves the string empty; s may be the string's own text.
    void Assign(const char* s);
    void AssignN(const char* s, int32_t maxLength);
    int32_t IsBlank() const;
    void AssignInt(int32_t value);
    void AssignDouble(double value, int32_t format);
    void AppendInt(int32_t value);
    void AppendDouble(double value, int32_t format);
    void Swap(Z91_String& other);

    // pairs: search, replacement, search, replacement, ..., ended by a null search text. The
    // source is never released or changed; it may be the string's own text.
    void ReplaceList(const char* source, const char* const* pairs);
    // The same with the pairs as arguments, ended by a null pointer.
    void Replace(const char* source, ...) __attribute__((sentinel));
    // The same with the pairs still to be read from a caller's argument list; the caller ends it.
    void ReplaceArgs(const char* source, va_list pairs);

    char* text = nullptr;

private:
    void AppendOwned(char* tail);
    void TakeOver(char* newText);
};
