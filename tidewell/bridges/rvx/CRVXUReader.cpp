/*
 * Turns the nine static items of a flexible-mesh file into a CFEMInfo, and writes a finite-element
 * data object back as those nine items. CreateSpatialInfo first takes each static's data type and
 * count from its info and checks the counts against each other and against the header's block. It
 * then reads, in order, node coordinates and codes, node ids, nodes per element, element node ids
 * and element codes; the node-id table must exist before element node ids can become indices.
 * Every rejection goes through NoMesh, which records the reason and yields null. StoreBathymetry
 * runs the other way, filling one buffer per static in the file's own data type before storing any
 * of them.
 */
#include "bridges/rvx/CRVXUReader.h"

#include "model/CFEMInfo.h"
#include "spatial/CFEMData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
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
    // A nonzero status from SaveCopy ends the save before any header update or write.
    if (int s = SaveCopy(fileName)) return s;
    CheckSavable();
    // Only a file in edit state that has a header gets its strata header refreshed, and a nonzero
    // status from that stops the write.
    if (State() == StateEdit && Header())
        if (int s = Status(Header()->UpdateStrataHeader())) return s;
    return WriteContents(fileName);
}

CString CRVXUReader::StaticName(int item) {
    const std::vector<CSmartPtr<RVXItemInfo>>& statics = StaticItems();
    // A name stored in the file wins. An item beyond the file's statics, or one with an empty
    // name, falls back to the default table or plain digits: item 3 gives "y coordinate" and item
    // 12 gives "12".
    if (item >= 1 && item <= static_cast<int>(statics.size()) && !statics[item - 1]->name.IsEmpty())
        return statics[static_cast<std::size_t>(item - 1)]->name;
    return item >= 1 && item <= StaticCount ? CString(kStaticNames[item - 1]) : CString::Formatted("%d", item);
}

// Returning null lets each check in CreateSpatialInfo fail with a single return statement.
CSpatialInfo* CRVXUReader::NoMesh(CString why) {
    SetLastError(FileName() + ": " + why);
    return nullptr;
}

