/*
 * A node's neighbours are the elements that use it; the base kind knows none, so the walk is
 * empty.
 */
#include "spatial/ANode.h"

namespace Vorn {

CSmartPtr<AValueIterator> ANode::GetNeighborIterator() { return GetElementIterator(); }

CSmartPtr<AElementIterator> ANode::GetElementIterator() { return {}; }

} // namespace Vorn
