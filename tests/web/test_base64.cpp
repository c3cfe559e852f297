#include "Base64unit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace {

using namespace std::string_literals;

struct TDecodeCase {
    const char* name;
    std::string input;
    bool decoded;
    std::string output; // the decoded bytes; unused when nothing is decoded
};

void PrintTo(const TDecodeCase& c, std::ostream* os) {
    *os << c.name;
}

const TDecodeCase DecodeCases[] = {
    // RFC 4648 section 10 (the empty vector gives no group, so nothing is decoded)
    {"rfc-empty", "", false, ""},
    {"rfc-f", "Zg==", true, "f"},
    {"rfc-fo", "Zm8=", true, "fo"},
    {"rfc-foo", "Zm9v", true, "foo"},
    {"rfc-foob", "Zm9vYg==", true, "foob"},
    {"rfc-fooba", "Zm9vYmE=", true, "fooba"},
    {"rfc-foobar", "Zm9vYmFy", true, "foobar"},
    {"credentials", "dXNlcjpwYXNz", true, "user:pass"},
    {"top-of-alphabet", "+/+/", true, "\xfb\xff\xbf"},
    {"pad-one", "QUI=", true, "AB"},
    {"pad-two", "QQ==", true, "A"},
    // too short for one group, pad characters counted
    {"three-chars", "QUI", false, ""},
    {"one-and-pad", "Q=", false, ""},
    {"two-and-pad", "QQ=", false, ""},
    {"lone-pad", "=", false, ""},
    // a short tail is dropped
    {"six-chars", "QUJDRE", true, "ABC"},
    // one group of seven counting the pad: the pad still shortens it
    {"six-chars-and-pad", "QUJDRE=", true, "AB"},
    {"third-pad-ignored", "QQ===", true, "A"},
    {"nothing-after-pad", "QQ==QUJD", true, "A"},
    {"nothing-after-single-pad", "QUI=QUJD", true, "AB"},
    // characters outside the alphabet take no place, but count as one of the four
    {"blank-in-group", "QU JD", true, "\x01\x05\x09"},
    {"line-break-in-group", "Q\nUJ", true, "\x01\x05\x09"},
    {"url-safe-chars", "Q-U_", true, "\x00\x04\x14"s},
    {"zero-bytes", "AAAA", true, "\x00\x00\x00"s},
    {"zero-byte-padded", "AA==", true, "\x00"s},
    {"lower-case-differs", "qqqq", true, "\xaa\xaa\xaa"},
};

class Base64Decoding : public ::testing::TestWithParam<TDecodeCase> {};

TEST_P(Base64Decoding, DecodesInPlaceOrLeavesTheTextAlone) {
    const TDecodeCase& c = GetParam();
    AnsiString text = c.input;
    EXPECT_EQ(Base64DecodeString(text), c.decoded);
    EXPECT_EQ(text, c.decoded ? c.output : c.input);

    // The buffer form agrees, and holds a zero byte behind the data.
    unsigned char* buffer = reinterpret_cast<unsigned char*>(1);
    const int length = Base64Decode(c.input.c_str(), &buffer);
    if (!c.decoded) {
        EXPECT_EQ(length, 0);
        EXPECT_EQ(buffer, nullptr);
        return;
    }
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(length, static_cast<int>(c.output.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), c.output);
    EXPECT_EQ(buffer[length], 0);
    std::free(buffer);
}

INSTANTIATE_TEST_SUITE_P(Cases, Base64Decoding, ::testing::ValuesIn(DecodeCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (ch == '-')
            ch = '_';
    return name;
});

TEST(Base64Quad, PadAndForeignCharactersAllZero) {
    unsigned char out[3] = {1, 2, 3};
    Base64DecodeQuad(out, "====");
    EXPECT_EQ(out[0] | out[1] | out[2], 0);
    Base64DecodeQuad(out, "    ");
    EXPECT_EQ(out[0] | out[1] | out[2], 0);
    Base64DecodeQuad(out, "////");
    EXPECT_EQ(out[0] & out[1] & out[2], 0xff);
}

TEST(Base64Long, LongTextDecodesEveryGroup) {
    std::string input;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        input += "Zm9v";
        expected += "foo";
    }
    input += "YQ==";
    expected += "a";
    EXPECT_TRUE(Base64DecodeString(input));
    EXPECT_EQ(input, expected);
}

} // namespace
