#include "SysUtils.h"

#include <gtest/gtest.h>

namespace {

struct IntCase {
    const char* text;
    int expected;
};

class StrToIntDefTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntDefTest, ReadsLikeTheClassLibrary) {
    EXPECT_EQ(StrToIntDef(GetParam().text, -7), GetParam().expected) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(Cases, StrToIntDefTest,
                         ::testing::Values(IntCase{"0", 0}, IntCase{"42", 42}, IntCase{"007", 7},
                                           IntCase{"  12", 12}, IntCase{"+5", 5}, IntCase{"-5", -5},
                                           IntCase{" -300", -300}, IntCase{"$1F", 31}, IntCase{"$ff", 255},
                                           IntCase{"x10", 16}, IntCase{"X10", 16}, IntCase{"0x1a", 26},
                                           IntCase{"0XFF", 255}, IntCase{"-$10", -16}, IntCase{"-0x10", -16},
                                           IntCase{"2147483647", 2147483647},
                                           IntCase{"-2147483648", -2147483647 - 1},
                                           IntCase{"0x7FFFFFFF", 2147483647},
                                           // Not numbers, or out of range: the default.
                                           IntCase{"", -7}, IntCase{" ", -7}, IntCase{"-", -7},
                                           IntCase{"$", -7}, IntCase{"0x", -7}, IntCase{"12 ", -7},
                                           IntCase{"1a", -7}, IntCase{"\t1", -7}, IntCase{"+-1", -7},
                                           IntCase{"2147483648", -7}, IntCase{"-2147483649", -7},
                                           IntCase{"$80000000", -7}, IntCase{"99999999999999999999", -7},
                                           IntCase{"%31", -7}, IntCase{"1.5", -7}, IntCase{"$G", -7}));

TEST(FormatTest, FormatsThePrintfConversionsInUse) {
    EXPECT_EQ(Format("Orbiton %.1f (Serwer)   KORMIL %i", 5.6, 2011), "Orbiton 5.6 (Serwer)   KORMIL 2011");
    EXPECT_EQ(Format("%u", 4000000000u), "4000000000");
    EXPECT_EQ(Format(">> %.2X%.2X", 0x0f, 0xAB), ">> 0FAB");
    EXPECT_EQ(Format("(0x%.8X)", 0x1234u), "(0x00001234)");
    EXPECT_EQ(Format("   %3i - 0x%.2X", 7, 7), "     7 - 0x07");
    EXPECT_EQ(Format("%s:%i", "127.0.0.1", 8000), "127.0.0.1:8000");
    EXPECT_EQ(Format("%.1f", 5.55), "5.5");
}

TEST(FormatTest, LongResultIsNotCut) {
    const std::string big(1000, 'x');
    EXPECT_EQ(Format("<%s>", big.c_str()), "<" + big + ">");
}

TEST(IntToStrTest, Decimal) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-12), "-12");
    EXPECT_EQ(IntToStr(65535), "65535");
}

} // namespace
