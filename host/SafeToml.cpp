#include "host/SafeToml.h"

#include <algorithm>

#include "host/DiagramError.h"
#include "host/PathGuard.h"

namespace host {
namespace {

thread_local int failedChecks = 0;

enum class Context { Code, Comment, Basic, Literal, MultiBasic, MultiLiteral };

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
    [[noreturn]] void Fail(const std::string& what) const { throw DiagramError(shown_, line_, what); }

    bool At(std::string_view token) const { return text_.substr(at_, token.size()) == token; }

    void EndOfLine() {
        if (context_ == Context::Comment || context_ == Context::Basic || context_ == Context::Literal)
            context_ = Context::Code;  // a one-line text left open is the parser's to report
        dots_ = 0;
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

    void Code(char c) {
        switch (c) {
            case '#':
                context_ = Context::Comment;
                break;
            case '"':
                if (At("\"\"\"")) {
                    context_ = Context::MultiBasic;
                    at_ += 2;
                } else {
                    context_ = Context::Basic;
                }
                break;
            case '\'':
                if (At("'''")) {
                    context_ = Context::MultiLiteral;
                    at_ += 2;
                } else {
                    context_ = Context::Literal;
                }
                break;
            case '.':
                if (++dots_ >= TomlLimits::MaxKeyParts)
                    Fail("a key of more than " + std::to_string(TomlLimits::MaxKeyParts) + " dotted parts");
                break;
            case '[':
            case '{':
                dots_ = 0;
                if (++nesting_ > TomlLimits::MaxNesting)
                    Fail("more than " + std::to_string(TomlLimits::MaxNesting) +
                         " levels of arrays and tables inside each other");
                break;
            case ']':
            case '}':
                dots_ = 0;
                if (nesting_ > 0) --nesting_;
                break;
            case '=':
            case ',':
                dots_ = 0;
                break;
            default:
                break;
        }
        ++at_;
    }

    std::string_view text_;
    const std::filesystem::path& shown_;
    std::size_t at_ = 0;
    int line_ = 1;
    Context context_ = Context::Code;
    int dots_ = 0;     // in the current key (or value, which costs nothing: a number has one at most)
    int nesting_ = 0;  // unclosed [ and { (table headers included)
    bool afterBackslash_ = false;
};

}  // namespace

void TomlCheckFailed() noexcept {
    ++failedChecks;
}

void CheckTomlText(std::string_view text, const std::filesystem::path& shown) {
    if (text.size() > TomlLimits::MaxBytes)
        throw DiagramError(shown, 0, "is larger than " + std::to_string(TomlLimits::MaxBytes >> 20) + " MiB");
    TextScan(text, shown).Run();
}

toml::table ParseToml(std::string_view text, const std::filesystem::path& shown) {
    CheckTomlText(text, shown);
    failedChecks = 0;
    toml::table root;
    try {
        root = toml::parse(text, shown.string());
    } catch (const toml::parse_error& e) {
        throw DiagramError(shown, std::max(1, static_cast<int>(e.source().begin.line)), EscapedText(e.description()));
    }
    // The parser went on past a broken check of its own; what it made of the text is not trusted.
    if (failedChecks != 0) throw DiagramError(shown, 0, "is not a TOML file that this host can read");
    return root;
}

toml::table ReadTomlFile(const std::filesystem::path& file, const std::filesystem::path& shown) {
    return ParseToml(ReadFileText(file, shown, TomlLimits::MaxBytes), shown);
}

}  // namespace host
