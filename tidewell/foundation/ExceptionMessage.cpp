#include "foundation/ExceptionMessage.h"

#include "foundation/CMathException.h"
#include "foundation/CNotSupportedException.h"
#include "foundation/CTWError.h"

#include <exception>
#include <memory>

namespace Vorn {

CString CurrentExceptionMessage(const char* unknown) {
    try {
        throw;
    } catch (const CString& text) {
        return text;
    } catch (const char* text) {
        return text ? CString(text) : CString(unknown);
    } catch (CNotSupportedException* e) {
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

CString MessageAbout(const CString& name, const CString& message) {
    if (!name.IsEmpty() && message.str().rfind(name.str() + ":", 0) == 0) return message;
    return name.IsEmpty() ? message : name + ": " + message;
}

} // namespace Vorn
