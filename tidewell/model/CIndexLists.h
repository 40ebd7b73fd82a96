// CIndexLists: a list of int lists.
#pragma once

#include "foundation/CNoFillAllocator.h"
#include "tidewell_export.h"

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace Vorn {

// A list of int lists stored flat (offsets into one value array), so a mesh of
// millions of elements costs two allocations instead of one per element.
// Lists that all have one length (a mesh of one element shape, as files give
// them) need no offsets at all: list i is the i-th run of that length.
class TIDEWELL_EXPORT CIndexLists {
public:
    CIndexLists() : m_offsets{0} {}
    // Takes the lists as they are stored: list i is values[offsets[i]] up to
    // values[offsets[i + 1]]; `offsets` starts with 0, does not decrease and
    // ends with the number of values.
    CIndexLists(std::vector<int> offsets, CIntArray values)
        : m_offsets(std::move(offsets)), m_values(std::move(values)) {}
    // Takes lists of `length` values each (length > 0): list i is
    // values[i * length] up to values[(i + 1) * length]; a partial run at the
    // end is no list.
    CIndexLists(std::size_t length, CIntArray values);

    std::size_t size() const { return m_length ? m_values.size() / m_length : m_offsets.size() - 1; }
    bool empty() const { return size() == 0; }
    std::span<const int> operator[](std::size_t i) const {
        if (m_length) return {m_values.data() + i * m_length, m_length};
        return {m_values.data() + m_offsets[i], m_values.data() + m_offsets[i + 1]};
    }
    // Appends one list.
    void push_back(std::span<const int> list);
    void reserve(std::size_t lists, std::size_t values) {
        if (!m_length) m_offsets.reserve(lists + 1);
        m_values.reserve(values);
    }
    std::size_t TotalValues() const { return m_length ? size() * m_length : m_values.size(); }
    std::size_t MemoryBytes() const { return (m_offsets.capacity() + m_values.capacity()) * sizeof(int); }

    // The inverse relation: for each target 0..targetCount-1, the positions of
    // the lists that hold it, in increasing order. Values outside the range are
    // skipped.
    CIndexLists Transposed(int targetCount) const;

private:
    std::size_t m_length = 0; // lists of one length, without offsets; 0: by offsets
    std::vector<int> m_offsets;
    CIntArray m_values;
};

} // namespace Vorn
