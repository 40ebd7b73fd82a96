/*
 * Compiles equation text into a tree of value nodes by recursive descent and evaluates that tree.
 * Compile has CEqParser tokenize the text. NextToken then moves m_current and m_lookahead through
 * m_tokens, while one method per precedence level parses its operators and hands tighter levels
 * down. Operator and function nodes are built from the prototypes in m_operators and m_functions.
 * CNesting bounds the recursion depth and SetHeight bounds the tree height, both at kMaxDepth.
 * Calculate compiles on demand, and CurrentErrorMessage frees the heap exceptions these steps
 * throw.
 */
#include "equation/CEqCompiler.h"

#include "equation/CEqCompilerException.h"
#include "equation/CEqParserException.h"
#include "equation/CFunction.h"
#include "equation/CConvert.h"
#include "equation/CExtremum.h"
#include "equation/CForeach.h"
#include "equation/CIf.h"
#include "equation/CMathFunction.h"
#include "equation/COperator.h"
#include "equation/CUndef.h"
#include "equation/CVoid.h"
#include "foundation/ExceptionMessage.h"

#include <algorithm>
#include <memory>

namespace Vorn {

namespace {

// All of these share one precedence level in Relational, so '&&' and '||' bind no looser than the
// comparisons do.
bool IsRelational(const CEqParser::CEqToken& token) {
    static const char* const kRelational[] = {"&&", "||", "=", "==", "<", ">", "<=", ">=", "!=", "<>"};
    return token.TokenType() == CEqParser::Operator &&
           std::any_of(std::begin(kRelational), std::end(kRelational), [&](const char* op) { return token == op; });
}

bool IsOperator(const CEqParser::CEqToken& token, const char* a, const char* b) {
    return token.TokenType() == CEqParser::Operator && (token == a || token == b);
}

// Counts the parse's nesting for as long as it lives.
class CNesting {
public:
    // A constructor that throws runs no destructor, so the count is undone by hand to keep
    // increments and decrements matched.
    explicit CNesting(int& depth) : m_depth(depth) {
        if (++m_depth > CEqCompiler::kMaxDepth) {
            --m_depth;
            throw new CEqParserException("Equation nested too deeply.");
        }
    }
    ~CNesting() { --m_depth; }
    CNesting(const CNesting&) = delete;
    CNesting& operator=(const CNesting&) = delete;

private:
    int& m_depth;
};

} // namespace

CEqCompiler::CEqCompiler(bool functions) { Init("0", functions, false); }
CEqCompiler::CEqCompiler(bool functions, bool flag) { Init("0", functions, flag); }
CEqCompiler::CEqCompiler(const char* text, bool functions) { Init(text, functions, false); }
CEqCompiler::CEqCompiler(const char* text, bool functions, bool flag) { Init(text, functions, flag); }

CEqCompiler::CEqCompiler(const CEqCompiler& o) : CSmartPtrAble() { *this = o; }

CEqCompiler& CEqCompiler::operator=(const CEqCompiler& o) {
    // The early return is needed because m_variables is cleared before it is copied from.
    if (this == &o) return *this;
    m_flag = o.m_flag;
    m_separator = o.m_separator;
    m_functions = o.m_functions; // prototypes hold no state
    m_variables.clear();
    // Each variable is rebuilt rather than shared, so setting a value in the copy leaves the
    // original's variable alone.
    for (const auto& [name, variable] : o.m_variables) {
        CSmartPtr<CVariable> copy = new CVariable(name, variable->QtyUnit());
        copy->SetValue(*variable);
        m_variables[name] = copy;
    }
    // This resets the tree and the cursor and builds a fresh operator set, so nothing compiled
    // against the old variables survives.
    SetFunction(o.m_text);
    return *this;
}

CEqCompiler::~CEqCompiler() = default;

void CEqCompiler::Init(CString text, bool functions, bool flag) {
    // SetFunction comes first because it builds m_operators; the built-ins are then entered by
    // name and replace any function of the same name.
    SetFunction(text);
    m_flag = flag;
    if (!functions) return;
    const CSmartPtr<CFunction> builtIn[] = {
        new CAbs,  new CAcos,  new CAsin,    new CAtan,     new CCeiling, new CCos, new CCosh, new CExp,
        new CFloor, new CLog,  new CLog10,   new CMax,      new CMin,     new CSin, new CSinh, new CSqrt,
        new CTan,  new CTanh,  new CIf,      new CForeach,  new CConvert, new CUndef, new CVoid,
    };
    for (const CSmartPtr<CFunction>& function : builtIn) AddFunction(function);
}

void CEqCompiler::SetFunction(CString text) {
    m_current.reset();
    m_lookahead.reset();
    m_root.reset();
    m_text = text;
    m_operators = {new CAdd,      new CSubtract,   new CMultiply,      new CDivide, new CPower,
                   new CLessThan, new CGreaterThan, new CLessThanEq,   new CGreaterThanEq,
                   new CEqual,    new CNotEqual,   new CAnd,           new COr};
}

CSmartPtr<CEqCompiler::CValue> CEqCompiler::Compile() {
    // The root is cleared first, so a compile that throws leaves none and the next Calculate tries
    // again.
    m_root.reset();
    m_current.reset();
    m_lookahead.reset();
    const CEqParser parser(m_text, m_flag);
    m_tokens = parser.Tokens();
    m_separator = parser.CommaSeparator();
    m_position = 0;
    m_depth = 0;
    // m_lookahead was reset above, so this call loads token 0 as current and token 1 as lookahead.
    NextToken();
    CSmartPtr<CValue> root = Relational();
    // Every token must belong to the expression: a typo must not leave a
    // plausible number.
    const CString rest = *m_current;
    // The end token has empty text. For "2x+1" the tokenizer makes "2x" Undefined, Paren returns
    // null for it, and this throws Unexpected '2x'.
    if (!rest.IsEmpty()) throw new CEqParserException("Unexpected '" + rest + "' in equation.");
    // This is reached when every token was used but no operand formed. With a lone "+", Sign steps
    // past it, Paren gets the end token and returns null, and the root stays null.
    if (!root) throw new CEqParserException("Invalid equation.");
    m_root = root;
    return root;
}

VornVariant CEqCompiler::Calculate() {
    // A compile error propagates from here and m_root stays empty.
    if (!m_root) Compile();
    return m_root->GetValue();
}

CSmartPtr<CEqCompiler::CVariable> CEqCompiler::DefineVariable(CString name, long unit) {
    // Nodes already compiled keep the variable they were built with, so a replacement counts only
    // after the equation is compiled again.
    CSmartPtr<CVariable> variable = new CVariable(name, unit);
    m_variables[name] = variable;
    return variable;
}

CSmartPtr<CEqCompiler::CVariable> CEqCompiler::GetVariable(CString name) const {
    const auto found = m_variables.find(name);
    return found == m_variables.end() ? nullptr : found->second;
}

void CEqCompiler::SetVariable(CString name, const VornVariant& value, long unit) {
    CSmartPtr<CVariable> variable = GetVariable(name);
    if (!variable) variable = DefineVariable(name, unit);
    variable->SetValue(value);
}

std::vector<CString> CEqCompiler::GetVariableList() const {
    std::vector<CString> names;
    names.reserve(m_variables.size());
    for (const auto& entry : m_variables) names.push_back(entry.first);
    return names;
}

void CEqCompiler::AddFunction(CSmartPtr<CFunction> prototype) {
    if (prototype) m_functions[prototype->Name()] = prototype;
}

CString CEqCompiler::CurrentErrorMessage() {
    try {
        // Rethrowing the exception in flight is how its type is found; with none in flight,
        // std::terminate is called.
        throw;
    } catch (CEqParserException* e) {
        // Owning the pointer deletes the heap exception on every return path.
        const std::unique_ptr<CEqParserException> owned(e);
        return e ? e->Message() : CString("unknown error");
    } catch (CEqCompilerException* e) {
        const std::unique_ptr<CEqCompilerException> owned(e);
        return e ? e->Message() : CString("unknown error");
    } catch (...) {
        // Every other type, thrown by pointer or not, is left to CurrentExceptionMessage.
        return CurrentExceptionMessage();
    }
}

void CEqCompiler::NextToken() {
    // m_lookahead is empty only right after Compile, so this primes it with token 0; a blank text
    // has no tokens and fails here.
    if (!m_lookahead) {
        if (m_tokens.empty()) throw new CEqParserException("Invalid equation.");
        m_lookahead = m_tokens[0];
        m_position = 1;
    }
    m_current = m_lookahead;
    // Past the last token, each call makes a fresh end token, so m_current stays at the end
    // however often this is called. For the tokens a + b, the first call gives current a,
    // lookahead +, position 2.
    if (m_position < m_tokens.size())
        m_lookahead = m_tokens[m_position++];
    else
        m_lookahead = new CEqParser::CEqToken(); // the end token
}

CSmartPtr<CEqCompiler::CValue> CEqCompiler::Relational() {
    // Each parenthesis, function argument and right-hand relational operand comes back through
    // here, so the guard counts nesting, not tree size.
    const CNesting nesting(m_depth);
    CSmartPtr<CValue> left = AddSub();
    while (IsRelational(*m_current)) {
        const CSmartPtr<CEqParser::CEqToken> op = m_current;
        NextToken();
        // Right recursion makes a < b && c parse as a < (b && c). The recursion consumes every
        // later relational operator, so this loop runs at most once.
        CSmartPtr<CValue> right = Relational(); // groups to the right
        left = Binary(*op, left, right);
    }
    return left;
}

CSmartPtr<CEqCompiler::CValue> CEqCompiler::LeftGrouped(CSmartPtr<CValue> (CEqCompiler::*operand)(), const char* a,
                                                        const char* b) {
    // Each operand comes from the next tighter level through the member pointer, and the loop
    // builds left to right: a - b - c is (a - b) - c.
    CSmartPtr<CValue> left = (this->*operand)();
    while (IsOperator(*m_current, a, b)) {
        const CSmartPtr<CEqParser::CEqToken> op = m_current;
        NextToken();
        left = Binary(*op, left, (this->*operand)());
    }
    return left;
}

CSmartPtr<CEqCompiler::CValue> CEqCompiler::AddSub() { return LeftGrouped(&CEqCompiler::MultDiv, "+", "-"); }
CSmartPtr<CEqCompiler::CValue> CEqCompiler::MultDiv() { return LeftGrouped(&CEqCompiler::Power, "*", "/"); }
// Giving "^" twice makes it group to the left as well: 2^3^2 is (2^3)^2 = 64, not 2^9 = 512.
CSmartPtr<CEqCompiler::CValue> CEqCompiler::Power() { return LeftGrouped(&CEqCompiler::Sign, "^", "^"); }

// One sign at most, binding tighter than "^": -a^2 is (-a)^2.
CSmartPtr<CEqCompiler::CValue> CEqCompiler::Sign() {
    // Only one sign is read. In --a the second "-" reaches Paren, which returns null, so the
    // negation below throws.
    if (!IsOperator(*m_current, "+", "-")) return Paren();
    const bool negative = *m_current == "-";
    NextToken();
    CSmartPtr<CValue> operand = Paren();
    // A "+" sign is dropped even with no operand; the null then fails in Binary or Compile.
    if (!negative) return operand;
    if (!operand) throw new CEqCompilerException("Argument not supplied near - operation.");
    CSmartPtr<CValue> node = new CSignNeg(operand);
    SetHeight(*node, {operand});
    return node;
}

CSmartPtr<CEqCompiler::CValue> CEqCompiler::Paren() {
    const CEqParser::CEqToken& token = *m_current;
    if (IsOperator(token, "(", "(")) {
        NextToken();
        CSmartPtr<CValue> inner = Relational();
        // A separator ends the group too, and stays for the argument list.
        if (*m_current == m_separator) return inner;
        // An unclosed group such as (1+2 meets the empty end token and throws here.
        if (*m_current != ")") throw new CEqParserException("Unmatched parenthesis in equation.");
        NextToken();
        return inner;
    }
    if (token.TokenType() == CEqParser::Number) {
        // The token text goes to CNumber as it is. A run such as 1.2.3 is still a Number token, so
        // reading it is left to CNumber.
        CSmartPtr<CValue> number = new CNumber(CString(token));
        NextToken();
        return number;
    }
    // Undefined tokens, brackets and operators other than "(" give no operand; the caller decides
    // whether that is an error.
    if (token.TokenType() != CEqParser::Identifier) return nullptr;
    // The lookahead tells a call from a variable, so a variable name followed by "(" is looked up
    // as a function.
    if (*m_lookahead == "(") return FunctionCall();
    const CString name = token;
    CSmartPtr<CValue> variable = GetVariable(name);
    // Variables must exist at compile time; their values are read only when Calculate runs.
    if (!variable) throw new CEqCompilerException("Variable not defined - " + name);
    NextToken();
    return variable;
}

CSmartPtr<CEqCompiler::CValue> CEqCompiler::FunctionCall() {
    const CString name = *m_current;
    const auto found = m_functions.find(name);
    if (found == m_functions.end()) throw new CEqParserException("Function not found - " + name);
    const CSmartPtr<CFunction> prototype = found->second;
    NextToken();
    ValueList arguments;
    if (prototype->Name() == "foreach") {
        // foreach(x in v, expression): x is defined in v's unit.
        NextToken();
        const CString loop = *m_current;
        if (loop.IsEmpty() || *m_lookahead != "in") throw new CEqParserException("Syntax error in foreach expression");
        NextToken();
        NextToken();
        const CString collectionName = *m_current;
        CSmartPtr<CVariable> collection = GetVariable(collectionName);
        if (!collection) throw new CEqCompilerException("Variable not defined - " + collectionName);
        // The loop variable stays in m_variables, replacing any variable of that name.
        arguments.push_back(DefineVariable(loop, collection->QtyUnit()));
        arguments.push_back(collection);
        NextToken();
    }
    do {
        // The first pass steps off "(", and each later pass steps off a separator.
        NextToken();
        CSmartPtr<CValue> argument = Relational();
        // An empty list such as max() fails here, because Paren gives no operand for ")".
        if (!argument) throw new CEqCompilerException("Argument not supplied near " + name + " operation.");
        arguments.push_back(argument);
    } while (*m_current == m_separator);
    NextToken(); // past the token that ends the list, whatever it is
    CSmartPtr<CValue> node = prototype->Create(arguments);
    SetHeight(*node, arguments);
    return node;
}

CSmartPtr<CEqCompiler::CValue> CEqCompiler::Binary(const CEqParser::CEqToken& op, CSmartPtr<CValue> left,
                                                   CSmartPtr<CValue> right) {
    // These checks catch a missing operand on either side. In "1 +" the right is null; in "* 2"
    // the left is null.
    if (!left || !right)
        throw new CEqCompilerException("Argument not supplied near " + CString(op) + " operation.");
    // The first prototype in m_operators that matches the token builds the node, so list order
    // settles any overlap.
    for (const CSmartPtr<COperator>& prototype : m_operators) {
        if (!prototype->Matches(op)) continue;
        CSmartPtr<CValue> node = prototype->Create(left, right);
        SetHeight(*node, {left, right});
        return node;
    }
    throw new CEqParserException("Invalid operator in equation.");
}

void CEqCompiler::SetHeight(CValue& node, const ValueList& children) const {
    int height = 0;
    // The height is one more than the tallest child. Unlike CNesting, it also grows inside loops:
    // 1+1+...+1 has nesting 1, yet each "+" adds a level, so about a thousand of them fail here.
    for (const CSmartPtr<CValue>& child : children) height = std::max(height, child->m_height);
    if (height + 1 > kMaxDepth) throw new CEqParserException("Equation nested too deeply.");
    node.m_height = height + 1;
}

} // namespace Vorn
