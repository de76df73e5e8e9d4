// The text a block saves with itself: words separated by blanks, lines ended by a line feed. A word
// that is empty or holds a blank, a quote, a backslash or a control character is written in
// double quotes with backslash escapes, so that any bytes come back as they were written.
#pragma once

#include <string>
#include <string_view>

#include "abi/HostMeanings.h"
#include "abi/ModelRecords.h"
#include "host/ServicesSystem.h"

namespace host {

struct HostBlock;

// Appends word to text in the saved form.
void AppendSavedWord(std::string& text, std::string_view word);

// The longest word the host reads from a saved text: the longest is a copy of a block's model file,
// which may hold no more.
inline constexpr std::size_t MaxSavedWordBytes = MaxModelFileBytes;

struct SavedWord {
    std::string word;
    const char* next;       // the position after the word and the character that ended it
    int endChar;            // ' ', '\n' or 0 at the end of the text
    bool withheld = false;  // the word was longer than MaxSavedWordBytes: `word` is empty instead
};
// The next word from position: blanks, tabs, CR and line feeds before it are skipped; a quoted
// word is decoded (an unclosed quote runs to the end of the text).
SavedWord ReadSavedWord(const char* position);

// The next word from position as kivGetTextWord lends it: inside a text on loan (TextLoan), an
// unquoted word is not copied but ended in place, its separator overwritten until the next call
// (or the loan's end) puts it back, so that a model copy of megabytes is held by the host once;
// any other word is decoded into a buffer of the host's. The pointer holds until the next call.
const char* LendSavedWord(const char* position, const char** next, int32_t* endChar, bool* withheld);

// Lends the host's own text to a block for as long as it lives (a load event), and gives it back
// as it was. A loan inside another keeps the outer one's lent word as it is.
class TextLoan {
public:
    explicit TextLoan(std::string& text);
    ~TextLoan();
    TextLoan(const TextLoan&) = delete;
    TextLoan& operator=(const TextLoan&) = delete;

private:
    char* outerBegin_;
    char* outerEnd_;
    char* outerEnded_;
    char outerSeparator_;
};

// What the writing services collect: started by the host before it asks a block to save.
void BeginSavedText();
std::string EndSavedText();
// Where the writing services append; null outside a save.
std::string* CurrentSavedText();

// Sends the save event to the block, with the host state of a user's save (system values 2 = 10,
// 14 = 4), and returns what the block wrote.
std::string SaveBlockText(HostBlock& block);
// Sends the text to the block with the load event, with system value 2 = state (14 = 4).
void LoadBlockText(HostBlock& block, const std::string& text, int32_t state = SYSTEM_STATE_LOADING_BLOCK);
// The same without a copy: the block reads the caller's own bytes, which the caller gives up (a
// large text is then held once, not twice).
void LoadBlockTextInPlace(HostBlock& block, std::string& text, int32_t state);

}  // namespace host
