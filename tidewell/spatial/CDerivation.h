// Bookkeeping for values that mesh nodes and elements derive from each other.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "spatial/CDerivation.h is internal to Tidewell; include its public headers only"
#endif

#include "foundation/VornVariant.h"

namespace Vorn::derivation {

// The result of a node derivation that had nothing to work with.
inline constexpr double kNoValue = -1e-30;

// Held while an entity derives its value. A node and an element whose values
// are both empty derive from each other; the entity being derived reads as
// Pending() meanwhile, which breaks cycles. Chains through regions where both
// kinds are empty are cut at a fixed depth so that they cannot exhaust the
// stack; beyond it an empty entity also reads as Pending().
class Scope {
public:
    Scope() : m_entered(s_depth < kMaxDepth) {
        if (m_entered) ++s_depth;
    }
    ~Scope() {
        if (m_entered) --s_depth;
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    explicit operator bool() const { return m_entered; }

private:
    static constexpr int kMaxDepth = 64;
    // Per thread: objects on different threads derive independently.
    static inline thread_local int s_depth = 0;
    bool m_entered;
};

// kNoValue with the undefined mark.
inline const VornVariant& Pending() {
    static const VornVariant pending = [] {
        VornVariant v(kNoValue);
        v.SetUndef();
        return v;
    }();
    return pending;
}

} // namespace Vorn::derivation
