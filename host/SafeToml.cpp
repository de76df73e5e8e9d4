#include "host/SafeToml.h"

#include <algorithm>
#include <vector>

#include "host/FileError.h"
#include "host/PathGuard.h"
#include "host/ShownText.h"

namespace host {
namespace {

thread_local int failedChecks = 0;

enum class Context { Code, Comment, Basic, Literal, MultiBasic, MultiLiteral };
enum class Open { Header, Array, Table };

class TextScan {
public:
    TextScan(std::string_view text, const std::filesystem::path& shown) : text_(text), shown_(shown) {}

    void Run() {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
        while (at_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '\n' || c == '\r') {
                if (c == '\r' && (at_ + 1 == text_.size() || text_[at_ + 1] != '\n'))
                    Fail("a CR that does not end a line (lines end in LF or CR LF)");
                at_ += c == '\r' ? 2 : 1;
                ++line_;
                EndOfLine();
            } else if (c < 0x20 && c != '\t') {
                Fail("the control character " + EscapedText(text_.substr(at_, 1)) + " may not appear in a TOML file");
            } else if (c >= 0x7F) {
                NonAscii();
            } else {
                Ascii(static_cast<char>(c));
            }
        }
    }

private:
    [[noreturn]] void Fail(const std::string& what) const { throw FileError(shown_, line_, what); }

    bool At(std::string_view token) const { return text_.substr(at_, token.size()) == token; }

    void EndOfLine() {
        if (context_ == Context::Comment || context_ == Context::Basic || context_ == Context::Literal)
            context_ = Context::Code;  // a one-line text left open is the parser's to report
        if (context_ != Context::Code) return;
        while (!open_.empty() && open_.back() == Open::Header) open_.pop_back();
        dots_ = 0;
        lineStart_ = true;
        textMayStart_ = true;
        inBareValue_ = false;
        inKey_ = open_.empty() || open_.back() == Open::Table;
    }

    void NonAscii() {
        if (text_[at_] == '\x7F') Fail("the control character \\x7F may not appear in a TOML file");
        const std::size_t length = Utf8Length(text_.substr(at_));
        if (length == 0)
            Fail("bytes that are not UTF-8: " +
                 EscapedText(text_.substr(at_, std::min<std::size_t>(4, text_.size() - at_))));
        if (context_ == Context::Code)
            Fail(ShownText(text_.substr(at_, length)) +
                 ": only ASCII may appear outside quoted texts and comments (quote a key that needs more)");
        // After a backslash the parser tests the next characters for white space.
        if (afterBackslash_)
            Fail(ShownText(text_.substr(at_, length)) +
                 " may not follow a backslash in a multi-line text, nor begin a line that a backslash continues");
        at_ += length;
    }

    void Ascii(char c) {
        switch (context_) {
            case Context::Code:
                Code(c);
                return;
            case Context::Comment:
                break;
            case Context::Basic:
                if (c == '\\' && at_ + 1 < text_.size() && (text_[at_ + 1] == '"' || text_[at_ + 1] == '\\')) ++at_;
                if (c == '"') context_ = Context::Code;
                break;
            case Context::Literal:
                if (c == '\'') context_ = Context::Code;
                break;
            case Context::MultiBasic:
                if (c == '\\') {
                    afterBackslash_ = true;
                    if (at_ + 1 < text_.size() && (text_[at_ + 1] == '"' || text_[at_ + 1] == '\\')) {
                        at_ += 2;
                        afterBackslash_ = false;
                        return;
                    }
                    break;
                }
                if (c != ' ' && c != '\t') afterBackslash_ = false;
                if (At("\"\"\"")) CloseMultiLine('"');
                break;
            case Context::MultiLiteral:
                if (At("'''")) CloseMultiLine('\'');
                break;
        }
        ++at_;
    }

    // The closing delimiter may follow one or two quotes of the text itself.
    void CloseMultiLine(char quote) {
        at_ += 2;
        for (int extra = 0; extra < 2 && at_ + 1 < text_.size() && text_[at_ + 1] == quote; ++extra) ++at_;
        context_ = Context::Code;
    }

