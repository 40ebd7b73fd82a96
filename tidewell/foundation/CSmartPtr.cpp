/*
 * Deletes the counted object through its virtual destructor once Release reaches zero.
 */
#include "foundation/CSmartPtr.h"

namespace Vorn {

void CSmartPtrAble::Destroy() { delete this; }

} // namespace Vorn
