/*
 * Node counterpart of the grid element: the node iterator refills one reused node with its 1-based
 * id, lattice coordinate and value for each position.
 */
#include "spatial/CGridNode.h"

namespace Vorn {

CGridNode::CGridNode(AData* parent) { SetParentData(parent); }

ANode* CGridNode::Clone(bool) { return new CGridNode(*this); }

CGridNode::Iterator::~Iterator() = default;

ANode* CGridNode::Iterator::node() {
    if (!Current()) return nullptr;
    if (!m_node) m_node = new CGridNode(nullptr);
    m_node->Id(Position() + 1);
    m_node->Coordinate(coordinate());
    m_node->Value(value());
    return m_node.get();
}

} // namespace Vorn
