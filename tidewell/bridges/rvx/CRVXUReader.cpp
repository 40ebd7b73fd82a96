#include "bridges/rvx/CRVXUReader.h"

#include "model/CFEMInfo.h"
#include "spatial/CFEMData.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace Vorn {

namespace {

// The names Create gives the nine static items, for files without names.
const char* const kStaticNames[CRVXUReader::StaticCount] = {
    "node id",      "x coordinate",  "y coordinate",        "z coordinate", "node code",
    "element id",   "element code",  "# nodes in elements", "indeces of nodes in element"};

} // namespace

int CRVXUReader::SetNewHeader(CSmartPtr<CRVXFileHeader> header) { return CRVXReader::SetNewHeader(header); }

int CRVXUReader::Save(CString fileName) {
    if (int s = SaveCopy(fileName)) return s;
    CheckSavable();
    if (State() == StateEdit && Header())
        if (int s = Status(Header()->UpdateStrataHeader())) return s;
    return WriteContents(fileName);
}

CString CRVXUReader::StaticName(int item) {
    const std::vector<CSmartPtr<RVXItemInfo>>& statics = StaticItems();
    if (item >= 1 && item <= static_cast<int>(statics.size()) && !statics[item - 1]->name.IsEmpty())
        return statics[static_cast<std::size_t>(item - 1)]->name;
    return item >= 1 && item <= StaticCount ? CString(kStaticNames[item - 1]) : CString::Formatted("%d", item);
}

CSpatialInfo* CRVXUReader::NoMesh(CString why) {
    SetLastError(FileName() + ": " + why);
    return nullptr;
}

