/*
 * Checks how CEqParser splits equation text into tokens. Describe writes each token list as one
 * line, and the test matches that line against a table of texts and their expected lines. The
 * table shows that a run of characters from one set becomes one token, and that a two-character
 * operator is joined once and never chained. It also shows that a character outside every set
 * splits the tokens and is dropped. The other tests check that the constructor flag leaves the
 * tokens alone, that a copied parser points at the same token objects, and how a single token
 * compares with text and option values.
 */
#include "equation/CEqParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vorn;

namespace {

// Tokens written as text and kind: "a:I <=:O 2:N x:U [:B".
std::string Describe(const CEqParser::TokenList& tokens) {
    // Tokens are joined by single spaces with none at the end, so an empty list gives the empty
    // line the first two rows expect. The kind letter is the character of the literal at the index
    // TokenType() returns.
    std::string out;
    for (const auto& token : tokens) {
        if (!out.empty()) out += ' ';
        out += CString(*token).str() + ':' + "O?NIBU"[token->TokenType()];
    }
    return out;
}

struct CTokenCase {
    const char* text;
    const char* tokens;
};

const CTokenCase kCases[] = {
    {"", ""},
    {" \t ", ""},
    {"a<=b", "a:I <=:O b:I"},
    {" a < = b ", "a:I <=:O b:I"},
    {"a<==b", "a:I <=:O =:O b:I"},
    {"a===b", "a:I ==:O =:O b:I"},
    {"a=<b", "a:I =:O <:O b:I"},
    {"a<>b", "a:I <>:O b:I"},
    {"a!=b", "a:I !=:O b:I"},
    {"a&&b||c>=d", "a:I &&:O b:I ||:O c:I >=:O d:I"},
    {"a&b|c", "a:I &:O b:I |:O c:I"},
    // A merged pair is not merged again; the third character starts afresh.
    {"<<=", "<:O <=:O"},
    {"&&&&", "&&:O &&:O"},
    {"max(x, 2.5)", "max:I (:O x:I ,:O 2.5:N ):O"},
    {"1e5", "1e5:U"},
    {"2x+1", "2x:U +:O 1:N"},
    {"x1e5", "x1e5:I"},
    {"layer.2", "layer.2:I"},
    {"1.2.3", "1.2.3:N"},
    {".5", ".5:N"},
    {"x[2]", "x:I [:B 2:N ]:B"},
    {"a#b", "a:I b:I"},
    {"a\nb", "a:I b:I"},
    {"a$1", "a:I 1:N"},
    {"%rate_2", "%rate_2:I"},
    {"!a", "!:O a:I"},
    {"-3", "-:O 3:N"},
    {"2^-x", "2:N ^:O -:O x:I"},
    // A character outside the sets ends the run: the rest starts a new token.
    {"2\"x", "2:N x:I"},
    {"sin(1", "sin:I (:O 1:N"},
};

TEST(CEqParser, TokenizesByCharacterSets) {
    for (const CTokenCase& c : kCases) {
        // Every row uses the flag false; FlagDoesNotChangeTokens covers true.
        const CEqParser parser(c.text, false);
        EXPECT_EQ(Describe(parser.Tokens()), c.tokens) << "text: " << c.text;
    }
}

TEST(CEqParser, FlagDoesNotChangeTokens) {
    EXPECT_EQ(Describe(CEqParser("a <= max(b,1)", true).Tokens()), Describe(CEqParser("a <= max(b,1)", false).Tokens()));
}

TEST(CEqParser, CopiesShareTokens) {
    const CEqParser parser("a+b", false);
    const CEqParser copy(parser);
    ASSERT_EQ(copy.Tokens().size(), 3u);
    // Comparing raw pointers rather than texts shows that the copy shares the parser's token
    // objects.
    EXPECT_EQ(copy.Tokens()[1].get(), parser.Tokens()[1].get());
    EXPECT_EQ(parser.CommaSeparator(), CString(","));
}

TEST(CEqToken, ComparesTextExactly) {
    const CEqParser::CEqToken sin(CString("SIN"), CEqParser::Identifier);
    EXPECT_TRUE(sin == "SIN");
    EXPECT_TRUE(sin != "sin");
    EXPECT_TRUE(sin == CString("SIN"));
    EXPECT_FALSE(sin != CString("SIN"));

    const CEqParser::CEqToken empty;
    EXPECT_EQ(empty.TokenType(), CEqParser::Undefined);
    EXPECT_TRUE(empty.Equals(COptionValue()));
    EXPECT_FALSE(sin.Equals(COptionValue()));
    // Number tokens compare by value: the text 2.5 equals the double 2.5, and the one-character
    // token 7 equals the int 7.
    EXPECT_TRUE(CEqParser::CEqToken(CString("2.5"), CEqParser::Number).Equals(COptionValue(2.5)));
    EXPECT_TRUE(CEqParser::CEqToken('7', CEqParser::Number).Equals(COptionValue(7)));
    EXPECT_TRUE(sin.Equals(COptionValue("SIN")));
    EXPECT_FALSE(sin.Equals(COptionValue("sin")));

    CEqParser::CEqToken copy(sin);
    // A copied token starts uncounted, whatever the count of its source.
    EXPECT_EQ(copy.RefCount(), 0);
    copy = CEqParser::CEqToken(',', CEqParser::Operator);
    EXPECT_TRUE(copy == ",");
    EXPECT_EQ(copy.TokenType(), CEqParser::Operator);
}

} // namespace
