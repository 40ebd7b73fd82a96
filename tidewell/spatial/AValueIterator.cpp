#include "spatial/AValueIterator.h"

#include "spatial/ANode.h"

namespace Vorn {

int ANodeIterator::id() {
    ANode* n = node();
    return n ? n->Id() : 0;
}

} // namespace Vorn
