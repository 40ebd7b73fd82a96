/*
 * Turns the exception being handled into a one-line text, and prefixes a message with the name it
 * concerns unless it already names itself or another file.
 */
#include "foundation/ExceptionMessage.h"

#include "foundation/CMathException.h"
#include "foundation/CNotSupportedException.h"
#include "foundation/CTWError.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace Vorn {

CString CurrentExceptionMessage(const char* unknown) {
    try {
        // Rethrows the active exception so the clauses below sort it by kind; called with none
        // active, std::terminate runs.
        throw;
    } catch (const CString& text) {
        return text;
    } catch (const char* text) {
        return text ? CString(text) : CString(unknown);
    } catch (CNotSupportedException* e) {
        // The pointer is owned here; the returned copy of the message is made before owned deletes
        // the object.
        const std::unique_ptr<CNotSupportedException> owned(e);
        return e ? e->Message() : CString(unknown);
    } catch (CMathException* e) {
        const std::unique_ptr<CMathException> owned(e);
        return e ? e->Message() : CString(unknown);
    } catch (const CTWError& e) {
        return CString::Formatted("failed (source %d, severity %d, code %d)", int(e.source), int(e.severity), e.code);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return unknown;
}

namespace {

// True when the message starts with a path of its own ("/tmp: ...",
// "./out.mesh: ..."): it is about that file (TMPDIR, say), not the one named.
bool NamesAFile(const std::string& message) {
    const std::size_t colon = message.find(": ");
    // colon == 0 is refused because front() needs a non-empty prefix.
    if (colon == std::string::npos || colon == 0) return false;
    const std::string_view first(message.data(), colon);
    return (first.front() == '/' || first.starts_with("./") || first.starts_with("../")) &&
           first.find(' ') == std::string_view::npos;
}

} // namespace

CString MessageAbout(const CString& name, const CString& message) {
    // rfind from position 0 is a prefix test: name "a.mesh" with message "bad header" gives
    // "a.mesh: bad header", while "a.mesh: bad header" comes back unchanged.
    if (name.IsEmpty() || message.str().rfind(name.str() + ":", 0) == 0 || NamesAFile(message.str())) return message;
    return name + ": " + message;
}

} // namespace Vorn