CSpatialInfo* CRVXUReader::CreateSpatialInfo() {
    CRVXBuffer items[StaticCount];
    int counts[StaticCount] = {};
    for (int i = 0; i < StaticCount; ++i) {
        items[i] = ReadStaticItem(i + 1, counts[i]);
        if (!items[i] || items[i].Count() != counts[i])
            return NoMesh(CString::Formatted("static item %d '%s' cannot be read as a mesh item", i + 1,
                                             StaticName(i + 1).GetString()));
    }
    const int nodes = counts[NodeId - 1];
    const int elements = counts[ElementCode - 1];
    for (int item : {NodeX, NodeY, NodeZ, NodeCode})
        if (counts[item - 1] != nodes)
            return NoMesh(CString::Formatted("static item '%s' has %d values, '%s' %d", StaticName(item).GetString(),
                                             counts[item - 1], StaticName(NodeId).GetString(), nodes));
    if (counts[ElementNodeCount - 1] != elements)
        return NoMesh(CString::Formatted("static item '%s' has %d values, '%s' %d",
                                         StaticName(ElementNodeCount).GetString(), counts[ElementNodeCount - 1],
                                         StaticName(ElementCode).GetString(), elements));

    // The mesh counts of the header's block: a layered mesh has at least two
    // levels of nodes and one element per layer.
    int blockNodes = nodes, blockElements = elements, dimension = 2, layers = 0;
    if (Header() && Header()->MeshCounts(blockNodes, blockElements, dimension, layers)) {
        const CString block = Header()->blocks.front()->name;
        if (blockNodes != nodes || blockElements != elements)
            return NoMesh(CString::Formatted("custom block '%s' gives %s and %s, the static items %d and %d",
                                             block.GetString(), CString::Counted(blockNodes, "node").GetString(),
                                             CString::Counted(blockElements, "element").GetString(), nodes,
                                             elements));
        if (dimension != 2 && dimension != 3)
            return NoMesh(CString::Formatted("custom block '%s' gives dimension %d, not 2 or 3", block.GetString(),
                                             dimension));
        if (layers < 0 || (dimension == 3) != (layers > 0) || (layers > 0 && (layers >= nodes || layers > elements)))
            return NoMesh(CString::Formatted("custom block '%s' gives %d layers in dimension %d, which %d nodes and "
                                             "%d elements cannot make",
                                             block.GetString(), layers, dimension, nodes, elements));
    }

    // Integer items of other writers may be stored as floats: only exact
    // ints are taken.
    CString bad;
    const auto intAt = [&](int item, int i, int& out) {
        if (items[item - 1].IntAt(i, out)) return true;
        bad = CString::Formatted("static item '%s' has %s at position %d, not an integer that fits an int",
                                 StaticName(item).GetString(), items[item - 1].Text(i).c_str(), i + 1);
        return false;
    };

    std::vector<CNodeDescription> nodeList(static_cast<std::size_t>(nodes));
    std::vector<int> nodeIds(static_cast<std::size_t>(nodes));
    bool inOrder = true;
    for (int n = 0; n < nodes; ++n) {
        CNodeDescription& d = nodeList[static_cast<std::size_t>(n)];
        int& id = nodeIds[static_cast<std::size_t>(n)];
        if (!intAt(NodeCode, n, d.code) || !intAt(NodeId, n, id)) return NoMesh(bad);
        d.id = n + 1;
        for (int item : {NodeX, NodeY, NodeZ})
            if (!std::isfinite(items[item - 1].At(n)))
                return NoMesh(CString::Formatted("static item '%s' has %s at position %d, not a finite coordinate",
                                                 StaticName(item).GetString(), items[item - 1].Text(n).c_str(), n + 1));
        d.x = items[NodeX - 1].At(n);
        d.y = items[NodeY - 1].At(n);
        d.z = items[NodeZ - 1].At(n);
        inOrder = inOrder && id == n + 1;
    }
    // Node ids 1..N in order, the usual case, map to their index without a
    // table; otherwise the first node with an id wins.
    std::unordered_map<int, int> position;
    if (!inOrder) {
        position.reserve(static_cast<std::size_t>(nodes));
        for (int n = 0; n < nodes; ++n) position.emplace(nodeIds[static_cast<std::size_t>(n)], n);
    }
    auto indexOf = [&](int id) {
        if (inOrder) return id >= 1 && id <= nodes ? id - 1 : -1;
        const auto found = position.find(id);
        return found == position.end() ? -1 : found->second;
    };

    const CRVXBuffer& ids = items[ElementNodes - 1];
    std::vector<CElementDescription> elementList(static_cast<std::size_t>(elements));
    CIndexLists elementNodes;
    elementNodes.reserve(static_cast<std::size_t>(elements), static_cast<std::size_t>(ids.Count()));
    std::vector<int> list;
    int next = 0;
    for (int e = 0; e < elements; ++e) {
        int k = 0;
        if (!intAt(ElementNodeCount, e, k)) return NoMesh(bad);
        // Triangles and quadrilaterals; in layers, prisms and hexahedra.
        const int fewest = layers > 0 ? 6 : 3, most = layers > 0 ? 8 : 4;
        if (k != fewest && k != most)
            return NoMesh(CString::Formatted("static item '%s' has %d at position %d, not %d or %d as elements of a "
                                             "%s mesh have",
                                             StaticName(ElementNodeCount).GetString(), k, e + 1, fewest, most,
                                             layers > 0 ? "layered" : "flat"));
        if (k < 1 || k > ids.Count() - next)
            return NoMesh(CString::Formatted("element %d has %s, but '%s' holds %d more", e + 1,
                                             CString::Counted(k, "node").GetString(),
                                             StaticName(ElementNodes).GetString(), ids.Count() - next));
        list.clear();
        CCoordinate lo, hi, sum;
        for (int j = 0; j < k; ++j) {
            int id = 0;
            if (!intAt(ElementNodes, next, id)) return NoMesh(bad);
            const int index = indexOf(id);
            if (index < 0)
                return NoMesh(CString::Formatted("static item '%s' has node id %d at position %d, not a node of "
                                                 "the mesh",
                                                 StaticName(ElementNodes).GetString(), id, next + 1));
            ++next;
            list.push_back(index);
            const CNodeDescription& d = nodeList[static_cast<std::size_t>(index)];
            if (j == 0) {
                lo = hi = CCoordinate(d.x, d.y, d.z);
            } else {
                lo = CCoordinate(std::min(lo.x, d.x), std::min(lo.y, d.y), std::min(lo.z, d.z));
                hi = CCoordinate(std::max(hi.x, d.x), std::max(hi.y, d.y), std::max(hi.z, d.z));
            }
            sum = CCoordinate(sum.x + d.x, sum.y + d.y, sum.z + d.z);
        }
        CElementDescription& d = elementList[static_cast<std::size_t>(e)];
        if (!intAt(ElementCode, e, d.code)) return NoMesh(bad);
        d.id = e + 1;
        d.minCorner = lo;
        d.maxCorner = hi;
        d.centre = CCoordinate(sum.x / k, sum.y / k, sum.z / k);
        elementNodes.push_back(list);
    }
    if (next != ids.Count())
        return NoMesh(CString::Formatted("static item '%s' has %d values, the elements use %d",
                                         StaticName(ElementNodes).GetString(), ids.Count(), next));

    CIndexLists nodeElements = elementNodes.Transposed(nodes);
    return new CFEMInfo(std::move(elementList), std::move(nodeList), std::move(elementNodes), std::move(nodeElements),
                        layers);
}

