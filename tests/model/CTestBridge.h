// A test-only bridge over an in-memory "disk": enough of a file format to show
// the data manager's open, create, save and close flow, and a data object of
// plain values to read timesteps into.
#pragma once

#include "model/ABridge.h"
#include "model/CFileDef.h"
#include "model/CItemDef.h"
#include "model/CMarkRestoreInfo.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "spatial/AData.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Vorn::test {

// Values on "elements" that have no geometry.
class CTestData : public AData {
public:
    // Holds one value per element, with no nodes, layers or geometry. The element count is the
    // length of values, and the time defaults to a default-constructed date.
    CTestData(std::vector<VornVariant> initial, CQzDateTime time = CQzDateTime())
        : AData(EDataCarrier::Elements, 0, VornVariant(), 0, time, nullptr), values(std::move(initial)) {}

    // Walks values by a zero-based position that starts at -1, so next() must come before value().
    // A position outside the vector makes Current() throw std::out_of_range because at() checks
    // the index. Only the one-argument idx moves the position directly.
    class Iterator : public AElementIterator {
    public:
        explicit Iterator(CTestData& data) : m_data(data) {}
        void reset() override { m_pos = -1; }
        void value(float v) override { Current() = VornVariant(v); }
        void value(double v) override { Current() = VornVariant(v); }
        void value(const VornVariant& v) override { Current() = v; }
        const VornVariant& value() override { return Current(); }
        // Ids count from 1, one above the position.
        int id() override { return m_pos + 1; }
        // Advances, then tests the bound: with two values the calls give true, true, false, and
        // the position stays at 2 after the end.
        bool next() override { return ++m_pos < length(); }
        bool idx(int, int, int) override { return false; }
        bool idx(int, int) override { return false; }
        // Refuses an out-of-range index and leaves the position where it was.
        bool idx(int n) override {
            if (n < 0 || n >= length()) return false;
            m_pos = n;
            return true;
        }
        bool layer(int) override { return false; }
        int length() override { return static_cast<int>(m_data.values.size()); }
        CCoordinate coordinate() override { return CCoordinate(); }
        AElement* element() override { return nullptr; }

    private:
        VornVariant& Current() { return m_data.values.at(static_cast<std::size_t>(m_pos)); }
        CTestData& m_data;
        int m_pos = -1;
    };

    // The copy takes the values and the timestep; the flag is ignored.
    AData* Clone(bool) override { return new CTestData(values, Timestep()); }
    int NumNodes() const override { return 0; }
    int NumElements() const override { return static_cast<int>(values.size()); }
    int NumLayers() const override { return 0; }
    int NumDim() const override { return 0; }
    CSmartPtr<AElementIterator> GetElementIterator(bool) override { return new Iterator(*this); }

    // Public so that tests and the bridge can read and replace the values directly.
    std::vector<VornVariant> values;
};

// What the test bridge keeps of a saved file.
struct CTestFile {
    CString title;
    CTemporalDef axis;
    std::vector<std::pair<CString, long>> items; // name, unit
    // Keyed by the 1-based item number the bridge accepts and by the timestep. A timestep that was
    // never written has no entry.
    std::map<std::pair<int, int>, std::vector<double>> values; // (item, timestep)
};

class CTestBridge : public ABridge {
public:
    // When destroyed is given, the destructor sets it true, so a test can see when the manager
    // lets the bridge go; the pointer is not owned. Options are declared here because GetOption
    // and SetOption reject any name that was not declared.
    explicit CTestBridge(CTidewell* manager, bool* destroyed = nullptr) : ABridge(manager), m_destroyed(destroyed) {
        SetupOptions();
    }
    ~CTestBridge() override {
        if (m_destroyed) *m_destroyed = true;
    }

    // One store for the whole process, shared by every bridge, so a saved file outlives its bridge
    // and manager. Tests that depend on its contents clear it first.
    static std::map<std::string, CTestFile>& Disk() {
        static std::map<std::string, CTestFile> disk;
        return disk;
    }

    void SetupOptions() override {
        DeclareOption("FileType", COptionValue(2));
        DeclareOption("Title", COptionValue("untitled"));
    }

    // Works on a copy of the stored file, so later writes reach the store only through Save. A
    // missing name fails before any state changes. On success the manager gets a file definition
    // with the saved title, a copy of the saved axis, a spatial definition without a mesh, and
    // fresh items rebuilt from the saved names and units.
    CTWError Open(CString fileName) override {
        auto it = Disk().find(fileName.str());
        if (it == Disk().end()) return CTWError::Failure();
        m_file = it->second;
        FileName(fileName);
        SetOption("Title", COptionValue(m_file.title));
        CSmartPtr<CFileDef> file = new CFileDef();
        file->Title(m_file.title);
        file->Name(fileName);
        Tidewell()->FileDef(file);
        Tidewell()->DefaultTemporalDef(new CTemporalDef(m_file.axis));
        Tidewell()->DefaultSpatialDef(new CSpatialDef(nullptr));
        CSmartPtr<CItemDefinitions> items = new CItemDefinitions();
        for (const auto& [name, unit] : m_file.items) {
            CSmartPtr<CItemDef> item = new CItemDef(Tidewell());
            item->Name(name);
            item->QTYUnit(unit);
            items->Add(item);
        }
        Tidewell()->ItemDefs(items);
        OpenState(Opened);
        return CTWError::Success();
    }

