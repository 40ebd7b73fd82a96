// CGridNode: a node of a regular grid, synthesised by the grid node iterator
// for its current position. It keeps its own value; writing into the grid
// goes through the iterator.
#pragma once

#include "spatial/ANode.h"
#include "spatial/CGridIterator.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CGridNode : public ANode {
public:
    // Empty value, zero geometry.
    explicit CGridNode(AData* parent);

    void Value(float v) override { m_value = v; }
    void Value(double v) override { m_value = v; }
    void Value(const VornVariant& v) override { m_value = v; }
    const VornVariant& Value() const override { return m_value; }
    // A copy of id, code, coordinate and value.
    ANode* Clone(bool deep) override;

    class Iterator;

private:
    VornVariant m_value;
};

class TIDEWELL_EXPORT CGridNode::Iterator : public CGridIterator<ANodeIterator, true> {
public:
    using CGridIterator::CGridIterator;
    ~Iterator() override;
    // The reusable node, filled for the position; null without one.
    ANode* node() override;

private:
    CSmartPtr<CGridNode> m_node;
};

} // namespace Vorn
