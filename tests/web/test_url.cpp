/*
 * Checks how a URL text is taken apart, from the single cut that Fetch makes up to a full
 * TURL::Parse. The Fetch test walks its own table. The parsing cases run as parameterised tests
 * that set Text, call Parse, then compare the parts, with Params flattened by JoinParams into one
 * string. The last two tests use a TURL directly, to show that a second Parse keeps nothing from
 * the first and that quotes do not protect a separator.
 */
#include "Unittipsocket.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// One call of Fetch: its arguments, the piece it returns and what it leaves in the text. With the
// delimiter missing, emptyIfMissing gives "" and leaves the text whole; without it the whole text
// is returned, and remove then empties the source.
struct TFetchCase {
    std::string text;
    std::string delimiter;
    bool emptyIfMissing;
    bool remove;
    std::string result;
    std::string textAfter;
};

// With remove, the delimiter goes along with the piece before it: "a:b:c" gives "a" and leaves
// "b:c", so repeated calls can walk through a list.
TEST(Fetch, CutsBeforeTheFirstDelimiter) {
    const TFetchCase cases[] = {
        {"user:pass", ":", false, true, "user", "pass"},
        {"a:b:c", ":", false, true, "a", "b:c"},
        {"a:b", ":", false, false, "a", "a:b"},
        {"http://host/x", "://", true, true, "http", "host/x"},
        {":lead", ":", true, true, "", "lead"},
        {"none", ":", true, true, "", "none"},
        {"none", ":", false, true, "none", ""},
        {"none", ":", false, false, "none", "none"},
        {"", "/", false, true, "", ""},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, because Fetch changes the text it is given.
        AnsiString text = c.text;
        EXPECT_EQ(Fetch(text, c.delimiter, c.emptyIfMissing, c.remove), c.result) << c.text;
        // Checked after the call, since this is the text Fetch has cut.
        EXPECT_EQ(text, c.textAfter) << c.text;
    }
}

// A URL text and the parts expected from it. A port of 0 stands for none given and also for one
// that is not a number, as in "host:abc".
struct TParseCase {
    std::string text;
    std::string protocol, user, password, host;
    int port;
    std::string path, document, anchor;
    std::string params; // the lines joined with "|"
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of TParseCase; a
// failure then shows the URL.
void PrintTo(const TParseCase& c, std::ostream* os) {
    *os << c.text;
}

std::string JoinParams(const TURL& url) {
    std::string joined;
    // The separator goes before each line but the first, so an empty list gives "" and two lines
    // give "cmd=1|id=2".
    for (int i = 0; i < url.Params->Count(); ++i)
        joined += (i ? "|" : "") + url.Params->Get(i);
    return joined;
}

// The user information splits at its first ":", so "user:pa:ss" gives the password "pa:ss". A port
// may be hexadecimal with "$": "$1F" is 1 * 16 + 15 = 31.
const TParseCase ParseCases[] = {
    {"/?cmd=1&id=2&speed=32", "", "", "", "", 0, "", "", "", "cmd=1|id=2|speed=32"},
    {"/control.js?cmd=3", "", "", "", "", 0, "", "control.js", "", "cmd=3"},
    {"/dir/page.html#top", "", "", "", "", 0, "dir", "page.html", "top", ""},
    {"/", "", "", "", "", 0, "", "", "", ""},
    {"/a/b/c/", "", "", "", "", 0, "a/b/c", "", "", ""},
    // empty items are dropped, a bare name gets "="
    {"/?a=1&&b=2&", "", "", "", "", 0, "", "", "", "a=1|b=2"},
    {"/?&cmd", "", "", "", "", 0, "", "", "", "cmd="},
    {"/?=5&x", "", "", "", "", 0, "", "", "", "=5=|x="},
    // repeated names keep their order; nothing is decoded
    {"/?cmd=1&cmd=2", "", "", "", "", 0, "", "", "", "cmd=1|cmd=2"},
    {"/?q=%41+b&r=a%20b", "", "", "", "", 0, "", "", "", "q=%41+b|r=a%20b"},
    // blanks and control characters end an item
    {"/?a=1 b=2\tc", "", "", "", "", 0, "", "", "", "a=1|b=2|c="},
    // the last "/" is searched over the query too
    {"/x?p=1/2", "", "", "", "", 0, "x?p=1", "2", "", ""},
    // the anchor is cut before the query is read
    {"/page#frag?cmd=1", "", "", "", "", 0, "", "page", "frag?cmd=1", ""},
    {"/?cmd=1#frag", "", "", "", "", 0, "", "", "frag", "cmd=1"},
    // an "@" anywhere ends the user information, a "://" anywhere the protocol
    {"/?mail=a@b/c?d=1", "", "/?mail=a", "", "b", 0, "", "c", "", "d=1"},
    {"/?u=http://x", "/?u=http", "", "", "x", 0, "", "", "", ""},
    // a whole URL
    {"http://user:pa:ss@host:8080/a/b/doc.html?x=1#frag", "http", "user", "pa:ss", "host", 8080, "a/b",
     "doc.html", "frag", "x=1"},
    {"ftp://host:abc/f", "ftp", "", "", "host", 0, "", "f", "", ""},
    {"host:$1F", "", "", "", "host", 31, "", "", "", ""},
    {"", "", "", "", "", 0, "", "", "", ""},
};

class URLParsing : public ::testing::TestWithParam<TParseCase> {};

TEST_P(URLParsing, SplitsEveryPart) {
    const TParseCase& c = GetParam();
    TURL url;
    url.Text = c.text;
    url.Parse();
    EXPECT_EQ(url.Protocol, c.protocol);
    EXPECT_EQ(url.User, c.user);
    EXPECT_EQ(url.Password, c.password);
    EXPECT_EQ(url.Host, c.host);
    EXPECT_EQ(url.Port, c.port);
    EXPECT_EQ(url.Path, c.path);
    EXPECT_EQ(url.Document, c.document);
    EXPECT_EQ(url.Anchor, c.anchor);
    EXPECT_EQ(JoinParams(url), c.params);
}

// Named by index because test names cannot hold the punctuation of a URL; case3 is the fourth row,
// "/". A row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, URLParsing, ::testing::ValuesIn(ParseCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(URLParsingAgain, EveryParseStartsAfresh) {
    TURL url;
    EXPECT_EQ(url.Params->Delimiter, '&');
    EXPECT_EQ(url.Params->QuoteChar, '\0');
    url.Text = "http://u:p@h:81/d/x.js?a=1#z";
    url.Parse();
    // The second text has none of the parts checked below, so a value left from the first would
    // show.
    url.Text = "/";
    url.Parse();
    EXPECT_EQ(url.Protocol, "");
    EXPECT_EQ(url.User, "");
    EXPECT_EQ(url.Password, "");
    EXPECT_EQ(url.Host, "");
    EXPECT_EQ(url.Port, 0);
    EXPECT_EQ(url.Document, "");
    EXPECT_EQ(url.Anchor, "");
    EXPECT_EQ(url.Params->Count(), 0);
}

TEST(URLParsingAgain, QuotesAreNotSpecialInAQuery) {
    TURL url;
    url.Text = "/?a=\"x&y\"&b=2";
    url.Parse();
    // The "&" inside the quotes still splits: a="x, then y" as a bare name that gets "=", then
    // b=2.
    EXPECT_EQ(JoinParams(url), "a=\"x|y\"=|b=2");
    EXPECT_EQ(url.Params->Values("A"), "\"x") << "names are found without regard to case";
}

} // namespace
