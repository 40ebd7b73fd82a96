/*
 * A mesh node that either views slot m_index of its CNodeElementData parent or holds its own value
 * in m_value. Each accessor first checks IsView and forwards to the parent's node column;
 * otherwise it works on m_value. Storing a changed own value asks the parent to empty the values
 * of the node's elements. Reading an empty own value derives it from the parent inside a
 * derivation::Scope.
 */
#include "spatial/CFEMNode.h"

#include "spatial/CDerivation.h"
#include "spatial/CFEMElement.h"
#include "spatial/CNodeElementData.h"
#include "spatial/CValueColumn.h"

namespace Vorn {

using derivation::kNoValue;

CFEMNode::CFEMNode(AData* parent) { SetParentData(parent); }

CFEMNode::CFEMNode(AData* parent, const CNodeDescription& d, const VornVariant& value) : m_value(value) {
    SetParentData(parent);
    Id(d.id);
    Code(d.code);
    Coordinate(CCoordinate(d.x, d.y, d.z));
}

// Only the stored, non-derived value is copied. m_index is not copied and keeps its initial -1, so
// the copy is a node of its own.
CFEMNode::CFEMNode(const CFEMNode& o) : ANode(o), m_value(o.StoredValue()) {}

CNodeElementData* CFEMNode::Data() const { return static_cast<CNodeElementData*>(GetParentData()); }

void CFEMNode::Attach(CNodeElementData* data, int index, bool geometry) {
    SetParentData(data);
    m_index = index;
    // Without geometry the index is still set, but the id, code and coordinate stay as they were.
    if (!geometry || !data) return;
    Id(data->NodeId(index));
    Code(data->NodeCode(index));
    Coordinate(data->NodeCoordinate(index));
}

VornVariant CFEMNode::StoredValue() const {
    if (IsView()) return Data()->StoredValue(true, m_index);
    return m_value;
}

void CFEMNode::Value(float v) {
    if (IsView()) {
        Data()->SetNodeNumber(m_index, v);
        return;
    }
    // An unchanged number returns early, so the elements are not emptied needlessly. The
    // comparison is done as float, so a stored double that equals v after narrowing counts as
    // unchanged.
    if (!m_value.IsEmpty() && !m_value.IsUndef() && static_cast<float>(m_value) == v) return;
    m_value = v;
    if (Data()) Data()->EmptyElementsOfNode(Index());
}

void CFEMNode::Value(double v) {
    if (IsView()) {
        Data()->SetNodeNumber(m_index, v);
        return;
    }
    if (!m_value.IsEmpty() && !m_value.IsUndef() && static_cast<double>(m_value) == v) return;
    m_value = v;
    if (Data()) Data()->EmptyElementsOfNode(Index());
}

void CFEMNode::Value(const VornVariant& v) {
    if (IsView()) {
        Data()->SetNodeValue(m_index, v);
        return;
    }
    if (v.IsEmpty()) { // empty always differs; nothing to reset
        m_value.SetEmpty();
        return;
    }
    // The elements are emptied only when StoreValue reports a change.
    if (StoreValue(v) && Data()) Data()->EmptyElementsOfNode(Index());
}

bool CFEMNode::StoreValue(const VornVariant& v) {
    if (IsView()) return Data()->StoreNodeValue(m_index, v);
    if (!CValueColumn::Differs(m_value, v)) return false;
    m_value = v;
    return true;
}

const VornVariant& CFEMNode::Value() const {
    if (IsView()) {
        m_value = Data()->NodeValue(m_index);
        return m_value;
    }
    if (!m_value.IsEmpty()) return m_value;
    // When the scope does not start, the pending marker is returned without deriving.
    derivation::Scope scope;
    if (!scope) return derivation::Pending();
    m_value = derivation::Pending();
    const double d = CalculateDerivedValue();
    m_value = d;
    // kNoValue means nothing could be derived, so the stored value is marked undefined.
    if (d == kNoValue) m_value.SetUndef();
    return m_value;
}

ANode* CFEMNode::Clone(bool) {
    CFEMNode* copy = new CFEMNode(*this);
    // The clone is detached from the parent's column.
    copy->m_index = -1;
    return copy;
}

CSmartPtr<AElementIterator> CFEMNode::GetElementIterator() {
    CNodeElementData* data = Data();
    // Without a parent, the iterator is built over an empty list.
    if (!data) return new CFEMElement::Iterator(nullptr, {});
    return new CFEMElement::Iterator(data, data->NodeElements(Index()));
}

double CFEMNode::CalculateDerivedValue() const {
    const CNodeElementData* data = Data();
    return data ? data->DeriveNode(Index(), GetCoordinate()) : kNoValue;
}

} // namespace Vorn
