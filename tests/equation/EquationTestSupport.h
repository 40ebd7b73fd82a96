// What the equation tests share: evaluating a text and reading what it gave
// or what it threw, the heap exception deleted.
#pragma once

#include "equation/CEqCompiler.h"
#include "equation/CEqCompilerException.h"
#include "equation/CEqParserException.h"
#include "foundation/CMathException.h"

#include <memory>
#include <string>

namespace Vorn::test {

// Runs f; "" when it returns, else the kind and message of what it threw:
// "parser: ...", "compiler: ..." or "math: ...".
template <class F> std::string Thrown(F&& f) {
    try {
        f();
    } catch (CEqParserException* e) {
        const std::unique_ptr<CEqParserException> owned(e);
        return "parser: " + e->Message().str();
    } catch (CEqCompilerException* e) {
        const std::unique_ptr<CEqCompilerException> owned(e);
        return "compiler: " + e->Message().str();
    } catch (CMathException* e) {
        const std::unique_ptr<CMathException> owned(e);
        return "math: " + e->Message().str();
    }
    return "";
}

// Compiles and evaluates `text` on `compiler`, keeping its variables.
inline std::string Failure(CEqCompiler& compiler, const char* text) {
    compiler.SetFunction(text);
    return Thrown([&] { compiler.Calculate(); });
}

} // namespace Vorn::test
