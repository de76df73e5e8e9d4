// The stand-in auxiliary tool: headless editors that answer from a script, the model description,
// and the writer of a block's model file. It reaches the host only through the services the
// framework binds by name, like any plug-in.
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "abi/HostMeanings.h"
#include "abi/ToolRequest.h"
#include "framework/ServiceTable.h"
#include "support/files/Z91File.h"
#include "support/files/Z91ModelFile.h"
#include "tool/EditorScript.h"
#include "tool/ModelDescription.h"
#include "tool/ModelFileFormat.h"

#define Z91TOOL_EXPORT extern "C" __attribute__((visibility("default")))

namespace z91tool {

namespace {

constexpr const char* UnusableTemplate = "the template has no single placeholder line, or another marker line";

// Why a model file of that many bytes is not written, or "" when it may be; the user is told, as
// nothing else would show why the model stays as it was.
std::string RefusalOfSize(std::size_t bytes) {
    if (bytes <= MaxModelFileBytes) return {};
    std::string why = "the model file would hold " + std::to_string(bytes) + " bytes, more than " +
                      std::to_string(MaxModelFileBytes >> 20) + " MiB";
    KIV(kivMessageBox)((why + "; it stays as it was").c_str(), "Z91", MESSAGE_BOX_ERROR);
    return why;
}

struct Session {
    std::string templateText;
    std::string modelText;
};

struct ToolState {
    EditorScript script;
    std::size_t nextAnswer = 0;
    std::map<std::string, Session> sessions;  // by the block's full name
    std::string log;
};

ToolState& State() {
    static ToolState state;
    return state;
}

// A text as the log shows it; one longer than any the tests look at (a whole model file of
// megabytes) is cut short, with its length.
std::string Shown(const char* text) {
    if (text == nullptr) return "null";
    constexpr std::size_t Most = std::size_t{1} << 16;
    std::string out = "\"";
    const char* p = text;
    for (; *p != '\0' && static_cast<std::size_t>(p - text) < Most; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\\' || byte == '"') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20 || byte >= 0x7F) {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        } else {
            out += static_cast<char>(byte);
        }
    }
    if (*p != '\0') return out + "\"... (" + std::to_string(std::strlen(text)) + " bytes)";
    return out + "\"";
}

class Request {
public:
    explicit Request(ToolRequest* request) : request_(request) {}

