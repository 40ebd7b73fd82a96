/*
 * Converts between the file's static items and a finite-element mesh. CreateSpatialInfo reads the
 * items by number (1 to StaticCount), checks their lengths against each other, turns each
 * element's node ids into node positions, and builds a CFEMInfo that holds per-element bounds and
 * centres and node-to-element lists. StoreBathymetry goes the other way. It flattens a CFEMData
 * into buffers typed and sized like the items already in the file, and stores them once every
 * buffer is filled. Save brings the strata header up to date before writing the contents.
 */
#include "bridges/CRVXUReader.h"

#include "model/CFEMInfo.h"
#include "spatial/CFEMData.h"

#include <algorithm>
#include <unordered_map>

namespace Vorn {

int CRVXUReader::SetNewHeader(CSmartPtr<CRVXFileHeader> header) { return CRVXReader::SetNewHeader(header); }

// Stops at the first nonzero status. A failing SaveCopy skips both the strata update and the
// write, and the strata header is updated only in edit state with a header present.
int CRVXUReader::Save(CString fileName) {
    if (int s = SaveCopy(fileName)) return s;
    CheckSavable();
    if (State() == StateEdit && Header())
        if (int s = Status(Header()->UpdateStrataHeader())) return s;
    return WriteContents(fileName);
}

CSpatialInfo* CRVXUReader::CreateSpatialInfo() {
    // The item constants are 1-based, hence i + 1 when reading and "- 1" when indexing. An item
    // that is empty, or whose buffer length differs from the count it reports, makes the whole
    // result null.
    CRVXBuffer items[StaticCount];
    int counts[StaticCount] = {};
    for (int i = 0; i < StaticCount; ++i) {
        items[i] = ReadStaticItem(i + 1, counts[i]);
        if (!items[i] || items[i].Count() != counts[i]) return nullptr;
    }
    // Every node column must be as long as the node ids, and the per-element node counts as long
    // as the element codes. Element ids are not taken from the file: elements are numbered 1 to E
    // in item order.
    const int nodes = counts[NodeId - 1];
    const int elements = counts[ElementCode - 1];
    if (counts[NodeX - 1] != nodes || counts[NodeY - 1] != nodes || counts[NodeZ - 1] != nodes ||
        counts[NodeCode - 1] != nodes || counts[ElementNodeCount - 1] != elements)
        return nullptr;

    std::vector<CNodeDescription> nodeList(static_cast<std::size_t>(nodes));
    bool inOrder = true;
    for (int n = 0; n < nodes; ++n) {
        CNodeDescription& d = nodeList[static_cast<std::size_t>(n)];
        d.id = n + 1;
        d.code = static_cast<int>(items[NodeCode - 1].At(n));
        d.x = items[NodeX - 1].At(n);
        d.y = items[NodeY - 1].At(n);
        d.z = items[NodeZ - 1].At(n);
        // inOrder stays true only while the id item reads 1, 2, 3 and so on; ids 1, 3, 2 switch
        // lookups to the position table below.
        inOrder = inOrder && static_cast<int>(items[NodeId - 1].At(n)) == n + 1;
    }
    // Node ids 1..N in order, the usual case, map to their index without a
    // table; otherwise the first node with an id wins.
    std::unordered_map<int, int> position;
    if (!inOrder) {
        position.reserve(static_cast<std::size_t>(nodes));
        for (int n = 0; n < nodes; ++n) position.emplace(static_cast<int>(items[NodeId - 1].At(n)), n);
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
        const int k = static_cast<int>(items[ElementNodeCount - 1].At(e));
        // k must be at least 1, which keeps the centre division defined, and no more than the ids
        // not yet consumed. With 10 ids, next = 8 and k = 3, the mesh is rejected rather than read
        // past the list.
        if (k < 1 || k > ids.Count() - next) return nullptr;
        list.clear();
        CCoordinate lo, hi, sum;
        for (int j = 0; j < k; ++j) {
            const int index = indexOf(static_cast<int>(ids.At(next++)));
            if (index < 0) return nullptr;
            list.push_back(index);
            const CNodeDescription& d = nodeList[static_cast<std::size_t>(index)];
            // Bounds and centre come from the element's own nodes. For a triangle at (0,0,0),
            // (2,0,0) and (0,4,0), lo is (0,0,0), hi is (2,4,0) and the centre is the coordinate
            // sum over k, (2/3, 4/3, 0).
            if (j == 0) {
                lo = hi = CCoordinate(d.x, d.y, d.z);
            } else {
                lo = CCoordinate(std::min(lo.x, d.x), std::min(lo.y, d.y), std::min(lo.z, d.z));
                hi = CCoordinate(std::max(hi.x, d.x), std::max(hi.y, d.y), std::max(hi.z, d.z));
            }
            sum = CCoordinate(sum.x + d.x, sum.y + d.y, sum.z + d.z);
        }
        CElementDescription& d = elementList[static_cast<std::size_t>(e)];
        d.id = e + 1;
        d.code = static_cast<int>(items[ElementCode - 1].At(e));
        d.minCorner = lo;
        d.maxCorner = hi;
        d.centre = CCoordinate(sum.x / k, sum.y / k, sum.z / k);
        elementNodes.push_back(list);
    }
    // Ids left over after the last element mean the counts and the list disagree, so the mesh is
    // rejected.
    if (next != ids.Count()) return nullptr;

    // The layer count comes from the first header item, else from the header's mesh counts.
    // Without a header it stays 0, and a negative value is passed on as 0.
    int layers = 0;
    if (Header() && !Header()->items.empty()) {
        layers = Header()->items.front()->numLayers;
    } else if (Header()) {
        int n = 0, e = 0, dimension = 0;
        Header()->MeshCounts(n, e, dimension, layers);
    }
    CIndexLists nodeElements = elementNodes.Transposed(nodes);
    return new CFEMInfo(std::move(elementList), std::move(nodeList), std::move(elementNodes), std::move(nodeElements),
                        std::max(layers, 0));
}

void CRVXUReader::StoreBathymetry(AData* data) {
    CFEMData* fem = dynamic_cast<CFEMData*>(data);
    if (!fem) throw "The bathymetry of an rvxu file must be finite element data";
    const std::vector<CSmartPtr<ANode>>& nodes = *fem->Nodes();
    const std::vector<CSmartPtr<AElement>>& elements = *fem->Elements();
    const int nodeCount = static_cast<int>(nodes.size());
    const int elementCount = static_cast<int>(elements.size());

    std::vector<int> perElement(static_cast<std::size_t>(elementCount));
    std::vector<int> nodeIds;
    for (int e = 0; e < elementCount; ++e) {
        std::span<const int> list = fem->ElementNodes(e);
        perElement[static_cast<std::size_t>(e)] = static_cast<int>(list.size());
        for (int n : list) {
            ANode* node = fem->NodeAt(n);
            if (!node) throw "The mesh names a node that it does not have";
            // The file gets each node's Id(), not its position in the mesh, matching the node id
            // item that CreateSpatialInfo resolves against.
            nodeIds.push_back(node->Id());
        }
    }

    // Each static in the element type and count the file gives it.
    const int sizes[StaticCount] = {nodeCount,    nodeCount,    nodeCount,    nodeCount,
                                    nodeCount,    elementCount, elementCount, elementCount,
                                    static_cast<int>(nodeIds.size())};
    std::vector<CSmartPtr<RVXItemInfo>>& statics = StaticItems();
    CRVXBuffer buffers[StaticCount];
    for (int i = 0; i < StaticCount; ++i) {
        // Every static item must exist and hold exactly as many values as the mesh gives it, so a
        // mesh of another size throws before anything is stored. Each buffer takes the item's own
        // data type.
        if (static_cast<int>(statics.size()) <= i) throw "The file has no static items for a mesh";
        const RVXItemInfo& info = *statics[static_cast<std::size_t>(i)];
        if (info.ValueCount() != sizes[i]) throw "The mesh does not have as many nodes and elements as the file";
        buffers[i] = CRVXBuffer(info.dataType, sizes[i]);
    }
    for (int n = 0; n < nodeCount; ++n) {
        ANode& node = *nodes[static_cast<std::size_t>(n)];
        const CCoordinate& c = node.GetCoordinate();
        buffers[NodeId - 1].Set(n, node.Id());
        buffers[NodeX - 1].Set(n, c.x);
        buffers[NodeY - 1].Set(n, c.y);
        buffers[NodeZ - 1].Set(n, c.z);
        buffers[NodeCode - 1].Set(n, node.Code());
    }
    for (int e = 0; e < elementCount; ++e) {
        const AElement& element = *elements[static_cast<std::size_t>(e)];
        buffers[ElementId - 1].Set(e, element.Id());
        buffers[ElementCode - 1].Set(e, element.Code());
        buffers[ElementNodeCount - 1].Set(e, perElement[static_cast<std::size_t>(e)]);
    }
    for (int i = 0; i < static_cast<int>(nodeIds.size()); ++i) buffers[ElementNodes - 1].Set(i, nodeIds[static_cast<std::size_t>(i)]);
    for (int i = 0; i < StaticCount; ++i) StoreStaticItem(i + 1, buffers[i].Data());
}

} // namespace Vorn
