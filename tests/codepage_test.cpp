/*
 * Checks text going from UTF-8 to a code page and back, the cutting of encoded text at a byte
 * limit, and the reading of code page names. Characters a code page lacks and bytes that are not
 * UTF-8 become "?" on the way out, while bad bytes on the way in become U+FFFD.
 */
#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace kelvo {
namespace {

TEST(CodePage, ToAnsi) {
    struct Case {
        const char* utf8;
        CodePage cp;
        const char* ansi;
    };
    const Case cases[] = {
        {"Kelvo計測中(85%)", CodePage::Cp932, "Kelvo\x8C\x76\x91\xAA\x92\x86(85%)"},
        {"４：１１", CodePage::Cp932, "\x82\x53\x81\x46\x82\x50\x82\x50"},
        {"ﾛｸﾞ", CodePage::Cp932, "\xDB\xB8\xDE"},
        {"a😀b", CodePage::Cp932, "a?b"},  // not in CP932
        {"a\xFF"
         "b",
         CodePage::Cp932, "a?b"},  // not UTF-8
        {"a\xFF"
         "b",
         CodePage::Utf8, "a?b"},
        {"ログ", CodePage::Utf8, "ログ"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToAnsi(c.utf8, c.cp), c.ansi) << c.utf8;
}

TEST(CodePage, RoundTripAndBadBytes) {
    const std::string text = "52%充電(あと１：４０) ﾛｸﾞﾌｧｲﾙ";
    EXPECT_EQ(FromAnsi(ToAnsi(text, CodePage::Cp932), CodePage::Cp932), text);
    EXPECT_EQ(FromAnsi("a\x82", CodePage::Cp932), "a\xEF\xBF\xBD");  // a lead byte alone
    EXPECT_EQ(FromAnsi("\xC3(", CodePage::Utf8), "\xEF\xBF\xBD(");
}

TEST(CodePage, PrefixEndsOnACharacter) {
    // Three bytes would keep the lead byte 82 without its trail byte 50, so the cut goes back to
    // 2.
    EXPECT_EQ(AnsiPrefixLength("ab\x82\x50", 3, CodePage::Cp932), 2u);
    EXPECT_EQ(AnsiPrefixLength("ab\xDB\xB8", 3, CodePage::Cp932), 3u);  // half-width katakana is one byte
    // The full-width letter takes three bytes in UTF-8 and only two would fit.
    EXPECT_EQ(AnsiPrefixLength("aｂ", 3, CodePage::Utf8), 1u);
    EXPECT_EQ(AnsiPrefixLength("short", 63, CodePage::Utf8), 5u);
}

TEST(CodePage, Names) {
    CodePage cp{};
    EXPECT_TRUE(ParseCodePageName("CP932", cp));
    EXPECT_EQ(cp, CodePage::Cp932);
    EXPECT_TRUE(ParseCodePageName("SJIS", cp));
    EXPECT_EQ(cp, CodePage::Cp932);
    EXPECT_TRUE(ParseCodePageName("utf-8", cp));
    EXPECT_EQ(cp, CodePage::Utf8);
    EXPECT_FALSE(ParseCodePageName("latin1", cp));
}

}  // namespace
}  // namespace kelvo
