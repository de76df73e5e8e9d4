// The message of the DiagramError that `read` throws, or "accepted".
#pragma once

#include <string>

#include "host/DiagramError.h"

template <class ReadFn>
std::string DiagramErrorOf(const ReadFn& read) {
    try {
        read();
    } catch (const host::DiagramError& e) {
        return e.what();
    }
    return "accepted";
}
