/*
 * Splits equation text into tokens in one pass, then joins neighbouring operator characters into
 * two-character operators. Number and identifier characters gather in a pending run, and the run's
 * first character fixes its kind. Each operator or bracket character becomes a token by itself.
 * Whitespace and unknown characters only end the pending run.
 */
#include "equation/CEqParser.h"

#include <cstring>

namespace Vorn {

namespace {

// strchr also finds the terminating '\0', so without the first test every set would contain it.
bool In(const CString& set, char c) { return c != '\0' && std::strchr(set.GetString(), c) != nullptr; }

} // namespace

CEqParser::CEqParser(const CString& text, bool /*flag*/) : m_text(text) { Tokenize(); }

void CEqParser::Tokenize() {
    CString pending;
    CharType pendingType = Undefined;
    const auto flush = [&] {
        if (pending.IsEmpty()) return;
        m_tokens.push_back(new CEqToken(pending, pendingType));
        pending.Empty();
    };
    for (char c : m_text.str()) {
        if (In(m_whitespace, c)) {
            flush();
        } else if (In(m_operators, c)) {
            flush();
            m_tokens.push_back(new CEqToken(c, Operator));
            pendingType = Undefined;
        } else if (In(m_brackets, c)) {
            flush();
            m_tokens.push_back(new CEqToken(c, Bracket));
            pendingType = Undefined;
        } else if (In(m_numbers, c)) {
            // A digit or point keeps the run's kind, so x1 stays an Identifier.
            if (pending.IsEmpty()) pendingType = Number;
            pending += c;
        } else if (In(m_identifiers, c)) {
            if (pending.IsEmpty()) pendingType = Identifier;
            else if (pendingType != Identifier) pendingType = Undefined;
            pending += c;
        } else {
            flush();
            pendingType = Undefined;
        }
    }
    flush();
    MergeOperators();
}

void CEqParser::MergeOperators() {
    static const char* const kPairs[] = {"&&", "||", "<=", ">=", "!=", "<>", "=="};
    TokenList merged;
    merged.reserve(m_tokens.size());
    for (std::size_t i = 0; i < m_tokens.size(); ++i) {
        const CEqToken& token = *m_tokens[i];
        // Whitespace makes no token, so "< =" also merges into "<=". Merging goes left to right,
        // so "<==" gives "<=" and then "=".
        if (token.TokenType() == Operator && i + 1 < m_tokens.size() && m_tokens[i + 1]->TokenType() == Operator) {
            const CString pair = CString(token) + CString(*m_tokens[i + 1]);
            bool isPair = false;
            for (const char* p : kPairs) isPair = isPair || pair == p;
            if (isPair) {
                merged.push_back(new CEqToken(pair, Operator));
                ++i;
                continue;
            }
        }
        merged.push_back(m_tokens[i]);
    }
    m_tokens = std::move(merged);
}

} // namespace Vorn