    const char* Input(int32_t index) const {
        if (index >= request_->inputCount || request_->inputs == nullptr) return nullptr;
        return request_->inputs[index];
    }
    std::string InputText(int32_t index) const {
        const char* text = Input(index);
        return text != nullptr ? text : "";
    }
    // The texts in host memory, which the host owns from here on; none when memory runs out.
    void Answer(int32_t result, const std::vector<std::optional<std::string>>& outputs) {
        request_->result = result;
        if (outputs.empty()) return;
        const auto count = static_cast<int32_t>(outputs.size());
        auto** array = static_cast<char**>(KIV(kivAllocate)(count * static_cast<int32_t>(sizeof(char*))));
        if (array == nullptr) return;
        for (int32_t i = 0; i < count; ++i) {
            array[i] = nullptr;
            if (!outputs[i]) continue;
            array[i] = static_cast<char*>(KIV(kivAllocate)(static_cast<int32_t>(outputs[i]->size() + 1)));
            if (array[i] == nullptr) {
                for (int32_t j = 0; j < i; ++j) KIV(kivFree)(array[j]);
                KIV(kivFree)(array);
                return;
            }
            std::memcpy(array[i], outputs[i]->c_str(), outputs[i]->size() + 1);
        }
        request_->outputs = array;
        request_->outputCount = count;
    }
    ToolRequest& Raw() { return *request_; }

private:
    ToolRequest* request_;
};

// "Block=<name>" from a block description text.
std::string BlockNameOf(const std::string& blockInfo) {
    std::size_t start = 0;
    while (start < blockInfo.size()) {
        std::size_t end = blockInfo.find('\n', start);
        if (end == std::string::npos) end = blockInfo.size();
        const std::string_view line(blockInfo.data() + start, end - start);
        if (line.substr(0, 6) == "Block=") return std::string(line.substr(6));
        start = end + 1;
    }
    return {};
}

// The model text a model file holds, or the text itself when it holds no marker at all (a bare
// model text). Nothing for a file whose markers do not pair up.
std::optional<std::string> ModelTextOf(const std::string& content) {
    const auto texts = Extract(content);
    if (!texts) return std::nullopt;
    if (!texts->empty()) return texts->front();
    if (content.find(MarkerPrefix) != std::string::npos) return std::nullopt;
    return content;
}

std::optional<EditorAnswer> NextAnswer() {
    ToolState& state = State();
    if (state.nextAnswer >= state.script.answers.size()) return std::nullopt;
    return state.script.answers[state.nextAnswer++];
}

// Commands 0 and 7: the editor's answer, applied to the block's session.
std::string Edit(Request& request, bool resume) {
    ToolState& state = State();
    const std::string blockInfo = request.InputText(resume ? 0 : 4);
    const std::string key = BlockNameOf(blockInfo);
    if (!resume) {
        const auto modelText = ModelTextOf(request.InputText(1));
        if (!modelText) return "the model file is not well formed";
        state.sessions[key] = Session{request.InputText(0), *modelText};
    } else if (state.sessions.count(key) == 0) {
        return "no session to resume";
    }
    Session& session = state.sessions[key];
    const auto answer = NextAnswer();
    if (!answer) return "no editor answer left";
    request.Raw().extraBlock = answer->gotoBlock;

    std::string text = answer->text.value_or(session.modelText);
    if (answer->defaults) text = WithDefaults(text, *answer->defaults);
    int32_t result = answer->result;
    std::string why;
    std::optional<std::string> rendered;
    if (result > 0) {
        why = RefusalOf(text);
        if (why.empty()) rendered = Render(session.templateText, {text});
        if (why.empty() && !rendered) why = UnusableTemplate;
        if (why.empty()) why = RefusalOfSize(rendered->size());
        if (!why.empty()) result = 0;
    }
    // Only an accepted edit has outputs: the callers take them for any non-zero result.
    if (result <= 0) {
        request.Answer(result, {});
        return why;
    }
    session.modelText = text;
    const ModelDescription description = Describe(text);
    std::optional<std::string> appearance = answer->appearance;
    if (!appearance && request.Raw().inputCount >= 6) appearance = request.InputText(5);
    const std::vector<std::optional<std::string>> all = {rendered.value_or(""),
                                                         description.functionText,
                                                         description.inputList,
                                                         description.argumentList,
                                                         description.functionName,
                                                         std::string(),
                                                         answer->type,
                                                         appearance.value_or("")};
    request.Answer(result, {all.begin(), all.begin() + answer->outputs});
    return why;
}

std::string DescribeRequest(Request& request) {
    const auto modelText = ModelTextOf(request.InputText(1));
    if (!modelText) return "the model file is not well formed";
    const ModelDescription d = Describe(*modelText);
    request.Answer(1, {d.functionText, d.inputList, d.argumentList, d.functionName});
    return {};
}

std::string EditBlockText(Request& request) {
    const auto answer = NextAnswer();
    if (!answer) return "no editor answer left";
    std::vector<std::optional<std::string>> outputs;
    if (answer->outputs > 0) outputs.push_back(answer->appearance.value_or(request.InputText(2)));
    request.Answer(answer->result, outputs);
    return {};
}

// The whole of a file that exists, or the reason why it cannot be taken whole: a NUL byte would
// end the text there, and a rewrite from that part would drop every function after it.
std::string ReadWhole(const std::string& path, const char* what, std::string& text) {
    Z91_File file;
    uint32_t size = 0;
    char* content = file.ReadWhole(path.c_str(), &size, 1);
    if (content == nullptr) return std::string(what) + " cannot be read";
    text.assign(content, size);
    KIV(kivFree)(content);
    if (text.find('\0') != std::string::npos) return std::string(what) + " holds a NUL byte";
    return {};
}

bool HasModelExtension(const std::string& path) {
    return path.size() > 4 &&
           (path.compare(path.size() - 4, 4, ".mdl") == 0 || path.compare(path.size() - 4, 4, ".MDL") == 0);
}

// Commands 3, 6 and 9: the model file written anew from the template, in one piece.
std::string Rewrite(Request& request) {
    ToolRequest& raw = request.Raw();
    const std::string modelPath = request.InputText(1);
    if (!HasModelExtension(modelPath)) return "the model file is no .mdl file";
    std::string templateText;
    if (std::string why = ReadWhole(request.InputText(0), "the template", templateText); !why.empty()) return why;
    if (templateText.empty()) return "the template cannot be read";
    std::vector<std::string> texts;
    if (Z91_FileExists(modelPath.c_str()) != 0) {
        // A file that is there but cannot be taken whole holds functions that the rewrite would drop.
        std::string content;
        if (std::string why = ReadWhole(modelPath, "the model file", content); !why.empty()) return why;
        auto existing = Extract(content);
        if (!existing) return "the model file is not well formed";
        texts = std::move(*existing);
    }
    if (raw.command == ToolCmdSetFunction) {
        const char* text = request.Input(2);
        if (text == nullptr) return "no function text";
        if (raw.paramA < 0 || static_cast<std::size_t>(raw.paramA) > texts.size()) return "no such function";
        if (static_cast<std::size_t>(raw.paramA) == texts.size()) texts.emplace_back();
        texts[raw.paramA] = text;
    } else if (raw.command == ToolCmdSetFunctions) {
        const int32_t m = raw.inputCount - 2;
        if (m > 0 && texts.size() < static_cast<std::size_t>(m)) texts.resize(m);
        for (int32_t i = 0; i < m; ++i) {
            if (request.Input(i + 2) != nullptr) texts[i] = request.Input(i + 2);
        }
    }
    for (const std::string& text : texts) {
        std::string why = RefusalOf(text);
        if (!why.empty()) return why;
    }
    const auto rendered = Render(templateText, texts);
    if (!rendered) return UnusableTemplate;
    if (std::string why = RefusalOfSize(rendered->size()); !why.empty()) return why;
    if (Z91_ReplaceFile(modelPath.c_str(), rendered->data(), static_cast<uint32_t>(rendered->size()), 1) == 0)
        return "the model file cannot be written";
    raw.result = 1;
    return {};
}

void Process(ToolRequest* raw) {
    Request request(raw);
    std::string entry = "command " + std::to_string(raw->command) + " paramA " + std::to_string(raw->paramA) +
                        " paramB " + std::to_string(raw->paramB) + " block " + std::to_string(raw->extraBlock) +
                        " inputs";
    for (int32_t i = 0; i < raw->inputCount; ++i) entry += " " + Shown(request.Input(i));
    std::string why;
    switch (raw->command) {
        case ToolCmdEditModel:
            why = Edit(request, false);
            break;
        case ToolCmdEditModelNoTemplate:
            why = Edit(request, true);
            break;
        case ToolCmdDescribeModel:
            why = DescribeRequest(request);
            break;
        case ToolCmdSetFunction:
        case ToolCmdSetFunctions:
        case ToolCmdRewriteModel:
            why = Rewrite(request);
            break;
        case ToolCmdProbe:
            raw->result = State().script.probe;
            break;
        case ToolCmdEditBlockText:
            why = EditBlockText(request);
            break;
        case ToolCmdQueryTexts:
        case ToolCmdNotify:
            break;
        default:
            why = "unknown command";
            break;
    }
    entry += " result " + std::to_string(raw->result) + " outputs " + std::to_string(raw->outputCount);
    if (!why.empty()) entry += " refused: " + why;
    State().log += entry + "\n";
}

}  // namespace

}  // namespace z91tool

// The one function the host runs for a plug-in's request.
Z91TOOL_EXPORT int32_t ProcessVarAndFunc(ToolRequest* request) {
    if (request == nullptr || request->size < static_cast<int32_t>(sizeof(ToolRequest))) return 0;
    try {
        z91tool::Process(request);
    } catch (...) {
        // Nothing may unwind into the host; what was answered so far stands.
    }
    return request->result;
}

// A new script of editor answers; every session and the log start afresh. 0, with the defaults in
// force, for a script that is not well formed.
Z91TOOL_EXPORT int32_t Z91ToolConfigure(const char* script) {
    try {
        z91tool::ToolState& state = z91tool::State();
        state = z91tool::ToolState{};
        std::string error;
        auto parsed = z91tool::ParseEditorScript(script != nullptr ? script : "", &error);
        if (!parsed) {
            state.log = "script refused: " + error + "\n";
            return 0;
        }
        state.script = std::move(*parsed);
        return 1;
    } catch (...) {
        return 0;
    }
}

// Every request so far, one line each; valid until the next request or configuration.
Z91TOOL_EXPORT const char* Z91ToolLog() {
    return z91tool::State().log.c_str();
}
