#include "model/CIndexLists.h"

namespace Vorn {

CIndexLists CIndexLists::Transposed(int targetCount) const {
    CIndexLists out;
    if (targetCount <= 0) return out;
    const auto n = static_cast<std::size_t>(targetCount);
    std::vector<int> counts(n + 1, 0);
    for (int v : m_values)
        if (v >= 0 && v < targetCount) ++counts[static_cast<std::size_t>(v) + 1];
    out.m_offsets.assign(n + 1, 0);
    for (std::size_t t = 0; t < n; ++t) out.m_offsets[t + 1] = out.m_offsets[t] + counts[t + 1];
    out.m_values.resize(static_cast<std::size_t>(out.m_offsets[n]));
    std::vector<int> fill(out.m_offsets.begin(), out.m_offsets.end() - 1);
    for (std::size_t list = 0; list < size(); ++list)
        for (int v : (*this)[list])
            if (v >= 0 && v < targetCount) out.m_values[static_cast<std::size_t>(fill[static_cast<std::size_t>(v)]++)] = static_cast<int>(list);
    return out;
}

} // namespace Vorn
