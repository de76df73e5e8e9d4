// The message of the FileError that `read` throws, or "accepted".
#pragma once

#include <string>

#include "host/FileError.h"

template <class ReadFn>
std::string FileErrorOf(const ReadFn& read) {
    try {
        read();
    } catch (const host::FileError& e) {
        return e.what();
    }
    return "accepted";
}
