// ARVXBridge: what the rvx and rvxu bridges share: the reader and its header
// snapshot, the map of timestep times, the file and temporal definitions
// kept in the header, closing and flushing, and the reason of the last
// failure.
#pragma once

#include "model/ABridge.h"
#include "tidewell_export.h"

#include <map>

namespace Vorn {

class CItemDef;
class CRVXFileHeader;
class CRVXReader;

class TIDEWELL_EXPORT ARVXBridge : public ABridge {
public:
    ~ARVXBridge() override;

    CTWError Close() override;
    CTWError Flush() override;

    // Name: the bridge's file name; title and description: the header's
    // title and application title.
    CTWError ReadFileDefinition(CSmartPtr<CFileDef>* def) override;
    CTWError WriteFileDefinition(CSmartPtr<CFileDef> def) override;
    CTWError ReadTemporalDefinition(CSmartPtr<CTemporalDef>* def) override;
    CTWError WriteTemporalDefinition(CSmartPtr<CTemporalDef> def) override;

    // Options "FileType" 1, "StatType" 1, "TimeAxisType" 3, "DataType" 2001.
    void SetupOptions() override;
    // The time of a timestep as read or set; for one never seen, its place
    // on an equidistant axis (0 on others).
    double ReadTimestepValue(int timestep) override;
    CTWError WriteTimestepValue(int timestep, double value) override;

    // The reader and its header snapshot are internal to the library.
    CSmartPtr<CRVXFileHeader> GetRVXFileHeader() const;
    CSmartPtr<CRVXReader> Reader() const;

protected:
    explicit ARVXBridge(CTidewell* manager);

    // Opens the file through the reader, takes its header and sets the
    // options "DataType", "FileType" and "StatType" from it.
    CTWError OpenReader(const CString& fileName);
    // Reads the file, temporal, spatial and item definitions and hands each
    // to the manager. A read that fails closes the reader and fails with its
    // reason.
    CTWError TakeDefinitions(const CString& fileName);
    // A new header from the options "DataType", "StatType", "FileType" and
    // "TimeAxisType", holding the manager's file, temporal (the first item's),
    // spatial and item definitions; it becomes the bridge's header.
    CSmartPtr<CRVXFileHeader> NewHeader();
    // The manager's item definition number `item` (from 1), or null.
    CSmartPtr<CItemDef> Item(int item) const;
    // Why an item definition's undefined value cannot go into the float
    // items of file `fileName`; empty when every one can.
    CString UndefinedValueProblem(const CString& fileName) const;
    // (0, 3, 1) with the reason kept.
    CTWError Fail(CString why);
    // (5, 3, status) with the reader's text kept.
    CTWError FailStrata(int status);

    CSmartPtr<CRVXReader> m_reader;
    CSmartPtr<CRVXFileHeader> m_header;
    std::map<int, double> m_times;
};

} // namespace Vorn
