// CRVXFileHeader: a snapshot of an rvx or rvxu file header (file fields, time
// axis, geography, item infos, custom blocks), loaded from and written to a
// Strata header. Owned by its reader; the bridges read and change the fields
// directly.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "bridges/rvx/CRVXFileHeader.h is internal to Tidewell; include its public headers only"
#endif

#include "foundation/CSmartPtr.h"
#include "foundation/VornVariant.h"
#include "runtime/CString.h"

#include <string>
#include <vector>

extern "C" {
typedef struct rvxHeader rvxHeader;
typedef struct rvxItem rvxItem;
}

namespace Vorn {

class CFileDef;
class CTemporalDef;

class CRVXFileHeader : public CSmartPtrAble {
public:
    // One item (dynamic or static): what it is, how its values are stored and
    // the equidistant axis they lie on.
    class RVXItemInfo : public CSmartPtrAble {
    public:
        // Reads info, delete value and axis from a Strata item; a non-zero
        // status when that fails. Throws a plain text for non-equidistant or
        // time-varying axes, which are not supported.
        int Load(const rvxItem* item);
        // Sets info, delete value and axis of a Strata item.
        int Store(rvxItem* item) const;
        // Values per timestep: the first axis count times every further count
        // above 1 (1 for a D0 axis).
        int ValueCount() const;

        CString name;
        int unit = 0;
        int qtyType = 999;
        CString unitText;
        CString typeText;
        int dataType = 1;
        VornVariant deleteValue;
        int axisKind = 0;
        int axisUnit = 999;
        CString axisUnitText;
        CString axisText;
        int counts[4] = {0, 0, 0, 0};
        float origins[4] = {0, 0, 0, 0};
        float spacings[4] = {0, 0, 0, 0};
        int numNodes = 0;
        int numElements = 0;
        int numLayers = 0;
        int dimension = 0;
    };

    // A named block of values that the file keeps for its application.
    class RVXCustomBlock : public CSmartPtrAble {
    public:
        // The values as ints (int blocks) or floats (float blocks); empty otherwise.
        std::vector<int> Ints() const;
        std::vector<float> Floats() const;

        CString name;
        int dataType = 4;
        int size = 0; // element count
        std::vector<unsigned char> data;
    };

    // The file and temporal definitions the header describes, shared by the
    // rvx and rvxu bridges: the file definition's title and description are
    // the header's title and application title; the time axis is converted
    // between the file's time unit and days.
    CSmartPtr<CFileDef> MakeFileDef(const CString& fileName) const;
    void TakeFileDef(CFileDef& def);
    CSmartPtr<CTemporalDef> MakeTemporalDef() const;
    void TakeTemporalDef(const CTemporalDef& def);

    CRVXFileHeader() = default;
    // Destroys the Strata header, if one is still held.
    ~CRVXFileHeader() override;
    CRVXFileHeader(const CRVXFileHeader&) = delete;
    CRVXFileHeader& operator=(const CRVXFileHeader&) = delete;

    // Fills the snapshot from `h` (which it then holds); stops at the first
    // non-zero status and returns it (1 when an item info cannot be built).
    int Load(rvxHeader* h);
    // A new Strata header made from the snapshot, held from then on; on a
    // failure nothing is held.
    int CreateStrataHeader();
    // Writes the snapshot into the held Strata header (all but its creation).
    int UpdateStrataHeader();
    // Destroys the held Strata header.
    void DestroyStrataHeader();
    // Hands the held Strata header over to the caller.
    rvxHeader* ReleaseStrataHeader();

    // Why the time axis of a loaded file cannot be one (a count below 0, a
    // start or step that is no finite time, time not moving forward, a
    // calendar start that is no date); empty when it can.
    CString TimeAxisProblem() const;

    // Nodes, elements, dimension, layers from the first custom block when it is
    // "TARN_FM" (or "FEM": dimension 2, no layers); false for any other block.
    bool MeshCounts(int& nodes, int& elements, int& dimension, int& layers) const;
    // True for the names of the custom blocks that describe a mesh.
    static bool IsMeshBlockName(const std::string& name) { return name == "TARN_FM" || name == "FEM"; }

    rvxHeader* handle = nullptr;
    int fileType = 0;
    int statType = 0;
    int dataType = 0; // the application's code: 2001, 2002 for rvxu meshes
    CString title;
    CString appTitle;
    CString projection;
    double orientation = 0; // degrees
    double miscFirst = 0;   // float 1 of "Q40_Misc"
    double miscSeventh = 0; // float 7 of "Q40_Misc"
    double longitude = 0;
    double latitude = 0;
    double timeStart = 0;
    double timeStep = 0;
    int numTimesteps = 0;
    CString startDate; // calendar axes
    CString startTime;
    int timeUnit = 1400;
    int timeAxisKind = 0; // 1 equidistant, 2 non-equidistant time; 3, 4 calendar
    std::vector<CSmartPtr<RVXItemInfo>> items;
    std::vector<CSmartPtr<RVXCustomBlock>> blocks;

private:
    int WriteStrataFields(bool created);
};

} // namespace Vorn
