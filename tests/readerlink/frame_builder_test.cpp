// What each reader command puts on the wire, and which lines of a card format file an upload sends.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "readerlink/frame_builder.h"

using scanlink::buildRequest;
using scanlink::CommandClass;

namespace {

// Frames hold NUL bytes and unprintable checksums, so the tests compare them as hex text: "B/"
// becomes "42 2F". The loop variable is unsigned because a negative char would widen to eight
// digits and no longer fit the cell.
std::string hexOf(const std::string &bytes) {
    std::string text;
    // Room for the longest cell: a space, two digits and the terminating NUL.
    char cell[4];
    for (unsigned char c : bytes) {
        std::snprintf(cell, sizeof cell, text.empty() ? "%02X" : " %02X", c);
        text += cell;
    }
    return text;
}

std::string blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

// One accepted command and what must come out of it. `name` becomes part of the test's name, so it
// has to be unique within its list and made of letters and digits.
struct FrameCase {
    const char *name;
    std::string command;
    CommandClass kind;
    std::string frame; // without checksum
    // The XOR of the frame's bytes, given as a literal: "B/" is 0x42 ^ 0x2F = 0x6D.
    unsigned char checksum;
    // Zero for plain commands, 2 for a card request, 3 for timing marks. For record and value
    // reads it is the command's own length with its slash: "001", 250 blanks and "/" make 254.
    int replyLength;
};

// googletest finds this through the argument's namespace; without it a failure would show the
// struct as raw bytes.
void PrintTo(const FrameCase &c, std::ostream *out) {
    *out << c.name;
}

class FrameBuilder : public testing::TestWithParam<FrameCase> {};

TEST_P(FrameBuilder, BuildsWireBytesAndLength) {
    const FrameCase &c = GetParam();
    const scanlink::Request request = buildRequest(c.command);
    // A refused request stops here and shows its reason, before its other members are compared.
    ASSERT_TRUE(request.refusal.empty()) << request.refusal;
    EXPECT_EQ(request.kind, c.kind);
    std::string expected = c.frame;
    expected.push_back(static_cast<char>(c.checksum));
    EXPECT_EQ(hexOf(scanlink::wireBytes(request.frame)), hexOf(expected));
    EXPECT_EQ(request.replyLength, c.replyLength);
}

using namespace std::string_literals;

// The `s` literals keep the NUL that pads a two-digit length to three places: "001 10\0/" is eight
// bytes. A plain literal would end at the NUL and lose the slash. Record259 is the case whose
// checksum is itself zero. For marks the third character decides, "A" or "a" giving side A and the
// other letters tried giving B, while the second is ignored. A side B value read differs from side
// A by the blank in front of the record name, whether the command has one blank there or two.
INSTANTIATE_TEST_SUITE_P(
    EveryClass, FrameBuilder,
    testing::Values(
        FrameCase{"B", "B/", CommandClass::PlainCommand, "B/", 0x6D, 0},
        FrameCase{"BWithoutSlash", "B", CommandClass::PlainCommand, "B/", 0x6D, 0},
        FrameCase{"Acknowledge", "-/", CommandClass::PlainCommand, "-/", 0x02, 0},
        FrameCase{"TextAfterSlashStaysHome", "X/abc", CommandClass::PlainCommand, "X/", 0x77, 0},
        FrameCase{"LiveValues", "I 4/", CommandClass::PlainCommand, "I 4/", 0x72, 0},
        FrameCase{"Area", "I 2 001 01 006 38/", CommandClass::PlainCommand, "I 2 001 01 006 38/", 0x79, 0},
        FrameCase{"CardRequest", "/ ", CommandClass::ReadCommand, "/", 0x2F, 2},
        FrameCase{"CardRequestR", "R/", CommandClass::ReadCommand, "/", 0x2F, 2},
        FrameCase{"CardRequestRQuote", "R'/", CommandClass::ReadCommand, "/", 0x2F, 2},
        FrameCase{"Record254", "001" + blanks(250) + "/", CommandClass::ReadCommand, "001 254/", 0x0D, 254},
        FrameCase{"Record254SlashAppended", "001" + blanks(250), CommandClass::ReadCommand, "001 254/", 0x0D,
                  254},
        FrameCase{"Record206", "001" + blanks(202) + "/", CommandClass::ReadCommand, "001 206/", 0x0A, 206},
        FrameCase{"Record259", "001" + blanks(255) + "/", CommandClass::ReadCommand, "001 259/", 0x00, 259},
        FrameCase{"Record999", "001" + blanks(995) + "/", CommandClass::ReadCommand, "001 999/", 0x07, 999},
        FrameCase{"RecordTwoDigitLength", "001" + blanks(6) + "/", CommandClass::ReadCommand, "001 10\0/"s,
                  0x3F, 10},
        FrameCase{"BlankForm", " 001" + blanks(20) + "/", CommandClass::ReadCommand, " 001 25\0/"s, 0x19, 25},
        FrameCase{"MarksA", "r A/", CommandClass::ReadCommand, "r A/", 0x3C, 3},
        FrameCase{"MarksLowerA", "r a/", CommandClass::ReadCommand, "r A/", 0x3C, 3},
        FrameCase{"MarksLowerAAnySecond", "rxa/", CommandClass::ReadCommand, "r A/", 0x3C, 3},
        FrameCase{"MarksB", "r B/", CommandClass::ReadCommand, "r B/", 0x3F, 3},
        FrameCase{"MarksLowerB", "r b/", CommandClass::ReadCommand, "r B/", 0x3F, 3},
        FrameCase{"MarksOtherThird", "rxX/", CommandClass::ReadCommand, "r B/", 0x3F, 3},
        FrameCase{"ValuesA", "r A 001" + blanks(38) + "/", CommandClass::ReadCommand, "001 46\0/"s, 0x3C, 46},
        FrameCase{"ValuesB", "r B 001" + blanks(38) + "/", CommandClass::ReadCommand, " 001 46\0/"s, 0x1C,
                  46},
        FrameCase{"ValuesA228", "r A 001" + blanks(228) + "/", CommandClass::ReadCommand, "001 236/", 0x09,
                  236},
        FrameCase{"ValuesANamedRecord", "r A xyz" + blanks(38) + "/", CommandClass::ReadCommand, "xyz 46\0/"s,
                  0x76, 46},
        FrameCase{"ValuesBNamedRecord", "r B  abc" + blanks(37) + "/", CommandClass::ReadCommand,
                  " abc 46\0/"s, 0x4D, 46}),
    [](const testing::TestParamInfo<FrameCase> &testCase) { return std::string(testCase.param.name); });

// Backslashes stand for directory separators in the command, since the first "/" ends it. They
// become slashes when the path is turned into a local one.
TEST(FrameBuilder, UploadCarriesThePathAndItsSlash) {
    const scanlink::Request request = buildRequest("S \\home\\u\\formatfile\\xmk.txt");
    EXPECT_EQ(request.kind, CommandClass::UploadCommand);
    EXPECT_EQ(request.uploadPath, "\\home\\u\\formatfile\\xmk.txt");
    EXPECT_EQ(request.command, "S \\home\\u\\formatfile\\xmk.txt/");
    EXPECT_EQ(scanlink::localPath(request.uploadPath), "/home/u/formatfile/xmk.txt");
    // Text behind the slash is not part of the path.
    EXPECT_EQ(buildRequest("S \\a.txt/rest").uploadPath, "\\a.txt");
}

struct RefusalCase {
    const char *name;
    std::string command;
};

void PrintTo(const RefusalCase &c, std::ostream *out) {
    *out << c.name;
}

// Each command here lies just outside a bound, and the test asks for some reason without fixing
// its wording.
class FrameBuilderRefuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(FrameBuilderRefuses, WithAReason) {
    EXPECT_FALSE(buildRequest(GetParam().command).refusal.empty());
}

// Lengths count the slash, also one that has to be appended. A whole command may have 1999
// characters, a read between 10 and 999, a path 203. So "001", 5 blanks and "/" are refused at 9,
// and "rAxy" counts as 5.
INSTANTIATE_TEST_SUITE_P(Bounds, FrameBuilderRefuses,
                         testing::Values(RefusalCase{"CommandOf2000", std::string(1999, 'B') + "/"},
                                         RefusalCase{"ReadOf1000", "001" + blanks(996) + "/"},
                                         RefusalCase{"ReadOf9", "001" + blanks(5) + "/"},
                                         RefusalCase{"BlankFormOf9", " 001" + blanks(4) + "/"},
                                         RefusalCase{"ValuesOf6", "r A 0/"},
                                         RefusalCase{"ValuesOfFive", "rAxy"},
                                         RefusalCase{"PathOf204", "S " + std::string(204, 'p') + "/"}),
                         [](const testing::TestParamInfo<RefusalCase> &testCase) {
                             return std::string(testCase.param.name);
                         });

// The other side of two of those bounds: 1998 letters and a slash make 1999, and the path has 203
// characters.
TEST(FrameBuilder, AcceptsTheLongestCommandAndPath) {
    EXPECT_TRUE(buildRequest(std::string(1998, 'B') + "/").refusal.empty());
    EXPECT_TRUE(buildRequest("S " + std::string(203, 'p') + "/").refusal.empty());
}

// The contents of a format file and the frames an upload makes of it, without checksums.
struct UploadCase {
    const char *name;
    std::string file;
    std::vector<std::string> frames;
};

void PrintTo(const UploadCase &c, std::ostream *out) {
    *out << c.name;
}

class UploadLines : public testing::TestWithParam<UploadCase> {};

TEST_P(UploadLines, SendsExactlyTheseFrames) {
    const std::vector<std::string> frames = scanlink::uploadFrames(GetParam().file);
    // Has to stop the test on a mismatch, because the loop indexes both lists with one counter.
    ASSERT_EQ(frames.size(), GetParam().frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(hexOf(frames[i]), hexOf(GetParam().frames[i])) << "frame " << i;
}

// With the opening quote this makes 78 characters, the most that is taken from a line in one
// piece.
const std::string k77(77, 'x');

// The opening quote is dropped and the frame runs through the first "/", quote or CR; with none of
// them, the text goes out with a NUL added. Pieces of up to two characters, break included, are
// skipped, and a longer one without an opening quote ends the upload. In LongLineSecondPieceEnds
// the rest, starting with "yy", is such a piece, so "K/" is not sent. In LineOf78AndItsBreak the
// rest is just the line break, which is skipped, and "K/" follows.
INSTANTIATE_TEST_SUITE_P(
    FormatFiles, UploadLines,
    testing::Values(UploadCase{"TwoLines", "\"B/\"\n\"C 1 2/\"\n", {"B/", "C 1 2/"}},
                    UploadCase{"LastLineWithoutBreak", "\"B/\"\n\"D/\"", {"B/", "D/"}},
                    UploadCase{"CrLfArrivesAsLf", "\"B/\"\r\n\"E\"\r\n", {"B/", "E\""}},
                    UploadCase{"CommentEndsTheUpload", "\"B/\"\n; card type\n\"F/\"\n", {"B/"}},
                    UploadCase{"ShortLinesAreSkipped", "\"B/\"\n\n\"\nx\n\r\n\"G/\"\n", {"B/", "G/"}},
                    UploadCase{"ClosingQuoteTerminates", "\"B/\"\n\"H 1\"\n", {"B/", "H 1\""}},
                    UploadCase{"NoTerminatorSendsLfAndNul", "\"B/\"\n\"abc\n", {"B/", "abc\n\0"s}},
                    UploadCase{"BareCrTerminates", "\"ab\rcd/\"\n", {"ab\r"}},
                    UploadCase{"LongLineSecondPieceEnds", "\"" + k77 + "yy/\"\n\"K/\"\n", {k77 + "\0"s}},
                    UploadCase{"LineOf78AndItsBreak",
                               "\"" + std::string(76, 'x') + "\"\n\"K/\"\n",
                               {std::string(76, 'x') + "\"", "K/"}},
                    UploadCase{"NulEndsTheLineText", "\"B/\"\n\"ab\0/\"\n\"L/\"\n"s, {"B/", "ab\0"s, "L/"}},
                    UploadCase{"EmptyFile", "", {}}),
    [](const testing::TestParamInfo<UploadCase> &testCase) { return std::string(testCase.param.name); });

} // namespace
