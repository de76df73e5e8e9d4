// The script of editor answers: what the headless editors of this tool answer, in order, and the
// answer to the probe. See tool/README.md for the format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace z91tool {

struct EditorAnswer {
    int32_t result = 0;
    int32_t gotoBlock = 0;
    int32_t outputs = 8;                    // how many output texts the answer carries
    std::optional<std::string> text;        // the new model text (else the session's)
    std::optional<std::string> defaults;    // "name=value, ..." applied to the new model text
    std::optional<std::string> type;        // the appearance type, as text
    std::optional<std::string> appearance;  // the new appearance text
};

struct EditorScript {
    int32_t probe = 1;
    std::vector<EditorAnswer> answers;
};

// Nothing, with the reason in error, for a script that is not well formed.
std::optional<EditorScript> ParseEditorScript(std::string_view text, std::string* error);

}  // namespace z91tool
