// CRVXItemFileCache: one value array written through a reader and held in a
// temporary file until the rvx file is saved. The file holds the raw values,
// count x width bytes, nothing else.
#pragma once

#include "bridges/rvx/CRVXBuffer.h"
#include "foundation/CSmartPtr.h"
#include "runtime/CString.h"

#include <cstdint>

namespace Vorn {

class CRVXItemFileCache : public CSmartPtrAble {
public:
    CRVXItemFileCache(int timestep, int item, double time, int count, int dataType, CString fileName);

    // Writes `bytes` bytes to `fileName` (created or truncated). False with
    // `error` set when the write is incomplete; a partial file is removed.
    static bool WriteFile(const CString& fileName, const void* data, std::size_t bytes, CString& error);
    // The values read back whole; empty when the file is short or unreadable.
    CRVXBuffer ReadBack() const;

    int Timestep() const { return m_timestep; } // 0 for static values
    int Item() const { return m_item; }
    double Time() const { return m_time; }
    int Count() const { return m_count; }
    std::uint16_t Width() const { return m_width; }
    int DataType() const { return m_dataType; }
    const CString& FileName() const { return m_fileName; }

private:
    int m_timestep;
    int m_item;
    double m_time;
    int m_count;
    std::uint16_t m_width;
    int m_dataType;
    CString m_fileName;
};

} // namespace Vorn
