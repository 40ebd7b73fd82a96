// Helpers of the rvxu tests: a private TMPDIR, small flat and layered meshes,
// and a data manager set up to create an rvxu file from definitions.
#pragma once

#include "bridges/rvx/CRvxuBridge.h"
#include "model/CFEMInfo.h"
#include "model/CItemDef.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "qty/QtyCodes.h"
#include "spatial/CFEMData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <cstdio>
#include <vector>

namespace Vorn::test {

namespace fs = std::filesystem;

// A scratch directory that is also TMPDIR while it lives, so every temporary
// file of the code under test lands in it and can be counted.
class CPrivateTmp {
public:
    CPrivateTmp() {
        std::string pattern = (fs::temp_directory_path() / "rvxu_test_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_root = pattern;
        fs::create_directory(m_root / "tmp");
        fs::create_directory(m_root / "files");
        const char* old = std::getenv("TMPDIR");
        m_hadOld = old != nullptr;
        if (old) m_old = old;
        ::setenv("TMPDIR", (m_root / "tmp").c_str(), 1);
    }
    ~CPrivateTmp() {
        if (m_hadOld)
            ::setenv("TMPDIR", m_old.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ec;
        for (auto& entry : fs::recursive_directory_iterator(m_root, ec)) fs::permissions(entry, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_root, ec);
    }
    CPrivateTmp(const CPrivateTmp&) = delete;
    CPrivateTmp& operator=(const CPrivateTmp&) = delete;

    // Where the files under test are written.
    std::string File(const std::string& name) const { return (m_root / "files" / name).string(); }
    fs::path Files() const { return m_root / "files"; }
    fs::path Tmp() const { return m_root / "tmp"; }
    // Everything in TMPDIR, recursively.
    int TmpEntries() const {
        int n = 0;
        for (auto it = fs::recursive_directory_iterator(Tmp()); it != fs::recursive_directory_iterator(); ++it) ++n;
        return n;
    }
    // Names in the file directory that start with "tw_" (temporaries of a save).
    int SaveLeftovers() const {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(Files())) n += entry.path().filename().string().starts_with("tw_");
        return n;
    }

private:
    fs::path m_root;
    std::string m_old;
    bool m_hadOld = false;
};

// What a command prints on its standard output.
inline std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// A mesh from node coordinates and element node lists (0-based).
inline CSmartPtr<CFEMInfo> MakeMesh(const std::vector<CCoordinate>& points, const std::vector<std::vector<int>>& cells,
                                    int code, int layers) {
    std::vector<CNodeDescription> nodes;
    for (std::size_t i = 0; i < points.size(); ++i)
        nodes.push_back({static_cast<int>(i) + 1, static_cast<int>(i % 3), points[i].x, points[i].y, points[i].z});
    std::vector<CElementDescription> elements;
    CIndexLists elementNodes;
    for (std::size_t e = 0; e < cells.size(); ++e) {
        CElementDescription d;
        d.id = static_cast<int>(e) + 1;
        d.code = code;
        CCoordinate lo = points[cells[e][0]], hi = lo, sum;
        for (int n : cells[e]) {
            const CCoordinate& p = points[static_cast<std::size_t>(n)];
            lo = CCoordinate(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = CCoordinate(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
            sum = CCoordinate(sum.x + p.x, sum.y + p.y, sum.z + p.z);
        }
        const double k = static_cast<double>(cells[e].size());
        d.minCorner = lo;
        d.maxCorner = hi;
        d.centre = CCoordinate(sum.x / k, sum.y / k, sum.z / k);
        elements.push_back(d);
        elementNodes.push_back(cells[e]);
    }
    CIndexLists nodeElements = elementNodes.Transposed(static_cast<int>(nodes.size()));
    return new CFEMInfo(std::move(elements), std::move(nodes), std::move(elementNodes), std::move(nodeElements), layers);
}

// Six nodes, four triangles, shifted by (x0, y0): at UTM offsets the
// coordinates need double precision.
inline CSmartPtr<CFEMInfo> FlatMesh(double x0 = 0, double y0 = 0) {
    std::vector<CCoordinate> p;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) p.emplace_back(x0 + 10.125 * i + 0.001 * j, y0 + 7.5 * j + 0.003 * i, -2.0 - i - j);
    return MakeMesh(p, {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}}, 21, 0);
}

// Two triangles of four surface nodes, three node levels each (column by
// column), two layers of prisms: 12 nodes, 4 elements.
inline CSmartPtr<CFEMInfo> LayeredMesh() {
    const double xy[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    std::vector<CCoordinate> p;
    for (const auto& c : xy)
        for (int k = 0; k < 3; ++k) p.emplace_back(c[0], c[1], -4.0 + 2.0 * k);
    const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
    std::vector<std::vector<int>> cells;
    for (const auto& t : tri)
        for (int k = 0; k < 2; ++k)
            cells.push_back({t[0] * 3 + k, t[1] * 3 + k, t[2] * 3 + k, t[0] * 3 + k + 1, t[1] * 3 + k + 1,
                             t[2] * 3 + k + 1});
    return MakeMesh(p, cells, 32, 2);
}

// A data manager with an rvxu bridge; the manager owns the bridge.
struct CRvxuSession {
    CRvxuSession() : manager(new CTidewell()), bridge(new CRvxuBridge(manager.get())) {}

    // Definitions of a new file: the mesh, a time axis, the given items.
    void Define(CSmartPtr<CFEMInfo> mesh, const std::vector<std::pair<const char*, long>>& items,
                const VornVariant& undef, CString projection = "UTM-32") {
        manager->FileDef()->Title("Estuary run");
        manager->FileDef()->Description("Hydrodynamics");
        manager->DefaultSpatialDef(CSpatialDef::CreateFEMDef(projection, qtyUMetre, mesh, manager.get()));
        CSmartPtr<CItemDefinitions> defs = manager->ItemDefs();
        defs->Reset();
        for (const auto& [name, type] : items) {
            CSmartPtr<CItemDef> item = new CItemDef(manager.get());
            item->Name(name);
            item->QTYType(type);
            item->QTYUnit(qtyUMetre);
            item->UndefValue(undef);
            defs->Add(item);
        }
    }

    // Create, then write the mesh as the file's static items.
    void Create(int dataType) {
        bridge->SetOption("DataType", dataType);
        ASSERT_TRUE(bridge->Create().IsSuccess()) << bridge->LastError().GetString();
        CSmartPtr<AData> mesh;
        ASSERT_TRUE(bridge->ReadBathymetry(&mesh).IsSuccess());
        ASSERT_TRUE(bridge->WriteBathymetry(mesh).IsSuccess());
    }

    CSmartPtr<AData> Read(int item, int t) {
        CSmartPtr<AData> data;
        const CTWError e = bridge->ReadItemTimestep(item, t, &data);
        EXPECT_TRUE(e.IsSuccess()) << bridge->LastError().GetString();
        return data;
    }

    CSmartPtr<CTidewell> manager;
    CRvxuBridge* bridge; // owned by the manager
};

// The carried values of a data object (nodes or elements by its carrier).
inline std::vector<VornVariant> Values(AData& data) {
    std::vector<VornVariant> out;
    CSmartPtr<AValueIterator> it = data.GetValueIterator(false);
    while (it->next()) out.push_back(it->value());
    return out;
}

} // namespace Vorn::test
