// CEqCompiler: compiles the text of an equation into a tree of value nodes
// and evaluates it. Leaves are numbers and named variables, inner nodes
// operators and function calls; every node holds its current value and a qty
// unit code. A variable may hold a whole item's data object, so one
// evaluation computes a derived item through the data objects' operators.
//
// Errors are thrown as heap objects: CEqParserException and
// CEqCompilerException from Compile, CMathException from Calculate. The
// compiler stays usable after any of them, its variables unchanged.
#pragma once

#include "equation/CEqParser.h"
#include "foundation/CSmartPtr.h"
#include "foundation/VornVariant.h"
#include "runtime/CString.h"
#include "tidewell_export.h"

#include <map>
#include <vector>

namespace Vorn {

class TIDEWELL_EXPORT CEqCompiler : public CSmartPtrAble {
public:
    // The node classes (CValue.h, COperator.h, CFunction.h).
    class CValue;
    class CNumber;
    class CVariable;
    class COperator;
    class CFunction;
    class CSignNeg;

    using ValueList = std::vector<CSmartPtr<CValue>>;

    // The equation "0" or `text`; with `functions`, the built-in functions.
    // The flag is handed to the tokenizer.
    explicit CEqCompiler(bool functions);
    CEqCompiler(bool functions, bool flag);
    CEqCompiler(const char* text, bool functions);
    CEqCompiler(const char* text, bool functions, bool flag);
    // The copy has the text, functions and flag, and variables of its own
    // with the same names, units and values; it compiles on first use.
    CEqCompiler(const CEqCompiler& o);
    CEqCompiler& operator=(const CEqCompiler& o);
    ~CEqCompiler() override;

    void Init(CString text, bool functions, bool flag);
    // A new equation; variables and functions are kept.
    void SetFunction(CString text);
    // Tokenizes and parses the text; the tree becomes the root.
    CSmartPtr<CValue> Compile();
    // Compiles when there is no tree yet, then evaluates the whole tree with
    // the variables' current values.
    VornVariant Calculate();

    // A new variable under `name`, replacing any earlier one.
    CSmartPtr<CVariable> DefineVariable(CString name, long unit);
    // Null when there is no such variable.
    CSmartPtr<CVariable> GetVariable(CString name) const;
    // Sets the variable, defining it with `unit` when there is none; the unit
    // of an existing variable is kept.
    void SetVariable(CString name, const VornVariant& value, long unit);
    void SetVariable(CString name, const VornVariant& value) { SetVariable(name, value, 0); }
    // Names in ascending, case-sensitive order.
    std::vector<CString> GetVariableList() const;
    int VariableCount() const { return static_cast<int>(m_variables.size()); }
    // Enters the prototype under its Name(), replacing one of that name.
    void AddFunction(CSmartPtr<CFunction> prototype);
    CEqParser::TokenList& Tokens() { return m_tokens; }

    // The message of the equation, math or library exception being handled
    // (deleting a heap one); call it only inside a catch block.
    static CString CurrentErrorMessage();

    // Deeper nesting or a taller tree fails to compile: the parser and the
    // evaluator recurse once per level.
    static constexpr int kMaxDepth = 1000;

private:
    void NextToken();
    // The five precedence levels, lowest first, and the primary.
    CSmartPtr<CValue> Relational();
    CSmartPtr<CValue> AddSub();
    CSmartPtr<CValue> MultDiv();
    CSmartPtr<CValue> Power();
    CSmartPtr<CValue> Sign();
    CSmartPtr<CValue> Paren();
    CSmartPtr<CValue> FunctionCall();
    // A level that groups to the left: operands of the next level joined by
    // the operators written a or b.
    CSmartPtr<CValue> LeftGrouped(CSmartPtr<CValue> (CEqCompiler::*operand)(), const char* a, const char* b);
    // Checks both operands and builds the node of the operator written `op`.
    CSmartPtr<CValue> Binary(const CEqParser::CEqToken& op, CSmartPtr<CValue> left, CSmartPtr<CValue> right);
    // The tree's height at `node` built over `children`; too tall fails.
    void SetHeight(CValue& node, const ValueList& children) const;

    CString m_text;
    CSmartPtr<CValue> m_root;
    CSmartPtr<CEqParser::CEqToken> m_current;
    CSmartPtr<CEqParser::CEqToken> m_lookahead;
    CEqParser::TokenList m_tokens;
    std::size_t m_position = 0;
    std::map<CString, CSmartPtr<CVariable>> m_variables;
    std::map<CString, CSmartPtr<CFunction>> m_functions;
    bool m_flag = false;
    CString m_separator = ",";
    std::vector<CSmartPtr<COperator>> m_operators;
    // Nesting of the parse in progress.
    int m_depth = 0;
};

} // namespace Vorn
