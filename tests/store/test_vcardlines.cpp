#include "vcardlines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cardstore;

namespace {

struct TLines {
    std::vector<std::string> unfolded;
    std::string raw; // every line's raw bytes, one after the other
};

TLines LinesOf(std::string_view text)
{
    TLines lines;
    EachContentLine(text, [&](const TContentLine &line) {
        lines.unfolded.emplace_back(line.unfolded);
        lines.raw += line.raw;
    });
    return lines;
}

// A change of a server's vCard keeps the lines it does not change byte for
// byte: the raw bytes of the lines are the text again, folds, line ends and
// quoted-printable soft breaks as they were.
TEST(VCardLinesTest, RawBytesAreTheTextOverAgainAndLinesComeUnfolded)
{
    struct TCase {
        const char *name;
        std::string text;
        std::vector<std::string> unfolded;
    } cases[] = {
        {"folded CR LF",
         "BEGIN:VCARD\r\nNOTE:un\r\n  deux\r\n\ttrois\r\nEND:VCARD\r\n",
         {"BEGIN:VCARD", "NOTE:un deuxtrois", "END:VCARD"}},
        {"LF and CR alone", "A:1\nB:2\rC:3\r\n", {"A:1", "B:2", "C:3"}},
        {"quoted-printable soft break",
         "NOTE;ENCODING=QUOTED-PRINTABLE:caf=\r\n=C3=A9 x\r\nB:2\r\n",
         {"NOTE;ENCODING=QUOTED-PRINTABLE:caf=C3=A9 x", "B:2"}},
        {"no line end at the end", "A:1\r\nB:2", {"A:1", "B:2"}},
        {"empty lines", "A:1\r\n\r\nB:2\r\n", {"A:1", "", "B:2"}},
    };
    for (const TCase &c : cases) {
        const TLines lines = LinesOf(c.text);
        EXPECT_EQ(lines.raw, c.text) << c.name;
        EXPECT_EQ(lines.unfolded, c.unfolded) << c.name;
    }
}

TEST(VCardLinesTest, ALineSplitsIntoGroupNameParametersAndValue)
{
    const TContentLine line = SplitContentLine("item1.EMAIL;TYPE=\"work,pref\":a@b.fr:x");
    EXPECT_TRUE(line.property);
    EXPECT_EQ(line.group, "item1");
    EXPECT_EQ(line.name, "EMAIL");
    EXPECT_EQ(line.head, "item1.EMAIL;TYPE=\"work,pref\"");
    EXPECT_EQ(line.value, "a@b.fr:x");
    EXPECT_EQ(VCardParametersOf(line.head).rank, 1);
    EXPECT_FALSE(SplitContentLine("no colon here").property);
    EXPECT_TRUE(IsVCardBegin(SplitContentLine("begin : vcard ")));
}

} // namespace
