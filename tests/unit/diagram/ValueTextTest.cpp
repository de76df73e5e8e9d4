// How a run writes values to CSV and reads them back from input series.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "blockhost/ValueText.h"
#include "framework/BlockVariables.h"

namespace {

// Each value goes through FormatDouble, is compared with the expected text, and is read back by
// ParseScalar as type 'D'. The text must hold just enough digits to restore the same bits: 1/3
// needs sixteen of them, 0.1 only one.
TEST(ValueTextTest, DoublesAreWrittenShortestAndReadBackExactly) {
    struct Case {
        double value;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The table covers both zeros, the smallest and largest magnitudes, the infinities and NaN. A
    // NaN is written without its sign, so both of them expect "nan".
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {100.0, "100"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {-2.5e-7, "-2.5e-07"},
        {1e300, "1e+300"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::nan(""), "nan"},
        {-std::nan(""), "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(blockhost::FormatDouble(c.value), c.text);
        std::string why;
        const auto read = blockhost::ParseScalar('D', c.text, why);
        // The result is dereferenced next, so a failed read has to end the test here; the
        // remaining cases are then not run.
        ASSERT_TRUE(read) << why;
        const double back = LoadValue<double>(read->bytes);
        // A NaN is unequal to itself, and its text keeps neither sign nor payload, so only its
        // being a NaN can be checked. Other values are compared as bits because 0.0 == -0.0 would
        // hide a lost sign.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(back));
        } else {
            EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(c.value));  // the sign of a zero too
        }
    }
}

TEST(ValueTextTest, IntegerTypesKeepToTheirRange) {
    struct Case {
        char type;
        const char* text;
        bool ok;
        // Size in bytes of the value read; it is not looked at in the refused cases, which carry
        // 0.
        int width;
    };
    // The cases sit on the edges of each range: 'H' takes -32768 and 32767 but neither -32769 nor
    // 32768. An integer type refuses "1.0" and "1e3" although both are whole numbers. Accepted
    // integers are given just as they are written back, without a plus sign or leading zeros,
    // because the round trip compares the texts.
    const Case cases[] = {
        {'S', "0", true, 1},           {'S', "255", true, 1},    {'S', "256", false, 0},
        {'S', "-1", false, 0},         {'L', "1", true, 1},      {'C', "200", true, 1},
        {'H', "-32768", true, 2},      {'H', "32768", false, 0}, {'I', "-2147483648", true, 4},
        {'I', "2147483648", false, 0}, {'I', "1.0", false, 0},   {'I', "1e3", false, 0},
        {'I', "", false, 0},           {'I', "12x", false, 0},   {'I', "99999999999999999999", false, 0},
        {'D', "7", true, 8},           {'D', "-inf", true, 8},   {'D', "1,5", false, 0},
        {'D', "", false, 0},           {'H', "32767", true, 2},  {'H', "-32769", false, 0},
        {'I', "2147483647", true, 4},  {'L', "255", true, 1},    {'I', "-2147483649", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.type) + " " + c.text);
        std::string why;
        const auto read = blockhost::ParseScalar(c.type, c.text, why);
        EXPECT_EQ(read.has_value(), c.ok) << why;
        // A refusal must come with a reason, and there are no bytes to check after it.
        if (!read) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(read->width, c.width);
        // What was read is written back the same way.
        EXPECT_EQ(blockhost::FormatScalar(c.type, read->bytes),
                  c.type == 'D' ? blockhost::FormatDouble(std::strtod(c.text, nullptr)) : c.text);
    }
}

// Joins the pieces that WriteMatrix hands to its callback. The slot holds the address of the
// matrix block, not the elements themselves.
std::string MatrixText(const void* slot, char elementType) {
    std::string text;
    blockhost::WriteMatrix(slot, elementType, [&text](std::string_view piece) { text += piece; });
    return text;
}

TEST(ValueTextTest, MatricesAreWrittenRowByRowAndKeepTheirShape) {
    // Two 4-byte counts put the elements at byte 8, where doubles are aligned, so no padding comes
    // between them.
    struct alignas(8) Block {
        int32_t rows;
        int32_t cols;
        double elements[6];
    };
    // Elements lie row by row: with 2 rows and 3 columns the first three make up the first line of
    // text and the other three the second.
    Block block{2, 3, {1, 2.5, -0.0, std::numeric_limits<double>::infinity(), 1e-9, std::nan("")}};
    unsigned char slot[8] = {};
    StoreValue(slot, &block);
    EXPECT_EQ(MatrixText(slot, 'D'), "1,2.5,-0\ninf,1e-09,nan\n");
    // Without elements only the shape can tell the matrices apart; without data there is no text.
    const struct {
        int32_t rows;
        int32_t cols;
        const char* text;
    } empty[] = {{0, 0, "# 0x0\n"}, {0, 3, "# 0x3\n"}, {2, 0, "# 2x0\n"}};
    // The slot still holds the address of the same block, so changing its counts is enough; the
    // elements left in it must not be written.
    for (const auto& c : empty) {
        block.rows = c.rows;
        block.cols = c.cols;
        EXPECT_EQ(MatrixText(slot, 'D'), c.text);
    }
    // Eight zero bytes read as a null address, which is different from a block with no elements:
    // that one still writes its shape.
    const unsigned char noData[8] = {};
    EXPECT_EQ(MatrixText(noData, 'D'), "");

    struct alignas(8) Logical {
        int32_t rows;
        int32_t cols;
        uint8_t elements[4];
    };
    // Elements of type 'L' take one byte each and are written as the numbers they hold, so 255 and
    // 7 are not reduced to 1.
    Logical logical{2, 2, {0, 1, 255, 7}};
    StoreValue(slot, &logical);
    EXPECT_EQ(MatrixText(slot, 'L'), "0,1\n255,7\n");
}

// A matrix far larger than one piece arrives whole and in order.
TEST(ValueTextTest, LargeMatricesArriveInPieces) {
    constexpr int32_t Rows = 40000;
    // 40,000 rows of two doubles are 640,000 bytes after the header. Making Rows a std::size_t
    // first keeps the multiplication out of 32-bit arithmetic.
    std::vector<unsigned char> storage(VarArrayBlockHeaderSize + std::size_t{Rows} * 2 * sizeof(double));
    const VarArrayBlock header{Rows, 2};
    std::memcpy(storage.data(), &header, sizeof header);
    std::string expected;
    for (int32_t r = 0; r < Rows; ++r) {
        // The values differ from row to row, for example 3.5 and -3e10 for r = 3, so a piece that
        // is lost, repeated or out of order changes the text.
        const double row[2] = {r + 0.5, -r * 1e10};
        std::memcpy(storage.data() + VarArrayBlockHeaderSize + r * sizeof row, row, sizeof row);
        expected += blockhost::FormatDouble(row[0]) + "," + blockhost::FormatDouble(row[1]) + "\n";
    }
    unsigned char slot[8] = {};
    StoreValue(slot, storage.data());
    std::size_t pieces = 0;
    std::string text;
    // Where the text is split is left open: the test asks only for more than one piece and for the
    // right text once they are joined.
    blockhost::WriteMatrix(slot, 'D', [&](std::string_view piece) {
        ++pieces;
        text += piece;
    });
    EXPECT_EQ(text, expected);
    EXPECT_GT(pieces, 1u);
}

}  // namespace
