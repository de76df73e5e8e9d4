// The model texts the calculators are built with, and what follows from them: the title and the
// program text of the main function, and the order of the argument record the compiled function
// reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/evaluator7/DefaultModelText.h"
#include "plugins/evaluator7/UserFunction.h"
#include "plugins/tabulator10/DefaultModelText.h"
#include "plugins/tabulator10/UserFunction.h"
#include "plugins/tabulator3/DefaultModelText.h"
#include "plugins/tabulator3/UserFunction.h"
#include "plugins/tabulator6/DefaultModelText.h"
#include "plugins/tabulator6/UserFunction.h"
#include "plugins/tabulator9/DefaultModelText.h"
#include "plugins/tabulator9/UserFunction.h"

namespace {

// Splits at line feeds only, so a carriage return would stay at the end of its line. A last line
// without a line feed still counts, while a final line feed adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The record order the model builder derives: the swept argument (table calculators only), then
// the "S" variables, then the "V" variables, each in order-list order.
std::vector<std::string> ArgumentOrder(const std::string& text, bool swept) {
    std::vector<std::string> settings;
    std::vector<std::string> variables;
    std::vector<std::string> order;
    bool inOrder = false;
    for (const std::string& line : Lines(text)) {
        // Once the marker has been seen, each further line is taken whole as a name, even if it
        // looks like a declaration. The marker itself is not added.
        if (inOrder) {
            order.push_back(line);
        } else if (line == "#ORDER#") {
            inOrder = true;
        } else if (line.rfind("S ", 0) == 0 || line.rfind("V ", 0) == 0) {
            // The name runs from the third character to the next blank: in "V xmax V 1" that blank
            // is at index 6, so 6 - 2 = 4 characters give "xmax". Without a second blank the
            // length becomes huge, and substr stops at the end of the line.
            const std::string name = line.substr(2, line.find(' ', 2) - 2);
            (line[0] == 'S' ? settings : variables).push_back(name);
        }
    }
    std::vector<std::string> record;
    // The swept argument is the first name of the order list. On an empty list at() throws, which
    // fails the test instead of reading outside the vector.
    if (swept) record.push_back(order.at(0));
    for (const auto* group : {&settings, &variables}) {
        for (const std::string& name : order) {
            // Walking the order list and not the group gives the list's order within each group. A
            // name that is declared but not listed drops out.
            if (std::find(group->begin(), group->end(), name) == group->end()) continue;
            // Skips names already in the record. This also keeps the swept argument, which was
            // placed first, from appearing again when its own group is walked.
            if (std::find(record.begin(), record.end(), name) == record.end()) record.push_back(name);
        }
    }
    return record;
}

template <class Names>
std::vector<std::string> ToStrings(const Names& names) {
    // Uses std::begin and std::end so that plain arrays of C strings work as well as containers.
    // An array has to arrive by reference, since a pointer would have lost its length.
    return std::vector<std::string>(std::begin(names), std::end(names));
}

struct Deliverable {
    const char* name;
    const char* text;
    std::vector<std::string> argumentNames;
    bool swept;
    // Counted without the terminating null, because it is compared with the size of a std::string.
    std::size_t bytes;
    std::size_t lines;
};

std::vector<Deliverable> Deliverables() {
    return {
        {"tabulator10", tabulator10::DefaultModelText, ToStrings(tabulator10::ArgumentNames), true, 1344, 87},
        {"tabulator6", tabulator6::DefaultModelText, ToStrings(tabulator6::ArgumentNames), true, 1344, 87},
        {"tabulator9", tabulator9::DefaultModelText, ToStrings(tabulator9::ArgumentNames), true, 133, 20},
        {"tabulator3", tabulator3::DefaultModelText, ToStrings(tabulator3::ArgumentNames), true, 483, 32},
        {"evaluator7", evaluator7::DefaultModelText, ToStrings(evaluator7::ArgumentNames), false, 1344, 87},
    };
}

TEST(DefaultModelTextTest, LengthLinesAndLineEnds) {
    for (const Deliverable& d : Deliverables()) {
        const std::string text = d.text;
        EXPECT_EQ(text.size(), d.bytes) << d.name;
        EXPECT_EQ(Lines(text).size(), d.lines) << d.name;
        EXPECT_EQ(text.find('\r'), std::string::npos) << d.name;
        // With no line feed at the end, the number of lines is one more than the number of line
        // feeds: 87 lines hold 86.
        EXPECT_NE(text.back(), '\n') << d.name;
    }
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test
    // that does not search the rest of the text.
    EXPECT_EQ(std::string(tabulator9::DefaultModelText).rfind("V a V \nV b V \nV c V \nV k V \nV x V 0\n", 0), 0u)
        << "declarations without a default value keep their trailing blank";
    EXPECT_NE(std::string(tabulator10::DefaultModelText).find("\nV k V \nV xmax V 1\n"), std::string::npos);
}

TEST(DefaultModelTextTest, TheArgumentRecordFollowsTheTextsDeclarationsAndOrderList) {
    for (const Deliverable& d : Deliverables()) {
        // Compares the names the function was built with against the order derived from the text,
        // so a change to only one of them fails here.
        EXPECT_EQ(d.argumentNames, ArgumentOrder(d.text, d.swept)) << d.name;
    }
    // The records as the deliverables' functions were first written against them, slot by slot.
    const struct {
        // These lists are written out by hand because the loop above compares two things that
        // could change together. If a text and its argument names were reordered alike, that loop
        // would still pass and this one would not.
        const char* name;
        std::vector<std::string> record;
        std::vector<std::string> expected;
    } pinned[] = {
        {"tabulator10",
         ToStrings(tabulator10::ArgumentNames),
         {"y", "z91_1E100000_min", "z91_1E100000_max", "z91_1E100000_step", "a", "b", "xmax", "c", "k"}},
        {"tabulator6",
         ToStrings(tabulator6::ArgumentNames),
         {"y", "z91_7A0F0000_min", "z91_7A0F0000_max", "z91_7A0F0000_step", "a", "b", "xmax", "c", "k"}},
        {"evaluator7",
         ToStrings(evaluator7::ArgumentNames),
         {"z91_1E100000_min", "z91_1E100000_max", "z91_1E100000_step", "y", "a", "b", "xmax", "c", "k"}},
        {"tabulator9", ToStrings(tabulator9::ArgumentNames), {"x", "y", "a", "b", "c", "k"}},
        {"tabulator3", ToStrings(tabulator3::ArgumentNames), {"x", "xmax"}},
    };
    for (const auto& p : pinned) EXPECT_EQ(p.record, p.expected) << p.name;
}

TEST(DefaultModelTextTest, TitleAndProgramTextFollowFromTheText) {
    // The expected code starts with the title as a comment line. Its lines end in a carriage
    // return and a line feed, unlike the model text, and the last line has no line end. The
    // Cyrillic letters are byte escapes, so the comparison does not depend on the encoding of this
    // source.
    const std::string integralCode =
        "// \xC8\xED\xF2\xE5\xE3\xF0\xE0\xEB \xEF\xEE x\r\n"
        "#define Z91_INTEGRAL_CALL(z91_arg) (_f_src1((z91_arg),y,a,b,c,k,xmax))\r\n"
        "#define Z91_M_MIN z91_1E100000_min\r\n"
        "#define Z91_M_MAX z91_1E100000_max\r\n"
        "#define Z91_M_STEP z91_1E100000_step\r\n"
        "#include <KivZ91Rho/Z91RhoBits>\r\n"
        "#undef Z91_M_MIN\r\n"
        "#undef Z91_M_MAX\r\n"
        "#undef Z91_M_STEP\r\n"
        "#undef Z91_INTEGRAL_CALL\r\n"
        "return z91_result;";
    std::string renamedCode = integralCode;
    // Ends because the replacement does not contain the searched text. Both are eight characters
    // long, so nothing else in the code shifts.
    for (std::size_t at; (at = renamedCode.find("1E100000")) != std::string::npos;) {
        renamedCode.replace(at, 8, "7A0F0000");
    }
    const char* integralTitle = "\xC8\xED\xF2\xE5\xE3\xF0\xE0\xEB \xEF\xEE x";  // Интеграл по x
    const struct {
        const char* name;
        const char* title;
        const char* code;
        std::string expectedTitle;
        std::string expectedCode;
    } cases[] = {
        {"tabulator10", tabulator10::BuiltInFunctionTitle, tabulator10::BuiltInFunctionText, integralTitle,
         integralCode},
        {"evaluator7", evaluator7::BuiltInFunctionTitle, evaluator7::BuiltInFunctionText, integralTitle, integralCode},
        {"tabulator6", tabulator6::BuiltInFunctionTitle, tabulator6::BuiltInFunctionText, integralTitle, renamedCode},
        {"tabulator9", tabulator9::BuiltInFunctionTitle, tabulator9::BuiltInFunctionText,
         "\xD1\xE8\xED\xF3\xF1 x",  // Синус x
         "if (y>x) return -a*(y-x)+k*x;\r\nreturn -b*(x-y)+k*x;"},
        {"tabulator3", tabulator3::BuiltInFunctionTitle, tabulator3::BuiltInFunctionText, "f",
         "// f\r\n"
         "#define Z91_DERIVATIVE_CALL(z91_dx) (_f_src(x+(z91_dx),xmax))\r\n"
         "#define Z91_M_STEP (0.1)\r\n"
         "#define Z91_M_DELTA (1e-05)\r\n"
         "#define Z91_M_ITERATIONS 15\r\n"
         "#define Z91_M_MAXITER 100\r\n"
         "#include <KivZ91Rho/Z91RhoBits>\r\n"
         "#undef Z91_M_STEP\r\n"
         "#undef Z91_M_MAXITER\r\n"
         "#undef Z91_M_DELTA\r\n"
         "#undef Z91_M_ITERATIONS\r\n"
         "#undef Z91_DERIVATIVE_CALL\r\n"
         "return z91_result;"},
    };
    for (const auto& c : cases) {
        // One side is a std::string, so this compares the characters and not the two pointers.
        EXPECT_EQ(c.title, c.expectedTitle) << c.name;
        EXPECT_EQ(c.code, c.expectedCode) << c.name;
    }
}

TEST(DefaultModelTextTest, IntegralTextsDifferOnlyInTheSettingNames) {
    EXPECT_STREQ(tabulator10::DefaultModelText, evaluator7::DefaultModelText);
    std::string renamed = tabulator10::DefaultModelText;
    int replaced = 0;
    // The counter goes up in the loop header after each replacement, so it ends as the number of
    // replacements made. Old and new names both have 12 characters, which is why the texts agree
    // in bytes as well as lines.
    for (std::size_t at; (at = renamed.find("z91_1E100000")) != std::string::npos; ++replaced) {
        renamed.replace(at, 12, "z91_7A0F0000");
    }
    EXPECT_EQ(replaced, 9);
    EXPECT_EQ(renamed, tabulator6::DefaultModelText);
    const std::vector<std::string> lines = Lines(tabulator6::DefaultModelText);
    // The numbers are counted from 1, hence the n - 1 below. The nine lines match the nine
    // replacements, so a setting name that moved to another line is noticed even if the total
    // stays the same.
    for (std::size_t n : {1, 2, 3, 16, 17, 18, 85, 86, 87}) {
        EXPECT_NE(lines[n - 1].find("z91_7A0F0000"), std::string::npos) << "line " << n;
    }
}

}  // namespace
