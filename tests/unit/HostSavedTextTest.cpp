// The host's saved block text: what the writers store, and the word reader's words, end characters
// and positions.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "abi/HostServices.h"
#include "host/Host.h"
#include "host/SavedText.h"
#include "tests/HostFixture.h"

namespace {

using SavedTextTest = HostFixture;

struct Word;
std::vector<Word> WordsOf(const std::string& text);

struct Word {
    std::string word;
    int endChar;
    std::string rest;
    bool operator==(const Word&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Word& w) {
    return out << "{" << w.word << ", " << w.endChar << ", " << w.rest << "}";
}

// The words of text as a block reads them: from a text of its own, or from the host's text on loan
// (whose unquoted words the host lends in place), which must come back unchanged.
std::vector<Word> Words(const std::string& text) {
    std::vector<Word> own = WordsOf(text);
    std::string loaned = text;
    {
        const host::TextLoan loan(loaned);
        EXPECT_EQ(WordsOf(loaned), own) << "on loan";
        // A block may read the text again from its start, as the calculators' two readers do.
        EXPECT_EQ(WordsOf(loaned), own) << "on loan, again";
    }
    EXPECT_EQ(loaned, text) << "the text given back";
    return own;
}

std::vector<Word> WordsOf(const std::string& text) {
    std::vector<Word> words;
    const char* position = text.c_str();
    for (int guard = 0; guard < 100; ++guard) {
        int32_t endChar = -1;
        const char* word = kivGetTextWord(position, &position, &endChar, 1);
        words.push_back({word, endChar, position});
        if (endChar == 0) break;
    }
    return words;
}

TEST_F(SavedTextTest, WritersSeparateWordsAndLines) {
    host::BeginSavedText();
    kivWriteBlockDataText("first", 0);
    kivWriteBlockDataText("second", 1);
    kivWriteWordValueText("n", -5);
    kivWriteBlockDataText(nullptr, 1);
    kivWriteWordStringText("s", "two words");
    kivWriteBlockDataText("line", 0);
    EXPECT_EQ(host::EndSavedText(), "first second n -5\ns \"two words\"\nline");
    EXPECT_EQ(kivWriteBlockDataText("nowhere", 1), 0) << "outside a save nothing is written";
}

TEST_F(SavedTextTest, WordsEndCharactersAndPositions) {
    EXPECT_EQ(Words("a b\nc"), (std::vector<Word>{{"a", ' ', "b\nc"}, {"b", '\n', "c"}, {"c", 0, ""}}));
    EXPECT_EQ(Words("  a\r\n\r\n b  "), (std::vector<Word>{{"a", '\n', "\r\n b  "}, {"b", ' ', " "}, {"", 0, ""}}));
    EXPECT_EQ(Words("\n"), (std::vector<Word>{{"", 0, ""}}));
    EXPECT_EQ(Words("\"x y\"\tz"), (std::vector<Word>{{"x y", '\t', "z"}, {"z", 0, ""}}));
    EXPECT_EQ(Words("\"open"), (std::vector<Word>{{"open", 0, ""}})) << "an unclosed quote runs to the end";
    int32_t endChar = -1;
    const char* next = nullptr;
    EXPECT_STREQ(kivGetTextWord(nullptr, &next, &endChar, 0), "");
    EXPECT_EQ(endChar, 0);
}

TEST_F(SavedTextTest, AnyValueRoundTripsAsOneWord) {
    std::string everyByte;
    for (int c = 1; c < 256; ++c) everyByte.push_back(static_cast<char>(c));
    const std::string values[] = {"", " ", "\"", "\\", "a\\\"b", "\r\n", "\\x41", everyByte, std::string(4 << 20, 'q')};
    for (const std::string& value : values) {
        host::BeginSavedText();
        kivWriteWordStringText("v", value.c_str());
        kivWriteBlockDataText(value.c_str(), 1);
        kivWriteBlockDataText("after", 1);
        std::string text = host::EndSavedText();
        const std::string written = text;
        for (const bool loaned : {false, true}) {
            std::optional<host::TextLoan> loan;
            if (loaned) loan.emplace(text);
            const char* position = text.c_str();
            EXPECT_STREQ(kivGetTextWord(position, &position, nullptr, 1), "v");
            EXPECT_EQ(std::string(kivGetTextWord(position, &position, nullptr, 0)), value) << value.substr(0, 20);
            EXPECT_EQ(std::string(kivGetTextWord(position, &position, nullptr, 0)), value) << value.substr(0, 20);
            EXPECT_STREQ(kivGetTextWord(position, &position, nullptr, 1), "after");
        }
        EXPECT_EQ(text, written);
    }
}

// A word of up to MaxSavedWordBytes is handed over, on loan or not; a longer one is withheld (an
// empty word, and a message), and the reader goes on after it.
TEST_F(SavedTextTest, AWordLongerThanTheLimitIsWithheld) {
    for (const std::size_t length : {host::MaxSavedWordBytes, host::MaxSavedWordBytes + 1})
        for (const bool quoted : {false, true})
            for (const bool loaned : {false, true}) {
                SCOPED_TRACE(std::to_string(length) + (quoted ? " quoted" : "") + (loaned ? " on loan" : ""));
                host::Host::Instance().ClearRecords();
                const std::string word(length, 'w');
                std::string text = quoted ? "\"" + word + "\" next" : word + " next";
                std::optional<host::TextLoan> loan;
                if (loaned) loan.emplace(text);
                const char* position = text.c_str();
                const bool kept = length <= host::MaxSavedWordBytes;
                EXPECT_EQ(std::strlen(kivGetTextWord(position, &position, nullptr, 0)), kept ? length : 0u);
                EXPECT_EQ(host::Host::Instance().MessageBoxes().size(), kept ? 0u : 1u);
                EXPECT_STREQ(kivGetTextWord(position, &position, nullptr, 0), "next");
            }
}

}  // namespace
