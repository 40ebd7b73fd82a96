// CMeshIterator: the walk shared by the mesh node and element iterators.
// Positions count over an index list when one is given (each entry the
// 0-based index of an item), else over all items of the data object; without
// a list a layered object is walked column by column with stride NumLayers().
// Values are read and written in the data object's columns; a node or
// element object is only made when node() or element() asks for one, and the
// iterator reuses that one view (or hands out the data object's own views
// once it has made them).
#pragma once

#include "spatial/CNodeElementData.h"

#include <span>
#include <type_traits>

namespace Vorn {

template <class Base, class View> class CMeshIterator : public Base {
protected:
    // Whether the walk is over nodes (else elements), by the view's kind.
    static constexpr bool kNodes = std::is_base_of_v<ANode, View>;

public:
    // Over all nodes or elements (by the view's kind) of `data`.
    explicit CMeshIterator(CNodeElementData* data)
        : m_data(data), m_count(data ? (kNodes ? data->NumNodes() : data->NumElements()) : 0) {
        const int layers = data ? data->NumLayers() : 0;
        m_stride = layers >= 2 ? layers : 1;
        m_plainCount = m_count;
    }
    // Over the items whose indices `list` holds; the list must outlive the
    // iterator (filters are rebuilt by the data object, connections belong to
    // the shared geometry).
    CMeshIterator(CNodeElementData* data, std::span<const int> list)
        : m_data(data), m_list(list.data()), m_hasList(true), m_count(static_cast<int>(list.size())) {}

    void reset() override {
        m_pos = -1;
        m_index = -1;
    }
    void value(float v) override {
        if (m_index < 0) return;
        if constexpr (kNodes) m_data->SetNodeNumber(m_index, v);
        else m_data->SetElementNumber(m_index, v);
    }
    void value(double v) override {
        if (m_index < 0) return;
        if constexpr (kNodes) m_data->SetNodeNumber(m_index, v);
        else m_data->SetElementNumber(m_index, v);
    }
    void value(const VornVariant& v) override {
        if (m_index < 0) return;
        if constexpr (kNodes) m_data->SetNodeValue(m_index, v);
        else m_data->SetElementValue(m_index, v);
    }
    const VornVariant& value() override {
        // A float stored in a float array is read straight from the column
        // (a float array always has its states) into the number the iterator
        // holds, with nothing else on the way; everything else, and a text or
        // data object still held, by OtherValue.
        const int i = m_index;
        if (i >= 0 && m_value.Type() < VornVariant::TypeString) {
            const CValueColumn& column = m_data->Column(kNodes);
            if (const float* floats = column.Floats()) {
                const std::uint8_t state = column.States()[i];
                if ((state & 0x0F) == CValueColumn::kFloat) {
                    m_value = floats[i];
                    if (state & CValueColumn::kUndef) m_value.SetUndef();
                    return m_value;
                }
            }
        }
        return OtherValue();
    }
    int id() override {
        if (m_index < 0) return -1;
        return kNodes ? m_data->NodeId(m_index) : m_data->ElementId(m_index);
    }
    bool next() override {
        // The plain walk over every item, the position being the index: one
        // unsigned comparison covers both ends (m_plainCount is 0 for a walk
        // over a list or along a layer).
        const int pos = m_pos + 1;
        if (static_cast<unsigned>(pos) < static_cast<unsigned>(m_plainCount)) {
            m_pos = m_index = pos;
            return true;
        }
        return NextOther();
    }
    bool idx(int, int, int) override { throw "3d indexing not allowed on FEM data"; }
    // i is the column, j the layer.
    bool idx(int i, int j) override {
        if (j < 0 || j >= m_stride) {
            m_index = -1;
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
        m_plainCount = 0;
        reset();
        return true;
    }
    int length() override { return m_count; }
    CCoordinate coordinate() override {
        if (m_index < 0) return CCoordinate();
        return kNodes ? m_data->NodeCoordinate(m_index) : m_data->ElementCentre(m_index);
    }

protected:
    // The node or element at the position: the data object's own view once
    // it has made them, else this iterator's one view, moved to the item.
    auto* CurrentView() {
        using Item = std::conditional_t<kNodes, ANode, AElement>;
        Item* item = nullptr;
        if (m_index < 0) return item;
        if (m_data->HasViews()) {
            if constexpr (kNodes) item = m_data->NodeAt(m_index);
            else item = m_data->ElementAt(m_index);
            return item;
        }
        if (!m_view) m_view = new View(nullptr);
        m_view->Attach(m_data, m_index, true);
        item = m_view.get();
        return item;
    }

private:
    // value() for every value but a float in a float array: a stored double
    // from the column, any other value (empty ones are derived) through the
    // data object.
    [[gnu::noinline]] const VornVariant& OtherValue() {
        if (m_index < 0) return VornVariant::Empty();
        const CValueColumn& column = m_data->Column(kNodes);
        const std::uint8_t state = column.State(static_cast<std::size_t>(m_index));
        const std::uint8_t tag = state & 0x0F;
        if (tag == CValueColumn::kFloat || tag == CValueColumn::kDouble) {
            const double number = column.Number(static_cast<std::size_t>(m_index));
            if (tag == CValueColumn::kFloat) m_value = static_cast<float>(number);
            else m_value = number;
            if (state & CValueColumn::kUndef) m_value.SetUndef();
            return m_value;
        }
        m_value = kNodes ? m_data->NodeValue(m_index) : m_data->ElementValue(m_index);
        return m_value;
    }

    // next() at the end, over a list or along a layer.
    [[gnu::noinline]] bool NextOther() {
        if (m_pos >= m_count - 1) {
            m_index = -1;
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

    // Makes the item at the position current; false when there is none.
    bool Select() {
        m_index = -1;
        if (m_pos < 0 || m_pos >= m_count || !m_data) return false;
        const int index = m_hasList ? m_list[m_pos] : m_pos;
        if (index < 0 || index >= (kNodes ? m_data->NumNodes() : m_data->NumElements())) return false;
        m_index = index;
        return true;
    }

    CNodeElementData* m_data;
    const int* m_list = nullptr;
    bool m_hasList = false;
    int m_pos = -1;
    int m_count;
    int m_plainCount = 0; // m_count while the walk goes over every item in order
    int m_stride = 1;
    int m_layer = -1;
    int m_index = -1;
    VornVariant m_value;
    CSmartPtr<View> m_view;
};

} // namespace Vorn
