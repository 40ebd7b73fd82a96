/*
 * Gives both iterator kinds an id() read from the current node or element, with -1 when there is
 * none.
 */
#include "spatial/AValueIterator.h"

#include "spatial/AElement.h"
#include "spatial/ANode.h"

namespace Vorn {

int ANodeIterator::id() {
    ANode* n = node();
    return n ? n->Id() : -1;
}

int AElementIterator::id() {
    AElement* e = element();
    return e ? e->Id() : -1;
}

} // namespace Vorn
