/*
 * Checks the text, number, file and error-text helpers against fixed expectations. Integer reading
 * is driven by a table: each row goes through both StrToIntDef and TryStrToInt, so the two must
 * agree on which texts are numbers. The other tests call one helper at a time and compare its
 * result with a literal or with what the C library gives.
 */
#include "SysUtils.h"
#include "TestSupport.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

namespace {

struct IntCase {
    const char* text;
    bool ok;
    int value; // when ok
};

// Written as a subtraction because 2147483648 does not fit an int, so the minus sign would be
// applied to a wider type.
constexpr int IntMin = -2147483647 - 1;
constexpr int IntMax = 2147483647;

class IntegerReading : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntegerReading, ReadsLikeTheClassLibrary) {
    const IntCase& c = GetParam();
    // No row has the value -7, so a rejected text cannot be mistaken for one that was read.
    EXPECT_EQ(StrToIntDef(c.text, -7), c.ok ? c.value : -7) << '"' << c.text << '"';
    // No row expects 12345, so a call that returns true without storing its result is noticed.
    // What the variable holds after a failed read is not checked.
    int value = 12345;
    EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << '"' << c.text << '"';
    if (c.ok) {
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

// Wrapping subtracts 4294967296 from hexadecimal values above IntMax: $FFFFFFFF is 4294967295 and
// becomes -1, which a leading minus turns into 1. -$80000000 stays IntMin, since its positive
// counterpart has no 32-bit form.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerReading,
    ::testing::Values(
        // Decimal, in the signed 32-bit range.
        IntCase{"0", true, 0}, IntCase{"42", true, 42}, IntCase{"007", true, 7}, IntCase{"+5", true, 5},
        IntCase{"-5", true, -5}, IntCase{"2147483647", true, IntMax}, IntCase{"-2147483648", true, IntMin},
        IntCase{"00000000000002147483647", true, IntMax}, IntCase{"2147483648", false, 0},
        IntCase{"-2147483649", false, 0}, IntCase{"4294967295", false, 0},
        IntCase{"99999999999999999999", false, 0},
        // Hexadecimal: up to eight significant digits, wrapped into the signed range.
        IntCase{"$1F", true, 31}, IntCase{"$1f", true, 31}, IntCase{"$ff", true, 255},
        IntCase{"0x1F", true, 31}, IntCase{"0X1f", true, 31}, IntCase{"x10", true, 16},
        IntCase{"X10", true, 16}, IntCase{"$7FFFFFFF", true, IntMax}, IntCase{"$80000000", true, IntMin},
        IntCase{"$FFFFFFFF", true, -1}, IntCase{"0xffffffff", true, -1}, IntCase{"$000000001", true, 1},
        IntCase{"0x0000000080000000", true, IntMin}, IntCase{"$100000000", false, 0},
        IntCase{"$123456789", false, 0},
        // A sign goes before the hexadecimal mark and negates the wrapped value.
        IntCase{"-$10", true, -16}, IntCase{"-0x10", true, -16}, IntCase{"+$10", true, 16},
        IntCase{"-$80000000", true, IntMin}, IntCase{"-$FFFFFFFF", true, 1}, IntCase{"$-10", false, 0},
        // Blanks: leading ones are skipped, nothing may follow the number.
        IntCase{"  12", true, 12}, IntCase{" -300", true, -300}, IntCase{"  $10", true, 16},
        IntCase{"12 ", false, 0}, IntCase{"$10 ", false, 0}, IntCase{"$ 10", false, 0},
        IntCase{"- 5", false, 0}, IntCase{"\t1", false, 0},
        // No number at all.
        IntCase{"", false, 0}, IntCase{" ", false, 0}, IntCase{"-", false, 0}, IntCase{"$", false, 0},
        IntCase{"x", false, 0}, IntCase{"0x", false, 0}, IntCase{"-$", false, 0}, IntCase{"1a", false, 0},
        IntCase{"+-1", false, 0}, IntCase{"00x1", false, 0}, IntCase{"%31", false, 0},
        IntCase{"1.5", false, 0}, IntCase{"$G", false, 0}));

TEST(FormatTest, FormatsThePrintfConversionsInUse) {
    EXPECT_EQ(Format("Orbiton %.1f (Serwer)   KORMIL %i", 5.6, 2011), "Orbiton 5.6 (Serwer)   KORMIL 2011");
    EXPECT_EQ(Format("%u", 4000000000u), "4000000000");
    EXPECT_EQ(Format(">> %.2X%.2X", 0x0f, 0xAB), ">> 0FAB");
    EXPECT_EQ(Format("(0x%.8X)", 0x1234u), "(0x00001234)");
    // Three blanks come from the text and two more from padding 7 to width three.
    EXPECT_EQ(Format("   %3i - 0x%.2X", 7, 7), "     7 - 0x07");
    EXPECT_EQ(Format("%s:%i", "127.0.0.1", 8000), "127.0.0.1:8000");
    // The double nearest to 5.55 lies slightly below it, so rounding to one digit goes down.
    EXPECT_EQ(Format("%.1f", 5.55), "5.5");
}

TEST(FormatTest, LongResultIsNotCut) {
    // The result has 1002 characters, which a smaller fixed buffer could not hold.
    const std::string big(1000, 'x');
    EXPECT_EQ(Format("<%s>", big.c_str()), "<" + big + ">");
}

TEST(IntToStrTest, Decimal) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-12), "-12");
    EXPECT_EQ(IntToStr(65535), "65535");
}

TEST(FileExistsTest, TrueOnlyForAFileThatIsThere) {
    TTempDir dir;
    // The temporary stream creates the file and closes it at the end of the statement, before the
    // check.
    std::ofstream(dir.File("empty"));
    EXPECT_TRUE(FileExists(dir.File("empty")));
    EXPECT_FALSE(FileExists(dir.Path())) << "a directory";
    EXPECT_FALSE(FileExists(dir.File("missing")));
    EXPECT_FALSE(FileExists(""));
}

TEST(SysErrorMessageTest, IsTheSystemsText) {
    // Comparing with strerror keeps the test independent of the C library's wording.
    EXPECT_EQ(SysErrorMessage(ENOENT), std::strerror(ENOENT));
    EXPECT_EQ(SysErrorMessage(EADDRINUSE), std::strerror(EADDRINUSE));
    EXPECT_FALSE(SysErrorMessage(123456).empty());
}

} // namespace