    // A quote opens a text only where a key part or a value begins; elsewhere (79'x, 1."x", "a"'b',
    // x = 1=") it is part of a bare value or a mistake, and the parser reads on character by
    // character.
    void Code(char c) {
        // A bare value (a number, a date, true) runs to white space, a comma, a closing bracket or
        // a comment; the parser takes everything before that as part of it.
        const bool terminator = c == ' ' || c == '\t' || c == ',' || c == ']' || c == '}' || c == '#';
        if (inBareValue_ && !terminator) {
            ++at_;
            return;
        }
        inBareValue_ = false;
        if (!inKey_ && !terminator && c != '"' && c != '\'' && c != '[' && c != '{') {
            inBareValue_ = true;
            textMayStart_ = false;
            ++at_;
            return;
        }
        const bool lineStart = lineStart_;
        if (c != ' ' && c != '\t') lineStart_ = false;
        const bool textMayStart = textMayStart_;
        if (c != ' ' && c != '\t') textMayStart_ = false;
        switch (c) {
            case ' ':
            case '\t':
                break;
            case '#':
                context_ = Context::Comment;
                break;
            case '"':
            case '\'':
                if (textMayStart) OpenText(c);
                break;
            case '.':
                if (++dots_ >= TomlLimits::MaxKeyParts)
                    Fail("a key of more than " + std::to_string(TomlLimits::MaxKeyParts) + " dotted parts");
                textMayStart_ = true;
                break;
            case '=':
                dots_ = 0;
                inKey_ = false;
                textMayStart_ = true;
                break;
            case ',':
                dots_ = 0;
                inKey_ = !open_.empty() && open_.back() == Open::Table;
                textMayStart_ = true;
                break;
            case '[': {
                // [table] and [[array of tables]] begin a line; any other [ opens an array value.
                const bool header = (lineStart && open_.empty()) ||
                                    (open_.size() == 1 && open_.back() == Open::Header && text_[at_ - 1] == '[');
                Push(header ? Open::Header : Open::Array);
                inKey_ = header;
                break;
            }
            case '{':
                Push(Open::Table);
                inKey_ = true;
                break;
            case ']':
            case '}':
                dots_ = 0;
                if (!open_.empty()) open_.pop_back();
                inKey_ = false;  // a value or a header has ended
                break;
            default:
                break;
        }
        ++at_;
    }

    void OpenText(char quote) {
        const bool multiLine = At(quote == '"' ? "\"\"\"" : "'''");
        if (quote == '"')
            context_ = multiLine ? Context::MultiBasic : Context::Basic;
        else
            context_ = multiLine ? Context::MultiLiteral : Context::Literal;
        if (multiLine) at_ += 2;
    }

    void Push(Open kind) {
        dots_ = 0;
        textMayStart_ = true;
        open_.push_back(kind);
        if (static_cast<int>(open_.size()) > TomlLimits::MaxNesting)
            Fail("more than " + std::to_string(TomlLimits::MaxNesting) +
                 " levels of arrays and tables inside each other");
    }

    std::string_view text_;
    const std::filesystem::path& shown_;
    std::size_t at_ = 0;
    int line_ = 1;
    Context context_ = Context::Code;
    std::vector<Open> open_;  // unclosed [ and {, table headers included
    int dots_ = 0;            // in the current key
    bool inKey_ = true;       // where a key is read, not a value
    bool lineStart_ = true;   // nothing but white space on the line so far
    bool textMayStart_ = true;
    bool inBareValue_ = false;
    bool afterBackslash_ = false;
};

}  // namespace

void TomlCheckFailed() noexcept {
    ++failedChecks;
}

void CheckTomlText(std::string_view text, const std::filesystem::path& shown) {
    if (text.size() > TomlLimits::MaxBytes)
        throw FileError(shown, 0, "is larger than " + std::to_string(TomlLimits::MaxBytes >> 20) + " MiB");
    TextScan(text, shown).Run();
}

toml::table ParseToml(std::string_view text, const std::filesystem::path& shown) {
    CheckTomlText(text, shown);
    failedChecks = 0;
    toml::table root;
    try {
        root = toml::parse(text, shown.string());
    } catch (const toml::parse_error& e) {
        throw FileError(shown, std::max(1, static_cast<int>(e.source().begin.line)), EscapedText(e.description()));
    }
    // The parser went on past a broken check of its own; what it made of the text is not trusted.
    if (failedChecks != 0) throw FileError(shown, 0, "is not a TOML file that this host can read");
    return root;
}

toml::table ReadTomlFile(const std::filesystem::path& file, const std::filesystem::path& shown) {
    return ParseToml(ReadFileText(file, shown, TomlLimits::MaxBytes), shown);
}

}  // namespace host
