// CEqParser: turns the text of one equation into tokens by fixed character
// sets. It never rejects input: characters outside the sets vanish, and
// malformed numbers and stray brackets pass through as tokens of their own
// kind for the compiler to judge.
#pragma once

#include "foundation/CSmartPtr.h"
#include "runtime/COptionValue.h"
#include "runtime/CString.h"
#include "tidewell_export.h"

#include <vector>

namespace Vorn {

class TIDEWELL_EXPORT CEqParser {
public:
    // Token kinds; the numbers are part of the interface (1 is unused).
    enum CharType {
        Operator = 0,   // + - * / ^ ( ) < > = & | ! , or a merged pair such as <=
        Number = 2,     // digits and points, starting with one of them
        Identifier = 3, // a letter, % or _ first, then letters, digits and points
        Bracket = 4,    // [ or ]
        Undefined = 5,  // a number run that took a letter (2x, 1e5); the end token
    };

    class CEqToken : public CSmartPtrAble {
    public:
        CEqToken() = default;
        CEqToken(char c, CharType type) : m_text(&c, 1), m_type(type) {}
        CEqToken(const CString& text, CharType type) : m_text(text), m_type(type) {}
        CEqToken(const CEqToken& o) : CSmartPtrAble(), m_text(o.m_text), m_type(o.m_type) {}
        CEqToken& operator=(const CEqToken& o) {
            m_text = o.m_text;
            m_type = o.m_type;
            return *this;
        }
        ~CEqToken() override = default;

        CharType TokenType() const { return m_type; }
        operator CString() const { return m_text; }
        // Exact, case-sensitive comparison of the text.
        bool operator==(const char* text) const { return m_text == text; }
        bool operator==(const CString& text) const { return m_text == text; }
        bool operator!=(const char* text) const { return !(*this == text); }
        bool operator!=(const CString& text) const { return !(*this == text); }
        // An empty value matches the empty text; any other is compared in its
        // text form.
        bool Equals(const COptionValue& value) const {
            return value.IsEmpty() ? m_text.IsEmpty() : m_text == value.ToString();
        }

    private:
        CString m_text;
        CharType m_type = Undefined;
    };

    using TokenList = std::vector<CSmartPtr<CEqToken>>;

    // Tokenizes `text` at once. The flag is kept for the compiler's options
    // and does not change the tokens.
    CEqParser(const CString& text, bool flag);
    CEqParser(const CEqParser&) = default;
    CEqParser& operator=(const CEqParser&) = default;
    ~CEqParser() = default;

    // A copy of the list; the tokens themselves are shared.
    TokenList Tokens() const { return m_tokens; }
    CString CommaSeparator() const { return m_separator; }

private:
    void Tokenize();
    // Joins neighbouring operator characters that form one of the
    // two-character operators (&& || <= >= != <> ==).
    void MergeOperators();

    CString m_text;
    CString m_whitespace = " \t";
    CString m_operators = "+-*/^()<>=&|!,";
    CString m_numbers = ".0123456789";
    CString m_identifiers = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz%_";
    CString m_brackets = "[]";
    CString m_separator = ",";
    TokenList m_tokens;
};

} // namespace Vorn
