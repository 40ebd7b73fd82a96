// CFileDef: the descriptive texts of an open file.
#pragma once

#include "foundation/CSmartPtr.h"
#include "runtime/CString.h"
#include "tidewell_export.h"

namespace Vorn {

// Marker interface of file definitions.
class TIDEWELL_EXPORT IFileDef {
protected:
    // Protected and non-virtual, so an object cannot be deleted through an IFileDef pointer; that
    // does not compile.
    ~IFileDef() = default;
};

class TIDEWELL_EXPORT CFileDef : public CSmartPtrAble, public IFileDef {
public:
    CFileDef() = default;
    CFileDef(const CFileDef&) = default;

    // The non-const getters return references, so callers may edit the title, name and description
    // in place without going through the setters.
    CString& Title() { return m_title; }
    void Title(const CString& title) { m_title = title; }
    CString& Name() { return m_name; }
    void Name(const CString& name) { m_name = name; }
    CString& Description() { return m_description; }
    void Description(const CString& description) { m_description = description; }

private:
    CString m_title;
    CString m_name;
    CString m_description;
};

} // namespace Vorn