void CRVXUReader::StoreBathymetry(AData* data) {
    CFEMData* fem = dynamic_cast<CFEMData*>(data);
    if (!fem) throw "the bathymetry of an rvxu file must be finite element data";
    const int nodeCount = fem->NumNodes();
    const int elementCount = fem->NumElements();

    std::vector<int> perElement(static_cast<std::size_t>(elementCount));
    std::vector<int> nodeIds;
    for (int e = 0; e < elementCount; ++e) {
        std::span<const int> list = fem->ElementNodes(e);
        perElement[static_cast<std::size_t>(e)] = static_cast<int>(list.size());
        for (int n : list) {
            if (n < 0 || n >= nodeCount) throw "the mesh names a node that it does not have";
            nodeIds.push_back(fem->NodeId(n));
        }
    }

    // Each static in the element type and count the file gives it.
    const int sizes[StaticCount] = {nodeCount,    nodeCount,    nodeCount,    nodeCount,
                                    nodeCount,    elementCount, elementCount, elementCount,
                                    static_cast<int>(nodeIds.size())};
    std::vector<CSmartPtr<RVXItemInfo>>& statics = StaticItems();
    CRVXBuffer buffers[StaticCount];
    for (int i = 0; i < StaticCount; ++i) {
        if (static_cast<int>(statics.size()) <= i) throw "the file has no static items for a mesh";
        const RVXItemInfo& info = *statics[static_cast<std::size_t>(i)];
        if (info.ValueCount() != sizes[i]) throw "the mesh does not have as many nodes and elements as the file";
        buffers[i] = CRVXBuffer(info.dataType, sizes[i]);
    }
    for (int n = 0; n < nodeCount; ++n) {
        const CCoordinate c = fem->NodeCoordinate(n);
        buffers[NodeId - 1].Set(n, fem->NodeId(n));
        buffers[NodeX - 1].Set(n, c.x);
        buffers[NodeY - 1].Set(n, c.y);
        buffers[NodeZ - 1].Set(n, c.z);
        buffers[NodeCode - 1].Set(n, fem->NodeCode(n));
    }
    for (int e = 0; e < elementCount; ++e) {
        buffers[ElementId - 1].Set(e, fem->ElementId(e));
        buffers[ElementCode - 1].Set(e, fem->ElementCode(e));
        buffers[ElementNodeCount - 1].Set(e, perElement[static_cast<std::size_t>(e)]);
    }
    for (int i = 0; i < static_cast<int>(nodeIds.size()); ++i) buffers[ElementNodes - 1].Set(i, nodeIds[static_cast<std::size_t>(i)]);
    for (int i = 0; i < StaticCount; ++i) StoreStaticItem(i + 1, buffers[i].Data());
}

} // namespace Vorn
