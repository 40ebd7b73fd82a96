/*
 * Implements the flat list-of-lists storage: building it from fixed-length runs, appending lists
 * (switching to offsets when lengths differ), and inverting the relation with a counting pass over
 * all values.
 */
#include "model/CIndexLists.h"

namespace Vorn {

// With length 0 the lists fall back to offset mode with the single offset 0 and no values, so
// size() is 0; otherwise a partial run at the end is cut off, e.g. 7 values at length 3 keep 6,
// that is two lists.
CIndexLists::CIndexLists(std::size_t length, CIntArray values) : m_length(length), m_values(std::move(values)) {
    if (m_length == 0) {
        m_offsets.assign(1, 0);
        m_values.clear();
    } else {
        m_values.resize(m_values.size() / m_length * m_length);
    }
}

void CIndexLists::push_back(std::span<const int> list) {
    // On the first list of another length the existing runs get explicit offsets i * length, e.g.
    // two lists of length 3 give offsets 0, 3, 6; from then on every append adds an offset.
    if (m_length && list.size() != m_length) {
        // A list of another length: from here on by offsets.
        const std::size_t lists = size();
        m_offsets.resize(lists + 1);
        for (std::size_t i = 0; i <= lists; ++i) m_offsets[i] = static_cast<int>(i * m_length);
        m_length = 0;
    }
    m_values.insert(m_values.end(), list.begin(), list.end());
    if (!m_length) m_offsets.push_back(static_cast<int>(m_values.size()));
}

// Counting sort, e.g. lists {0,1} and {1} with targetCount 2: counts give offsets 0,1,3; list 0
// lands at target 0 slot 0 and target 1 slot 1, list 1 at target 1 slot 2. Lists are visited in
// order, so each target's positions increase.
CIndexLists CIndexLists::Transposed(int targetCount) const {
    CIndexLists out;
    if (targetCount <= 0) return out;
    const auto n = static_cast<std::size_t>(targetCount);
    const auto target = static_cast<unsigned>(targetCount);
    const int* values = m_values.data();
    const std::size_t total = TotalValues();
    // Counts per target, then offsets, then each list's position at its
    // targets' next free places.
    std::vector<int>& offsets = out.m_offsets;
    offsets.assign(n + 1, 0);
    for (std::size_t i = 0; i < total; ++i)
        if (static_cast<unsigned>(values[i]) < target) ++offsets[static_cast<std::size_t>(values[i]) + 1];
    for (std::size_t t = 0; t < n; ++t) offsets[t + 1] += offsets[t];
    out.m_values.resize(static_cast<std::size_t>(offsets[n]));
    std::vector<int> fill(offsets.begin(), offsets.end() - 1);
    int* into = out.m_values.data();
    const std::size_t lists = size();
    for (std::size_t list = 0; list < lists; ++list)
        for (int v : (*this)[list])
            if (static_cast<unsigned>(v) < target) into[fill[static_cast<std::size_t>(v)]++] = static_cast<int>(list);
    return out;
}

} // namespace Vorn
