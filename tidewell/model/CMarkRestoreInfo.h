// CMarkRestoreItem and CMarkRestoreInfo: the undo marks of a bridge, oldest
// first.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "model/CMarkRestoreInfo.h is internal to Tidewell; include its public headers only"
#endif

#include "foundation/CSmartPtr.h"
#include "runtime/CString.h"
#include "zidu/CQzDateTime.h"

#include <vector>

namespace Vorn {

// A named undo mark stamped with a time; both values are set at construction and can only be read
// afterwards.
class CMarkRestoreItem : public CSmartPtrAble {
public:
    CMarkRestoreItem(CQzDateTime time, const CString& name) : m_time(time), m_name(name) {}

    const CQzDateTime& Time() const { return m_time; }
    const CString& Name() const { return m_name; }

private:
    CQzDateTime m_time;
    CString m_name;
};

// The marks live in a public vector that callers fill and reorder directly; Count only reports its
// size as an int.
class CMarkRestoreInfo {
public:
    int Count() const { return static_cast<int>(marks.size()); }

    std::vector<CSmartPtr<CMarkRestoreItem>> marks;
};

} // namespace Vorn
