// CRVXItemFileCache: one value array written through a reader and kept until
// the rvx file is saved: held in memory, or in a temporary file once the
// reader holds as many values in memory as it may. The file holds the raw
// values, count x width bytes, nothing else.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "bridges/rvx/CRVXItemFileCache.h is internal to Tidewell; include its public headers only"
#endif

#include "bridges/rvx/CRVXBuffer.h"
#include "foundation/CSmartPtr.h"
#include "runtime/CString.h"

#include <cstdint>

namespace Vorn {

class CRVXItemFileCache : public CSmartPtrAble {
public:
    CRVXItemFileCache(int timestep, int item, double time, int count, int dataType, CString fileName);
    // The values held in memory; no file is written for them.
    CRVXItemFileCache(int timestep, int item, double time, CRVXBuffer values, CString fileName);

    // Writes `bytes` bytes to `fileName` (created or truncated). False with
    // `error` set when the write is incomplete; a partial file is removed.
    static bool WriteFile(const CString& fileName, const void* data, std::size_t bytes, CString& error);
    // A copy of the values, or the values read back whole from the file;
    // empty when the file is short or unreadable.
    CRVXBuffer ReadBack() const;
    // The values held in memory; null when they are on file.
    const CRVXBuffer* Held() const { return m_held ? &m_held : nullptr; }

    int Timestep() const { return m_timestep; } // 0 for static values
    int Item() const { return m_item; }
    double Time() const { return m_time; }
    int Count() const { return m_count; }
    std::uint16_t Width() const { return m_width; }
    int DataType() const { return m_dataType; }
    // The file of the values, and the entry's name in the cache; no file
    // exists while the values are held in memory.
    const CString& FileName() const { return m_fileName; }

private:
    int m_timestep;
    int m_item;
    double m_time;
    int m_count;
    std::uint16_t m_width;
    int m_dataType;
    CString m_fileName;
    CRVXBuffer m_held;
};

} // namespace Vorn
