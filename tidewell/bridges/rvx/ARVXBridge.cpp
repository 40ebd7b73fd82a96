/*
 * Holds the reading and writing steps that the rvx bridges share. OpenReader opens the file
 * through m_reader, keeps the header snapshot and copies its types into the options.
 * TakeDefinitions then builds the file, temporal, spatial and item definitions from that header
 * and hands them to the manager in that order. Writing goes the other way: NewHeader builds a
 * header from the options and pushes the manager's definitions into it. Timestep times live in
 * m_times, which is cleared on open and close, and each failure keeps its text in m_lastError
 * through Fail or FailStrata.
 */
#include "bridges/rvx/ARVXBridge.h"

#include "bridges/rvx/CRVXFileHeader.h"
#include "bridges/rvx/CRVXReader.h"
#include "model/CFileDef.h"
#include "model/CItemDef.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"

namespace Vorn {

ARVXBridge::ARVXBridge(CTidewell* manager) : ABridge(manager) {}

ARVXBridge::~ARVXBridge() = default;

CSmartPtr<CRVXFileHeader> ARVXBridge::GetRVXFileHeader() const { return m_header; }

CSmartPtr<CRVXReader> ARVXBridge::Reader() const { return m_reader; }

void ARVXBridge::SetupOptions() {
    DeclareOption("FileType", 1);
    DeclareOption("StatType", 1);
    DeclareOption("TimeAxisType", 3);
    DeclareOption("DataType", 2001);
}

CTWError ARVXBridge::OpenReader(const CString& fileName) {
    // Cleared first so that a reason left by an earlier call is never reported for this one.
    m_lastError.Empty();
    if (!m_reader) return Fail("no reader");
    if (!Tidewell()) return Fail(fileName + ": the bridge has no data manager");
    // A nonzero reader status is passed on as a Strata error, with the reader's own text kept.
    if (int s = m_reader->Open(fileName)) return FailStrata(s);
    m_header = m_reader->Header();
    if (!m_header) return Fail(fileName + ": no header");
    // A header whose time axis is unusable closes the reader before failing, so the file does not
    // stay open.
    if (const CString problem = m_header->TimeAxisProblem(); !problem.IsEmpty()) {
        m_reader->Close(true);
        return Fail(fileName + ": " + problem);
    }
    // The file's own types replace the defaults from SetupOptions, so later reads of these options
    // see the file.
    SetOption("DataType", m_header->dataType);
    SetOption("FileType", m_header->fileType);
    SetOption("StatType", m_header->statType);
    FileName(fileName);
    // Times kept from a previous file are dropped, so ReadTimestepValue falls back to this
    // header's axis.
    m_times.clear();
    return CTWError::Success();
}

CTWError ARVXBridge::TakeDefinitions(const CString& fileName) {
    const auto failed = [&](const CTWError& e, const char* what) {
        if (e.IsSuccess()) return false;
        CString why = m_lastError.IsEmpty() ? m_reader->LastError() : m_lastError;
        if (why.IsEmpty()) why = fileName + ": cannot read the " + what + " definition";
        m_reader->Close(true);
        Fail(why);
        return true;
    };
    CSmartPtr<CFileDef> file;
    if (failed(ReadFileDefinition(&file), "file")) return CTWError::Failure();
    Tidewell()->FileDef(file);
    CSmartPtr<CTemporalDef> temporal;
    if (failed(ReadTemporalDefinition(&temporal), "temporal")) return CTWError::Failure();
    Tidewell()->DefaultTemporalDef(temporal);
    CSmartPtr<CSpatialDef> spatial;
    if (failed(ReadSpatialDefinition(&spatial), "spatial")) return CTWError::Failure();
    Tidewell()->DefaultSpatialDef(spatial);
    CSmartPtr<CItemDefinitions> items;
    if (failed(ReadItemDefinitions(&items), "item")) return CTWError::Failure();
    Tidewell()->ItemDefs(items);
    return CTWError::Success();
}

CSmartPtr<CRVXFileHeader> ARVXBridge::NewHeader() {
    CSmartPtr<CRVXFileHeader> header = new CRVXFileHeader();
    header->dataType = GetOption("DataType").ToInt();
    header->statType = GetOption("StatType").ToInt();
    header->fileType = GetOption("FileType").ToInt();
    header->timeAxisKind = GetOption("TimeAxisType").ToInt();
    // This must come before the Write calls below, because they change only m_header and do
    // nothing while it is null.
    m_header = header;

    CSmartPtr<CItemDefinitions> items = Tidewell()->ItemDefs();
    WriteFileDefinition(Tidewell()->FileDef());
    // The temporal definition comes from the first item when there are any items, and otherwise
    // from the manager's default.
    WriteTemporalDefinition(items && items->Count() > 0 ? (*items)[0]->TemporalDef() : Tidewell()->DefaultTemporalDef());
    WriteSpatialDefinition(Tidewell()->DefaultSpatialDef());
    WriteItemDefinitions(items);
    // The new header starts with no blocks, even after the definitions are written.
    header->blocks.clear();
    return header;
}

CTWError ARVXBridge::Close() {
    m_lastError.Empty();
    m_times.clear();
    // A nonzero close status marks the bridge CloseFailed rather than Closed.
    if (int s = m_reader->Close(true)) {
        OpenState(CloseFailed);
        return FailStrata(s);
    }
    OpenState(Closed);
    return CTWError::Success();
}

CTWError ARVXBridge::Flush() {
    if (int s = m_reader->Flush()) return FailStrata(s);
    return CTWError::Success();
}

// With no header, a bare definition holding only the file name is built. A null `def` is allowed,
// and the result is then discarded.
CTWError ARVXBridge::ReadFileDefinition(CSmartPtr<CFileDef>* def) {
    CSmartPtr<CFileDef> file;
    if (m_header)
        file = m_header->MakeFileDef(FileName());
    else {
        file = new CFileDef();
        file->Name(FileName());
    }
    if (def) *def = file;
    return CTWError::Success();
}

CTWError ARVXBridge::WriteFileDefinition(CSmartPtr<CFileDef> def) {
    // With no header or a null definition this is a no-op that still succeeds.
    if (m_header && def) m_header->TakeFileDef(*def);
    return CTWError::Success();
}

CTWError ARVXBridge::ReadTemporalDefinition(CSmartPtr<CTemporalDef>* def) {
    CSmartPtr<CTemporalDef> t;
    if (m_header)
        t = m_header->MakeTemporalDef();
    else {
        t = new CTemporalDef();
        t->SetupUndefinedDef(0);
    }
    if (def) *def = t;
    return CTWError::Success();
}

CTWError ARVXBridge::WriteTemporalDefinition(CSmartPtr<CTemporalDef> def) {
    if (m_header && def) m_header->TakeTemporalDef(*def);
    return CTWError::Success();
}

double ARVXBridge::ReadTimestepValue(int timestep) {
    // Explicit times win. Otherwise, on axis kinds 1 and 3, timeStart 100 and timeStep 60 give
    // timestep 2 the time 220.
    if (const auto it = m_times.find(timestep); it != m_times.end()) return it->second;
    if (m_header && (m_header->timeAxisKind == 1 || m_header->timeAxisKind == 3))
        return m_header->timeStart + timestep * m_header->timeStep;
    return 0.0;
}

CTWError ARVXBridge::WriteTimestepValue(int timestep, double value) {
    // A later write for the same timestep replaces the earlier time.
    m_times[timestep] = value;
    return CTWError::Success();
}

CSmartPtr<CItemDef> ARVXBridge::Item(int item) const {
    CSmartPtr<CItemDefinitions> items = Tidewell() ? Tidewell()->ItemDefs() : nullptr;
    // Numbering starts at 1, so 0 or Count()+1 gives null, as does a missing manager.
    if (!items || item < 1 || item > items->Count()) return nullptr;
    return (*items)[item - 1];
}

CString ARVXBridge::UndefinedValueProblem(const CString& fileName) const {
    CSmartPtr<CItemDefinitions> items = Tidewell() ? Tidewell()->ItemDefs() : nullptr;
    for (int i = 0; items && i < items->Count(); ++i) {
        const CItemDef& def = *(*items)[i];
        // Items with no undefined value are skipped. The others are checked as floats (type 1),
        // and the first item whose value is finite but beyond the float range, for example 1e39,
        // is reported.
        if (def.UndefValue().Type() == VornVariant::TypeEmpty) continue;
        const double undef = static_cast<double>(def.UndefValue());
        if (const std::string why = CRVXBuffer::Unfaithful(undef, 1); !why.empty())
            return CString::Formatted("%s: item '%s' has undefined value %s, %s", fileName.GetString(),
                                      def.Name().GetString(), CRVXBuffer::Text(undef).c_str(), why.c_str());
    }
    return CString();
}

CTWError ARVXBridge::Fail(CString why) {
    m_lastError = std::move(why);
    return CTWError::Failure();
}

CTWError ARVXBridge::FailStrata(int status) {
    // The reader's text is copied now, before a later reader call can replace it.
    m_lastError = m_reader->LastError();
    return CTWError::Strata(status);
}

} // namespace Vorn