// The result is allocated with new. Null comes only through NoMesh, after the reason has been set.
CSpatialInfo* CRVXUReader::CreateSpatialInfo() {
    // Types and counts from the static items' infos; values are read below,
    // each straight into where the mesh keeps it when the file stores it in
    // that type.
    const std::vector<CSmartPtr<RVXItemInfo>>& statics = StaticItems();
    int counts[StaticCount] = {}, types[StaticCount] = {};
    const auto unreadable = [&](int item) {
        return CString::Formatted("static item %d '%s' cannot be read as a mesh item", item,
                                  StaticName(item).GetString());
    };
    // All nine statics must exist with data type 1 to 4. A file with fewer statics fails at the
    // first missing index.
    for (int i = 0; i < StaticCount; ++i) {
        const RVXItemInfo* info = i < static_cast<int>(statics.size()) ? statics[static_cast<std::size_t>(i)].get() : nullptr;
        // Data types outside 1..4 are refused before any value is read.
        if (!info || info->dataType < 1 || info->dataType > 4) return NoMesh(unreadable(i + 1));
        counts[i] = info->ValueCount();
        types[i] = info->dataType;
    }
    // The node count comes from the node id item and the element count from the element code item.
    // The coordinate, node code and nodes-per-element items must match them.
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
    // When the header supplies block counts, they must equal the static counts, and its dimension
    // and layer count must agree with each other and with the mesh.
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
        // Dimension 3 goes with a positive layer count and dimension 2 with zero. With layers set
        // there must be more nodes than layers and no fewer elements than layers: 4 layers need at
        // least 5 nodes and 4 elements.
        if (layers < 0 || (dimension == 3) != (layers > 0) || (layers > 0 && (layers >= nodes || layers > elements)))
            return NoMesh(CString::Formatted("custom block '%s' gives %d layers in dimension %d, which %d nodes and "
                                             "%d elements cannot make",
                                             block.GetString(), layers, dimension, nodes, elements));
    }

    // Holds the reason for the last failed read, so the lambdas can return bool and the caller
    // hands bad to NoMesh.
    CString bad;
    // Static `item` into `out` (its count of values) as ints. Integer items of
    // other writers may be stored as floats: only exact ints are taken.
    const auto readInts = [&](int item, int* out) {
        const int n = counts[item - 1];
        // A type 4 item is read straight into out. Any other type, or a failed direct read, falls
        // back to the generic buffer and its IntAt check.
        if (types[item - 1] == 4 && ReadStaticValues(item, 4, out, n)) return true;
        int count = 0;
        const CRVXBuffer values = ReadStaticItem(item, count);
        // Both the count the read reports and the buffer's own count must equal the info's count,
        // so a short item is rejected rather than partly used.
        if (!values || count != n || values.Count() != n) {
            bad = unreadable(item);
            return false;
        }
        for (int i = 0; i < n; ++i)
            if (!values.IntAt(i, out[i])) {
                bad = CString::Formatted("static item '%s' has %s at position %d, not an integer that fits an int",
                                         StaticName(item).GetString(), values.Text(i).c_str(), i + 1);
                return false;
            }
        return true;
    };
    // A coordinate static into `out` as doubles; each must be finite.
    const auto readCoordinates = [&](int item, double* out) {
        const int n = counts[item - 1];
        // The fallback converts any stored type to double through At. The finiteness check below
        // runs on both paths.
        if (types[item - 1] != 2 || !ReadStaticValues(item, 2, out, n)) {
            int count = 0;
            const CRVXBuffer values = ReadStaticItem(item, count);
            if (!values || count != n || values.Count() != n) {
                bad = unreadable(item);
                return false;
            }
            for (int i = 0; i < n; ++i) out[i] = values.At(i);
        }
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(out[i])) {
                bad = CString::Formatted("static item '%s' has %s at position %d, not a finite coordinate",
                                         StaticName(item).GetString(),
                                         CRVXBuffer::Text(out[i], types[item - 1]).c_str(), i + 1);
                return false;
            }
        return true;
    };

    const auto nodeCount = static_cast<std::size_t>(nodes);
    // Each node static straight into its column of the mesh.
    CFEMInfo::CNodeColumns nodeList;
    // Each column is sized before reading, because the lambda writes count values into data().
    for (auto [item, column] : {std::pair{NodeX, &nodeList.x}, std::pair{NodeY, &nodeList.y}, std::pair{NodeZ, &nodeList.z}}) {
        column->resize(nodeCount);
        if (!readCoordinates(item, column->data())) return NoMesh(bad);
    }
    nodeList.codes.resize(nodeCount);
    if (!readInts(NodeCode, nodeList.codes.data())) return NoMesh(bad);
    std::vector<int> ints(nodeCount);
    // Node ids 1..N in order, the usual case, map to their index without a
    // table; otherwise the first node with an id wins.
    if (!readInts(NodeId, ints.data())) return NoMesh(bad);
    bool inOrder = true;
    // For ids 10, 11, 12 the first is not 1, so inOrder is false and the map is built.
    for (std::size_t n = 0; n < nodeCount; ++n) inOrder &= ints[n] == static_cast<int>(n) + 1;
    std::unordered_map<int, int> position;
    if (!inOrder) {
        position.reserve(nodeCount);
        // emplace keeps an existing key, so with duplicate ids the earliest node's index is the
        // one used.
        for (int n = 0; n < nodes; ++n) position.emplace(ints[static_cast<std::size_t>(n)], n);
    }
    // Swapping with an empty vector releases the id array's memory before the element arrays are
    // read.
    std::vector<int>().swap(ints);

    // Nodes per element become the offsets of the element-to-node lists.
    const auto elementCount = static_cast<std::size_t>(elements);
    const int total = counts[ElementNodes - 1];
    std::vector<int> offsets(elementCount + 1);
    // The counts land in offsets[1..E], which leaves offsets[0] at zero for the running sum below.
    if (!readInts(ElementNodeCount, offsets.data() + 1)) return NoMesh(bad);
    // Triangles and quadrilaterals; in layers, prisms and hexahedra.
    const int fewest = layers > 0 ? 6 : 3, most = layers > 0 ? 8 : 4;
    // Counts [3, 4, 3] become offsets [0, 3, 7, 10], and the element node item must then hold
    // exactly 10 values.
    int next = 0;
    for (std::size_t e = 0; e < elementCount; ++e) {
        const int k = offsets[e + 1];
        if (k != fewest && k != most)
            return NoMesh(CString::Formatted("static item '%s' has %d at position %zu, not %d or %d as elements of a "
                                             "%s mesh have",
                                             StaticName(ElementNodeCount).GetString(), k, e + 1, fewest, most,
                                             layers > 0 ? "layered" : "flat"));
        // Written as k > total - next so that the comparison cannot overflow while next stays at
        // most total.
        if (k > total - next)
            return NoMesh(CString::Formatted("element %zu has %s, but '%s' holds %d more", e + 1,
                                             CString::Counted(k, "node").GetString(),
                                             StaticName(ElementNodes).GetString(), total - next));
        next += k;
        offsets[e + 1] = next;
    }
    if (next != total)
        return NoMesh(CString::Formatted("static item '%s' has %d values, the elements use %d",
                                         StaticName(ElementNodes).GetString(), total, next));

    // Node ids become node indices in place.
    CIntArray elementNodes(static_cast<std::size_t>(total));
    // Node ids are read into the array that then holds node indices, each replaced in place.
    if (!readInts(ElementNodes, elementNodes.data())) return NoMesh(bad);
    const auto notANode = [&](std::size_t i, int id) {
        return NoMesh(CString::Formatted("static item '%s' has node id %d at position %zu, not a node of the mesh",
                                         StaticName(ElementNodes).GetString(), id, i + 1));
    };
    // The unsigned subtraction turns id 0 and negative ids into very large values, so one
    // comparison rejects them. With 5 nodes, id 6 gives 5 and id 0 gives the largest unsigned
    // value, and neither is below 5.
    if (inOrder) {
        const auto limit = static_cast<unsigned>(nodes);
        for (std::size_t i = 0; i < elementNodes.size(); ++i) {
            const unsigned index = static_cast<unsigned>(elementNodes[i]) - 1u;
            if (index >= limit) return notANode(i, elementNodes[i]);
            elementNodes[i] = static_cast<int>(index);
        }
    } else {
        // Ids missing from the table fail here. A duplicated id resolves to the first node that
        // had it.
        for (std::size_t i = 0; i < elementNodes.size(); ++i) {
            const auto found = position.find(elementNodes[i]);
            if (found == position.end()) return notANode(i, elementNodes[i]);
            elementNodes[i] = found->second;
        }
    }

    std::vector<int> codes(elementCount);
    if (!readInts(ElementCode, codes.data())) return NoMesh(bad);
    // A mesh of one element shape and code, the usual case, keeps neither
    // offsets nor a code per element. Each count is one of two, so the total
    // tells whether all equal the first.
    if (!codes.empty() && std::all_of(codes.begin(), codes.end(), [&](int c) { return c == codes[0]; }))
        codes.resize(1);
    // Uniformity is judged from the first element's count alone. With counts in {3, 4}, three
    // elements total 9 only if all are 3 and 12 only if all are 4; [3, 4, 3] gives 10, which
    // matches neither.
    const int length = elementCount > 0 ? offsets[1] : 0;
    // A uniform mesh gets fixed-length index lists; otherwise the offsets go with the node
    // indices. An empty mesh has length 0 and takes the offsets path.
    if (length > 0 && static_cast<std::size_t>(total) == elementCount * static_cast<std::size_t>(length))
        return new CFEMInfo(std::move(nodeList), std::move(codes),
                            CIndexLists(static_cast<std::size_t>(length), std::move(elementNodes)), layers);
    return new CFEMInfo(std::move(nodeList), std::move(codes),
                        CIndexLists(std::move(offsets), std::move(elementNodes)), layers);
}

