/*
 * Table-driven tests of BatchLineParser. Each case first parses its earlier lines with the same
 * parser, then parses the line under test. The result's validity, upper-cased keyword, text and
 * argument flag are compared, and its three fields only when the line is valid. The cases show
 * that missing or empty fields become zero and that a trailing space, extra field or non-number
 * invalidates the line. Text keywords keep their argument verbatim. A line without "=" keeps the
 * fields of the last valid numeric line, unaffected by invalid or text lines in between.
 */
#include "batch/language/BatchLine.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumara;

struct LineCase {
    // Becomes the suffix of the test's name, so it must be a valid identifier.
    const char* name;
    std::vector<std::string> before; // lines parsed first in the same run
    std::string line;
    std::string keyword;
    std::array<int, 3> fields;
    // For text keywords this is the argument after "="; otherwise it is the whole line as written.
    std::string text;
    bool valid;
    // True only when "=" follows a keyword; a line starting with "=" has no keyword, so its whole
    // text is taken as the keyword.
    bool hasArgument;
};

class BatchLineSyntax : public testing::TestWithParam<LineCase> {};

TEST_P(BatchLineSyntax, Parses) {
    const LineCase& c = GetParam();
    BatchLineParser parser;
    // Results of these lines are discarded; only the fields they leave behind matter.
    for (const auto& l : c.before)
        parser.Parse(l);
    const BatchInstruction i = parser.Parse(c.line);
    EXPECT_EQ(i.valid, c.valid);
    EXPECT_EQ(i.keyword, c.keyword);
    // Fields of an invalid line are not compared.
    if (c.valid) {
        EXPECT_EQ(i.fields, c.fields);
    }
    EXPECT_EQ(i.text, c.text);
    EXPECT_EQ(i.hasArgument, c.hasArgument);
}

// Each case's name is used as its test name in place of an index.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchLineSyntax,
    testing::Values(
        LineCase{"lowerCaseWithSpacedFields",
                 {},
                 "gamma=120, 110,100",
                 "GAMMA",
                 {120, 110, 100},
                 "gamma=120, 110,100",
                 true,
                 true},
        LineCase{"trailingSpaceInvalidatesTheLine",
                 {},
                 "GAMMA=120,110,100 ",
                 "GAMMA",
                 {},
                 "GAMMA=120,110,100 ",
                 false,
                 true},
        LineCase{"outOfRangeStillParses",
                 {},
                 "BRIGHTNESS=200,0,0",
                 "BRIGHTNESS",
                 {200, 0, 0},
                 "BRIGHTNESS=200,0,0",
                 true,
                 true},
        LineCase{"negativeFields",
                 {},
                 "SHIFT=-5,-127,3",
                 "SHIFT",
                 {-5, -127, 3},
                 "SHIFT=-5,-127,3",
                 true,
                 true},
        LineCase{"missingFieldsAreZero",
                 {},
                 "DEFOCUS=40",
                 "DEFOCUS",
                 {40, 0, 0},
                 "DEFOCUS=40",
                 true,
                 true},
        LineCase{"emptyFieldsAreZero",
                 {},
                 "ENHANCE=,5,",
                 "ENHANCE",
                 {0, 5, 0},
                 "ENHANCE=,5,",
                 true,
                 true},
        LineCase{"thirdFieldTakesTheRest", {}, "X=1,2,3,4", "X", {}, "X=1,2,3,4", false, true},
        LineCase{"notANumber", {}, "GAMMA=a,1,1", "GAMMA", {}, "GAMMA=a,1,1", false, true},
        LineCase{"textmarkKeepsCase",
                 {},
                 "TEXTMARK_TOPLEFT=(c) My Photos",
                 "TEXTMARK_TOPLEFT",
                 {0, 0, 0},
                 "(c) My Photos",
                 true,
                 true},
        LineCase{"textmarkLowerCaseKeyword",
                 {},
                 "textmark_topright=Hello, World",
                 "TEXTMARK_TOPRIGHT",
                 {0, 0, 0},
                 "Hello, World",
                 true,
                 true},
        LineCase{"saveAlone", {}, "SAVE", "SAVE", {0, 0, 0}, "SAVE", true, false},
        LineCase{"saveWithSuffix", {}, "Save=_Small", "SAVE", {0, 0, 0}, "_Small", true, true},
        LineCase{"promptKeepsText",
                 {},
                 "PROMPT_FILESTRING=Holiday 2019",
                 "PROMPT_FILESTRING",
                 {0, 0, 0},
                 "Holiday 2019",
                 true,
                 true},
        LineCase{"lineWithoutEqualsKeepsPreviousFields",
                 {"GAMMA=120,110,100"},
                 "negative",
                 "NEGATIVE",
                 {120, 110, 100},
                 "negative",
                 true,
                 false},
        LineCase{"invalidLineDoesNotChangeCarriedFields",
                 {"GAMMA=1,2,3", "GAMMA=x"},
                 "ZERO",
                 "ZERO",
                 {1, 2, 3},
                 "ZERO",
                 true,
                 false},
        LineCase{"textLineKeepsCarriedFields",
                 {"GAMMA=4,5,6", "SAVE"},
                 "ZERO",
                 "ZERO",
                 {4, 5, 6},
                 "ZERO",
                 true,
                 false},
        LineCase{"equalsFirstIsNotAnArgument", {}, "=5", "=5", {0, 0, 0}, "=5", true, false}),
    [](const auto& info) { return std::string(info.param.name); });
