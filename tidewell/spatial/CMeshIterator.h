// CMeshIterator: the walk shared by the mesh node and element iterators.
// Positions count over an index list when one is given (each entry the
// 0-based index of an item), else over all items of the data object; without
// a list a layered object is walked column by column with stride NumLayers().
#pragma once

#include "spatial/AData.h"

#include <span>
#include <vector>

namespace Vorn {

template <class Base, class Item> class CMeshIterator : public Base {
public:
    using Items = std::vector<CSmartPtr<Item>>;

    // Over all items of `data`.
    CMeshIterator(AData* data, const Items* items)
        : m_data(data), m_items(items), m_count(items ? static_cast<int>(items->size()) : 0) {
        const int layers = data ? data->NumLayers() : 0;
        m_stride = layers >= 2 ? layers : 1;
    }
    // Over the items whose indices `list` holds; the list must outlive the
    // iterator (filters are rebuilt by the data object, connections belong to
    // the shared geometry).
    CMeshIterator(AData* data, const Items* items, std::span<const int> list)
        : m_data(data), m_items(items), m_list(list.data()), m_hasList(true),
          m_count(static_cast<int>(list.size())) {}

    void reset() override {
        m_pos = -1;
        m_current = nullptr;
    }
    void value(float v) override {
        if (m_current) m_current->Value(v);
    }
    void value(double v) override {
        if (m_current) m_current->Value(v);
    }
    void value(const VornVariant& v) override {
        if (m_current) m_current->Value(v);
    }
    const VornVariant& value() override { return m_current ? m_current->Value() : VornVariant::Empty(); }
    bool next() override {
        if (m_pos >= m_count - 1) {
            m_current = nullptr;
            return false;
        }
        if (m_layer < 0) {
            ++m_pos;
        } else if (m_pos < 0) {
            m_pos = m_layer;
        } else {
            m_pos += m_stride;
        }
        return Select();
    }
    bool idx(int, int, int) override { throw "3d indexing not allowed on FEM data"; }
    // i is the column, j the layer.
    bool idx(int i, int j) override {
        if (j < 0 || j >= m_stride) {
            m_current = nullptr;
            return false;
        }
        return idx(i * m_stride + j);
    }
    bool idx(int n) override {
        m_pos = n;
        return Select();
    }
    bool layer(int k) override {
        if (k < 0 || k >= m_stride || !m_data || m_data->NumDim() < 3) return false;
        m_layer = k;
        reset();
        return true;
    }
    int length() override { return m_count; }
    CCoordinate coordinate() override { return m_current ? *m_current->Coordinate() : CCoordinate(); }

protected:
    Item* Current() const { return m_current; }

private:
    // Makes the item at the position current; false when there is none.
    bool Select() {
        m_current = nullptr;
        if (m_pos < 0 || m_pos >= m_count || !m_items) return false;
        const int index = m_hasList ? m_list[m_pos] : m_pos;
        if (index < 0 || index >= static_cast<int>(m_items->size())) return false;
        m_current = (*m_items)[static_cast<std::size_t>(index)].get();
        return true;
    }

    AData* m_data;
    const Items* m_items;
    const int* m_list = nullptr;
    bool m_hasList = false;
    int m_pos = -1;
    int m_count;
    int m_stride = 1;
    int m_layer = -1;
    Item* m_current = nullptr;
};

} // namespace Vorn