namespace {

// `buffer` filled with value(i): ints and doubles stored as they are, other
// data types converted as CRVXBuffer::Set converts.
template <typename T, typename F> void FillBuffer(CRVXBuffer& buffer, F value) {
    const int n = buffer.Count();
    // Int values go straight into a type 4 buffer and doubles into a type 2 buffer. Any other
    // buffer type goes through Set one value at a time.
    constexpr int direct = std::is_same_v<T, int> ? 4 : 2;
    if (buffer.DataType() == direct) {
        T* out = reinterpret_cast<T*>(buffer.Data());
        for (int i = 0; i < n; ++i) out[i] = value(i);
    } else {
        for (int i = 0; i < n; ++i) buffer.Set(i, static_cast<double>(value(i)));
    }
}

} // namespace

void CRVXUReader::StoreBathymetry(AData* data) {
    // Each rejection here throws a string literal, so a handler has to catch const char*.
    CFEMData* fem = dynamic_cast<CFEMData*>(data);
    if (!fem) throw "the bathymetry of an rvxu file must be finite element data";
    const int nodeCount = fem->NumNodes();
    const int elementCount = fem->NumElements();

    // The sum is kept in size_t so that a total above the int maximum is caught before it is
    // narrowed to int for sizes.
    std::size_t references = 0;
    for (int e = 0; e < elementCount; ++e) references += fem->ElementNodes(e).size();
    if (references > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw "the mesh has more element nodes than a file can hold";

    // Each static in the element type and count the file gives it.
    const int sizes[StaticCount] = {nodeCount,    nodeCount,    nodeCount,    nodeCount,
                                    nodeCount,    elementCount, elementCount, elementCount,
                                    static_cast<int>(references)};
    std::vector<CSmartPtr<RVXItemInfo>>& statics = StaticItems();
    CRVXBuffer buffers[StaticCount];
    for (int i = 0; i < StaticCount; ++i) {
        // The file's static infos fix the layout. This method fills them but never adds or resizes
        // items, so a missing static or a count mismatch throws.
        if (static_cast<int>(statics.size()) <= i) throw "the file has no static items for a mesh";
        const RVXItemInfo& info = *statics[static_cast<std::size_t>(i)];
        if (info.ValueCount() != sizes[i]) throw "the mesh does not have as many nodes and elements as the file";
        // Each buffer takes the data type already in the file's info, so the stored type stays as
        // it was.
        buffers[i] = CRVXBuffer::Unfilled(info.dataType, sizes[i]);
    }
    FillBuffer<int>(buffers[NodeId - 1], [&](int n) { return fem->NodeId(n); });
    {
        // One look at each node for its three coordinates.
        CRVXBuffer* axes[3] = {&buffers[NodeX - 1], &buffers[NodeY - 1], &buffers[NodeZ - 1]};
        // Double axes are written through raw pointers; the others go through Set for each value.
        double* doubles[3];
        for (int d = 0; d < 3; ++d)
            doubles[d] = axes[d]->DataType() == 2 ? reinterpret_cast<double*>(axes[d]->Data()) : nullptr;
        // Each node's coordinate is fetched once and spread over the three axis buffers.
        for (int n = 0; n < nodeCount; ++n) {
            const CCoordinate c = fem->NodeCoordinate(n);
            const double xyz[3] = {c.x, c.y, c.z};
            for (int d = 0; d < 3; ++d) {
                if (doubles[d]) doubles[d][n] = xyz[d];
                else axes[d]->Set(n, xyz[d]);
            }
        }
    }
    FillBuffer<int>(buffers[NodeCode - 1], [&](int n) { return fem->NodeCode(n); });
    FillBuffer<int>(buffers[ElementId - 1], [&](int e) { return fem->ElementId(e); });
    FillBuffer<int>(buffers[ElementCode - 1], [&](int e) { return fem->ElementCode(e); });
    FillBuffer<int>(buffers[ElementNodeCount - 1],
                    [&](int e) { return static_cast<int>(fem->ElementNodes(e).size()); });
    {
        // The ids of every element's nodes, element after element.
        CRVXBuffer& ids = buffers[ElementNodes - 1];
        // Type 4 ids are written directly; other types go through Set.
        int* direct = ids.DataType() == 4 ? reinterpret_cast<int*>(ids.Data()) : nullptr;
        int at = 0;
        for (int e = 0; e < elementCount; ++e)
            for (int n : fem->ElementNodes(e)) {
                // Element entries are mesh indices and are written as node ids, the reverse of
                // CreateSpatialInfo's id-to-index mapping. An index outside the mesh throws.
                if (n < 0 || n >= nodeCount) throw "the mesh names a node that it does not have";
                if (direct) direct[at++] = fem->NodeId(n);
                else ids.Set(at++, fem->NodeId(n));
            }
    }
    // StoreStaticValues is not called until all nine buffers are filled, so any throw above stores
    // nothing.
    for (int i = 0; i < StaticCount; ++i) StoreStaticValues(i + 1, std::move(buffers[i]));
}

} // namespace Vorn
