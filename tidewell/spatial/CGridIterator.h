// CGridIterator: the walk shared by the grid node and element iterators (see
// CGridData for the cell and node lattices). Positions count over an index
// list when one is given (the grid is then walked as one-dimensional), else
// over the whole lattice, x fastest. The geometry is taken when the iterator
// is made; cell indices are derived from the position only when asked for.
#pragma once

#include "model/CRegularGridInfo.h"
#include "spatial/CGridData.h"

#include <algorithm>
#include <span>

namespace Vorn {

template <class Base, bool OnNodes> class CGridIterator : public Base {
public:
    // Over the whole grid.
    explicit CGridIterator(CGridData* data) : m_data(data) {
        Setup();
        m_count = m_n[0] * m_n[1] * m_n[2];
    }
    // Over the positions that `list` holds; the list must outlive the iterator.
    CGridIterator(CGridData* data, std::span<const int> list)
        : m_data(data), m_list(list.data()), m_count(static_cast<int>(list.size())) {
        Setup();
        m_dim = 1;
    }

    void reset() override { m_pos = -1; }
    void value(float v) override {
        if (float* p = Slot()) *p = v;
    }
    void value(double v) override {
        if (float* p = Slot()) *p = static_cast<float>(v);
    }
    // Undefined values are stored as the undefined value; integers, floats,
    // doubles and texts by value; anything else as 0.
    void value(const VornVariant& v) override {
        float* p = Slot();
        if (!p) return;
        if (v.IsUndef() && m_hasUndef) {
            *p = m_undef;
            return;
        }
        switch (v.Type()) {
        case VornVariant::TypeInt:
        case VornVariant::TypeLong:
        case VornVariant::TypeFloat:
        case VornVariant::TypeDouble:
        case VornVariant::TypeString: *p = static_cast<float>(v); break;
        default: *p = 0.0f; break;
        }
    }
    // The float at the position; undefined when it equals the undefined value
    // or when there is no current position (or, on nodes, no cell).
    const VornVariant& value() override {
        const float* p = Slot();
        m_value = p ? *p : m_undef;
        if (!p || (m_hasUndef && *p == m_undef)) m_value.SetUndef();
        return m_value;
    }
    int id() override { return Current() ? Position() + 1 : -1; }
    bool next() override {
        if (m_pos >= m_count - 1) {
            m_pos = m_count;
            return false;
        }
        if (m_layer < 0) {
            ++m_pos;
            return true;
        }
        const int plane = m_n[0] * m_n[1];
        if (m_pos < m_layer * plane) {
            m_pos = m_layer * plane;
            return true;
        }
        if (m_pos >= (m_layer + 1) * plane - 1) {
            m_pos = m_count;
            return false;
        }
        ++m_pos;
        return true;
    }
    bool idx(int i, int j, int k) override {
        if (m_dim != 3) throw "3 dimensional indexing not allowed on these data";
        return Place(i, j, k);
    }
    bool idx(int i, int j) override {
        if (m_dim != 2) throw "2 dimensional indexing not allowed on these data";
        return Place(i, j, 0);
    }
    // Nodes: only on a one-dimensional grid or a list. Elements: any array
    // position of the walk.
    bool idx(int n) override {
        if (OnNodes && m_dim != 1) throw "1 dimensional indexing not allowed on these data";
        if (n < 0 || n >= m_count) {
            m_pos = m_count;
            return false;
        }
        m_pos = n;
        return true;
    }
    // Layer k of a three-dimensional grid: cells 0 <= k < nz, nodes 0 <= k <= nz.
    bool layer(int k) override {
        if (m_dim < 3 || m_list || k < 0 || k >= m_n[2]) return false;
        m_layer = k;
        reset();
        return true;
    }
    int length() override { return m_count; }
    // Element: the cell centre; node: origin plus the spacings times the node indices.
    CCoordinate coordinate() override {
        if (!Current()) return CCoordinate();
        int ijk[3];
        Indices(ijk);
        if (OnNodes)
            return CCoordinate(m_origin.x + ijk[0] * m_d[0], m_origin.y + ijk[1] * m_d[1],
                               m_origin.z + ijk[2] * m_d[2]);
        return CCoordinate(m_origin.x + m_min[0] + ijk[0] * m_d[0], m_origin.y + m_min[1] + ijk[1] * m_d[1],
                           m_min[2] + ijk[2] * m_d[2]);
    }

protected:
    bool Current() const { return m_pos >= 0 && m_pos < m_count && Position() >= 0 && Position() < m_size; }
    // Lattice position of the current item (cell or node).
    int Position() const { return m_list ? m_list[m_pos] : m_pos; }
    // Cell indices of the current item.
    void Indices(int ijk[3]) const {
        const int p = Position();
        ijk[0] = p % m_n[0];
        ijk[1] = (p / m_n[0]) % m_n[1];
        ijk[2] = p / (m_n[0] * m_n[1]);
    }
    // Lower corner of cell (i, j, k).
    CCoordinate CellCorner(const int ijk[3]) const {
        return CCoordinate(m_origin.x + m_min[0] + (ijk[0] - 0.5) * m_d[0],
                           m_origin.y + m_min[1] + (ijk[1] - 0.5) * m_d[1], m_min[2] + (ijk[2] - 0.5) * m_d[2]);
    }
    const double* Spacings() const { return m_d; }

private:
    void Setup() {
        CSmartPtr<CRegularGridInfo> g = m_data ? m_data->Grid() : nullptr;
        m_values = m_data ? m_data->Data() : nullptr;
        const VornVariant& undef = m_data ? m_data->UndefValue() : VornVariant::Empty();
        m_hasUndef = undef.Type() != VornVariant::TypeEmpty;
        m_undef = m_hasUndef ? static_cast<float>(undef) : 0.0f;
        if (!g || !m_values) {
            m_n[0] = m_n[1] = m_n[2] = 0;
            return;
        }
        const int counts[3] = {g->XCount(), g->YCount(), g->ZCount()};
        for (int d = 0; d < 3; ++d) {
            m_cells[d] = std::max(counts[d], 1);
            m_n[d] = OnNodes ? (d == 0 || counts[d] > 0 ? counts[d] + 1 : 1) : m_cells[d];
        }
        m_origin = g->Origin();
        m_min[0] = g->XMin(), m_min[1] = g->YMin(), m_min[2] = g->ZMin();
        m_d[0] = g->DX(), m_d[1] = g->DY(), m_d[2] = g->DZ();
        m_dim = g->NumDim();
        m_size = m_n[0] * m_n[1] * m_n[2];
    }
    // The float of the current item; null when there is none.
    float* Slot() const {
        if (!Current()) return nullptr;
        if (!OnNodes) return m_values + Position();
        int ijk[3];
        Indices(ijk);
        if (ijk[0] >= m_cells[0] || ijk[1] >= m_cells[1] || ijk[2] >= m_cells[2]) return nullptr;
        return m_values + ijk[0] + m_cells[0] * (ijk[1] + m_cells[1] * ijk[2]);
    }
    bool Place(int i, int j, int k) {
        if (i < 0 || i >= m_n[0] || j < 0 || j >= m_n[1] || k < 0 || k >= m_n[2]) {
            m_pos = m_count;
            return false;
        }
        m_pos = i + m_n[0] * (j + m_n[1] * k);
        return true;
    }

    CGridData* m_data;
    float* m_values = nullptr;
    const int* m_list = nullptr;
    int m_pos = -1;
    int m_count = 0;
    int m_size = 0;     // positions of the lattice
    int m_n[3] = {0, 0, 0};     // lattice extent per axis (cells or nodes)
    int m_cells[3] = {1, 1, 1}; // cells per axis, at least 1
    int m_dim = 0;
    int m_layer = -1;
    bool m_hasUndef = false;
    float m_undef = 0.0f;
    CCoordinate m_origin;
    double m_min[3] = {0, 0, 0};
    double m_d[3] = {0, 0, 0};
    VornVariant m_value;
};

} // namespace Vorn
