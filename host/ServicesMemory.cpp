// Host memory and host texts. Every text created here comes from the ledger and belongs to the
// caller, who releases it with kivFree.
#include <charconv>
#include <cstring>
#include <string>

#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/Ledger.h"

using host::DuplicateText;
using host::MemoryLedger;
using host::RecordCall;

extern "C" void* kivAllocate(int32_t size) {
    RecordCall("kivAllocate", size);
    if (size < 0) return nullptr;
    return MemoryLedger::Instance().Allocate(static_cast<std::size_t>(size));
}

extern "C" int32_t kivFree(void* block) {
    RecordCall("kivFree", static_cast<const void*>(block));
    MemoryLedger::Instance().Free(block);
    return 1;
}

extern "C" char* kivDynStrCat(const char* a, const char* b, int32_t flags) {
    RecordCall("kivDynStrCat", a, b, flags);
    std::string text = a != nullptr ? a : "";
    if (b != nullptr) text += b;
    return DuplicateText(text);
}

extern "C" char* kivDynStrCopy(const char* text) {
    RecordCall("kivDynStrCopy", text);
    return DuplicateText(text);
}

extern "C" int32_t kivAddToDynStr(char** text, const char* tail, int32_t flags) {
    RecordCall("kivAddToDynStr", static_cast<const void*>(text), tail, flags);
    if (text == nullptr) return 0;
    std::string joined = *text != nullptr ? *text : "";
    if (tail != nullptr) joined += tail;
    char* result = DuplicateText(joined);
    if (result == nullptr) return 0;  // the old text stays as it was
    MemoryLedger::Instance().Free(*text);
    *text = result;
    return 1;
}

extern "C" char* kivItoA(int32_t value, int32_t radix, int32_t flags) {
    RecordCall("kivItoA", value, radix, flags);
    if (radix < 2 || radix > 36) radix = 10;
    // Digits of the magnitude, computed in 64 bits so that INT32_MIN has one.
    int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    std::string digits;
    do {
        const int d = static_cast<int>(magnitude % radix);
        digits.insert(digits.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
        magnitude /= radix;
    } while (magnitude != 0);
    if (value < 0) digits.insert(digits.begin(), '-');
    return DuplicateText(digits);
}

extern "C" char* kivDtoA(double value, int32_t format, int32_t flags) {
    RecordCall("kivDtoA", value, format, flags);
    // The format is the number of significant digits; anything else gives the fewest digits that
    // read back to the same double, written as printf's %g would.
    char text[64];
    const auto write = [&](int precision) {
        const auto written = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::general, precision);
        *written.ptr = '\0';
        return written.ptr;
    };
    if (format > 0 && format <= 17) {
        write(format);
    } else {
        for (int precision = 1; precision <= 17; ++precision) {
            const char* end = write(precision);
            double back = 0.0;
            if (std::from_chars(text, end, back).ptr == end && back == value) break;
        }
    }
    return DuplicateText(text);
}

extern "C" char* kivStringReplace(const char* text, const char* const* search, const char* const* replacement,
                                  int32_t count, int32_t flags) {
    RecordCall("kivStringReplace", text, count, flags);
    std::string result = text != nullptr ? text : "";
    // Each pair replaces every occurrence, scanning the text left to right and never rescanning
    // what a replacement put in.
    for (int32_t k = 0; k < count && search != nullptr && replacement != nullptr; ++k) {
        const char* from = search[k];
        const char* to = replacement[k] != nullptr ? replacement[k] : "";
        if (from == nullptr || *from == '\0') continue;
        const std::size_t fromLength = std::strlen(from);
        std::string out;
        std::size_t position = 0;
        for (std::size_t hit; (hit = result.find(from, position)) != std::string::npos; position = hit + fromLength)
            out.append(result, position, hit - position).append(to);
        out.append(result, position, std::string::npos);
        result = std::move(out);
    }
    return DuplicateText(result);
}
