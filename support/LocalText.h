// A text of the family's language module by key. The module is looked up by the language texts;
// until a block has them at hand, the built-in text stands.
#pragma once

inline const char* LocalText(const char* /*section*/, const char* /*key*/, const char* fallback) {
    return fallback;
}
