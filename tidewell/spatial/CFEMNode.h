// CFEMNode: a node of a finite-element mesh. Made by a data object as a view
// (data object, index) on its node values, or on its own, holding its value
// itself. An empty value is derived from the surrounding elements when it is
// read.
//
// The parent must be a CNodeElementData (or null): the node reads its
// connections from the parent's mesh geometry, by its index (a node of its
// own by its id, index + 1).
#pragma once

#include "model/CNodeDescription.h"
#include "spatial/ANode.h"
#include "spatial/CMeshIterator.h"
#include "tidewell_export.h"

namespace Vorn {

class CNodeElementData;

class TIDEWELL_EXPORT CFEMNode : public ANode {
public:
    // Empty value, zero description.
    explicit CFEMNode(AData* parent);
    CFEMNode(AData* parent, const CNodeDescription& description, const VornVariant& value);
    CFEMNode(const CFEMNode& o);
    CFEMNode& operator=(const CFEMNode&) = delete;

    // Setting a value that differs from the stored one stores it and, unless
    // it is empty, empties the values of the node's elements so that they are
    // derived again.
    void Value(float v) override;
    void Value(double v) override;
    void Value(const VornVariant& v) override;
    // The stored value; an empty one is derived, stored as a double (with the
    // undefined mark when nothing could be derived) and returned. A view
    // returns a copy held until its next read.
    const VornVariant& Value() const override;
    // Stores a non-empty v when it differs from the stored value, like
    // Value(v) but leaving the elements alone; true when stored. Two floats
    // compare as floats; an undefined one always differs.
    bool StoreValue(const VornVariant& v);
    // The stored value, not derived.
    VornVariant StoredValue() const;

    // Makes this node the view of node `index` of `data`; with `geometry` it
    // takes its id, code and coordinate from the data object.
    void Attach(CNodeElementData* data, int index, bool geometry);
    // The 0-based index of the node in its data object.
    int Index() const { return m_index >= 0 ? m_index : Id() - 1; }

    // A node of its own with the stored value, description and parent.
    ANode* Clone(bool deep) override;
    // The elements that use this node.
    CSmartPtr<AElementIterator> GetElementIterator() override;

    // Pseudo-Laplacian weighting of the defined surrounding element values,
    // falling back to inverse-distance weighting when the weights degenerate.
    // A node on the centre of a defined element takes that element's value.
    // -1e-30 when no element takes part.
    double CalculateDerivedValue() const;

    class Iterator;

private:
    CNodeElementData* Data() const;
    bool IsView() const { return m_index >= 0 && GetParentData(); }

    int m_index = -1;
    // The value of a node of its own; for a view the copy Value() returns.
    mutable VornVariant m_value;
};

class TIDEWELL_EXPORT CFEMNode::Iterator : public CMeshIterator<ANodeIterator, CFEMNode> {
public:
    using CMeshIterator::CMeshIterator;
    ANode* node() override { return CurrentView(); }
};

} // namespace Vorn
