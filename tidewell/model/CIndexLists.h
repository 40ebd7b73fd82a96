// CIndexLists: a list of int lists.
#pragma once

#include "tidewell_export.h"

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace Vorn {

// A list of int lists stored flat (offsets into one value array), so a mesh of
// millions of elements costs two allocations instead of one per element.
class TIDEWELL_EXPORT CIndexLists {
public:
    CIndexLists() : m_offsets{0} {}
    // Takes the lists as they are stored: list i is values[offsets[i]] up to
    // values[offsets[i + 1]]; `offsets` starts with 0, does not decrease and
    // ends with the number of values.
    CIndexLists(std::vector<int> offsets, std::vector<int> values)
        : m_offsets(std::move(offsets)), m_values(std::move(values)) {}

    std::size_t size() const { return m_offsets.size() - 1; }
    bool empty() const { return size() == 0; }
    std::span<const int> operator[](std::size_t i) const {
        return {m_values.data() + m_offsets[i], m_values.data() + m_offsets[i + 1]};
    }
    // Appends one list.
    void push_back(std::span<const int> list) {
        m_values.insert(m_values.end(), list.begin(), list.end());
        m_offsets.push_back(static_cast<int>(m_values.size()));
    }
    void reserve(std::size_t lists, std::size_t values) {
        m_offsets.reserve(lists + 1);
        m_values.reserve(values);
    }
    std::size_t TotalValues() const { return m_values.size(); }
    std::size_t MemoryBytes() const { return (m_offsets.capacity() + m_values.capacity()) * sizeof(int); }

    // The inverse relation: for each target 0..targetCount-1, the positions of
    // the lists that hold it, in increasing order. Values outside the range are
    // skipped.
    CIndexLists Transposed(int targetCount) const;

private:
    std::vector<int> m_offsets;
    std::vector<int> m_values;
};

} // namespace Vorn
