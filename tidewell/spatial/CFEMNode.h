// CFEMNode: a node of a finite-element mesh. It keeps its own value; an
// empty value is derived from the surrounding elements when it is read.
//
// The parent must be a CNodeElementData (or null): the node reads its
// connections from the parent's mesh geometry, by its id (index + 1).
#pragma once

#include "model/CNodeDescription.h"
#include "spatial/ANode.h"
#include "spatial/CMeshIterator.h"

namespace Vorn {

class CNodeElementData;

class CFEMNode : public ANode {
public:
    // Empty value, zero description.
    explicit CFEMNode(AData* parent);
    CFEMNode(AData* parent, const CNodeDescription& description, const VornVariant& value);

    // Setting a value that differs from the stored one stores it and, unless
    // it is empty, empties the values of the node's elements so that they are
    // derived again.
    void Value(float v) override;
    void Value(double v) override;
    void Value(const VornVariant& v) override;
    // The stored value; an empty one is derived, stored as a double (with the
    // undefined mark when nothing could be derived) and returned.
    const VornVariant& Value() const override;
    // Stores a non-empty v when it differs from the stored value, like
    // Value(v) but leaving the elements alone; true when stored.
    bool StoreValue(const VornVariant& v) {
        // Two floats, the case of every file read, compare without the
        // general operator; an undefined one always differs, as there.
        if (v.Type() == VornVariant::TypeFloat && m_value.Type() == VornVariant::TypeFloat) {
            if (!v.IsUndef() && !m_value.IsUndef() && static_cast<float>(m_value) == static_cast<float>(v))
                return false;
        } else if (!static_cast<bool>(m_value != v)) {
            return false;
        }
        m_value = v;
        return true;
    }

    // A copy with the same value, description and parent.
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
    const CNodeElementData* Mesh() const;
    void ResetElements();

    mutable VornVariant m_value;
};

class CFEMNode::Iterator : public CMeshIterator<ANodeIterator, ANode> {
public:
    using CMeshIterator::CMeshIterator;
    ANode* node() override { return Current(); }
};

} // namespace Vorn