    // Starts an empty file from what the manager holds now: the Title option, its default axis,
    // and each item's name and unit. Values written earlier are dropped.
    CTWError Create() override {
        m_file = CTestFile();
        m_file.title = GetOption("Title").ToString();
        m_file.axis = *Tidewell()->DefaultTemporalDef();
        CSmartPtr<CItemDefinitions> items = Tidewell()->ItemDefs();
        for (int i = 0; i < items->Count(); ++i) m_file.items.emplace_back((*items)[i]->Name(), (*items)[i]->QTYUnit());
        OpenState(Created);
        return CTWError::Success();
    }

    // Copies the axis again because writing past the end extends it after Create. For example, an
    // axis of 3 written at timestep 3 is saved with 4.
    CTWError Save(CString fileName) override {
        if (!IsOpen()) return CTWError::Failure();
        m_file.axis = *Tidewell()->DefaultTemporalDef();
        Disk()[fileName.str()] = m_file;
        FileName(fileName);
        return CTWError::Success();
    }

    // Returns whatever closeResult holds, so a test can make Close succeed or fail. The state
    // becomes Closed only for code 0.
    CTWError Close() override {
        OpenState(closeResult.code == 0 ? Closed : CloseFailed);
        return closeResult;
    }

    // Every call counts in reads, even one that fails. A missing entry fails and leaves data as it
    // was. The undefined marker comes back as an undefined value. An existing CTestData is
    // refilled in place so the caller keeps one object; any other object, or none, is replaced by
    // a new one.
    CTWError ReadItemTimestep(int item, int timestep, CSmartPtr<AData>* data) override {
        ++reads;
        auto it = m_file.values.find({item, timestep});
        if (it == m_file.values.end()) return CTWError::Failure();
        std::vector<VornVariant> values;
        for (double v : it->second) {
            VornVariant value(v);
            if (v == undefined) value.SetUndef();
            values.push_back(value);
        }
        CTestData* existing = dynamic_cast<CTestData*>(data->get());
        if (existing)
            existing->values = values; // refill the caller's object
        else
            *data = new CTestData(values);
        return CTWError::Success();
    }

    // Accepts only items 1 up to the number of saved items. The timestep is not checked, and an
    // existing entry is overwritten. Undefined values are stored as the undefined marker.
    CTWError WriteItemTimestep(int item, int timestep, CSmartPtr<AData> data) override {
        if (!IsOpen() || item < 1 || item > static_cast<int>(m_file.items.size())) return CTWError::Failure();
        std::vector<double> values;
        CSmartPtr<AValueIterator> it = data->GetValueIterator(false);
        while (it->next()) values.push_back(it->value().IsUndef() ? undefined : double(it->value()));
        m_file.values[{item, timestep}] = values;
        return CTWError::Success();
    }

    // Null unless withMarks is set, so tests can try both the case with a record and the case
    // without one.
    CMarkRestoreInfo* MarkRestoreInfo() override { return withMarks ? &marks : nullptr; }
    // Records each restored index so the test can compare them.
    void RestoreMark(int mark) override { restored.push_back(mark); }

    // The rest of the format is not needed by these tests.
    CTWError ReadItemDefinitions(CSmartPtr<CItemDefinitions>*) override { return CTWError::NotSupported(); }
    CTWError WriteItemDefinitions(CSmartPtr<CItemDefinitions>) override { return CTWError::NotSupported(); }
    CTWError ReadFileDefinition(CSmartPtr<CFileDef>*) override { return CTWError::NotSupported(); }
    CTWError WriteFileDefinition(CSmartPtr<CFileDef>) override { return CTWError::NotSupported(); }
    CTWError ReadSpatialDefinition(CSmartPtr<CSpatialDef>*) override { return CTWError::NotSupported(); }
    CTWError WriteSpatialDefinition(CSmartPtr<CSpatialDef>) override { return CTWError::NotSupported(); }
    CTWError ReadTemporalDefinition(CSmartPtr<CTemporalDef>*) override { return CTWError::NotSupported(); }
    CTWError WriteTemporalDefinition(CSmartPtr<CTemporalDef>) override { return CTWError::NotSupported(); }
    CSmartPtr<AData> AllocateItemData(int) override { return nullptr; }
    CSmartPtr<AData> AllocateSpatialData() override { return nullptr; }
    CTWError ReadSpatialTimestep(int, CSmartPtr<AData>*) override { return CTWError::NotSupported(); }
    CTWError WriteSpatialTimestep(int, CSmartPtr<AData>) override { return CTWError::NotSupported(); }
    CTWError ReadBathymetry(CSmartPtr<AData>*) override { return CTWError::NotSupported(); }
    CTWError WriteBathymetry(CSmartPtr<AData>) override { return CTWError::NotSupported(); }
    CTWError Flush() override { return CTWError::NotSupported(); }
    // Every data object passes.
    bool IsDataValid(AData&) override { return true; }
    double ReadTimestepValue(int) override { return 0.0; }
    CTWError WriteTimestepValue(int, double) override { return CTWError::NotSupported(); }

    // Marks undefined values in stored files; a value exactly equal to it is read back as
    // undefined.
    static constexpr double undefined = -1e30;
    int reads = 0;
    // Returned by Close; tests set it to choose the result.
    CTWError closeResult = CTWError::Success();
    bool withMarks = false;
    CMarkRestoreInfo marks;
    std::vector<int> restored;

private:
    CTestFile m_file;
    bool* m_destroyed;
};

} // namespace Vorn::test
