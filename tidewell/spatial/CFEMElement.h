// CFEMElement: a triangle or quadrangle of a finite-element mesh, or a prism
// of a layered mesh (code 30 or more; lower face nodes first, then the upper
// face). It keeps its own value; an empty value is derived from the nodes.
//
// The parent must be a CNodeElementData (or null): the element reads its
// nodes from the parent's mesh geometry, by its id (index + 1).
#pragma once

#include "model/CNodeDescription.h"
#include "spatial/AElement.h"
#include "spatial/CMeshIterator.h"

namespace Vorn {

class CFEMData;
class CNodeElementData;

class CFEMElement : public AElement {
public:
    // Empty value, zero description.
    explicit CFEMElement(CFEMData* parent);
    CFEMElement(CFEMData* parent, const CElementDescription& description, const VornVariant& value);

    // Setting a value that differs from the stored one stores it and, unless
    // it is empty, empties the values of the element's nodes so that they are
    // derived again.
    void Value(float v) override;
    void Value(double v) override;
    void Value(const VornVariant& v) override;
    // The stored value; an empty one is derived (the mean of the node
    // values), stored as a double and returned.
    const VornVariant& Value() const override;
    // Stores a non-empty v when it differs from the stored value, like
    // Value(v) but leaving the nodes alone; true when stored.
    bool StoreValue(const VornVariant& v) {
        // Two floats, the case of every file read, compare without the
        // general operator; an undefined one always differs, as there.
        if (v.Type() == VornVariant::TypeFloat && m_value.Type() == VornVariant::TypeFloat) {
            if (!v.IsUndef() && !m_value.IsUndef() && static_cast<float>(m_value) == static_cast<float>(v))
                return false;
        } else if (!static_cast<bool>(m_value != v)) {
            return false;
        }
        m_value = v;
        return true;
    }

    // A copy with the same value, description and parent.
    AElement* Clone(bool deep) override;

    // Mesh elements report no area.
    double GetArea() const override { return 0.0; }
    // The corners of the (lower) face.
    void CalcBoundingPolygon(CPolygon& polygon) const override;
    // Box and centre from the nodes; an element without nodes is unchanged.
    void CalcBoundingRectangle() override;
    // Inside the box in x, y and z, and for a prism between the heights of
    // its lower and upper faces at (x, y). The plan position is tested by the
    // box only: callers find the surface element with Contains(x, y) first.
    bool Contains(double x, double y, double z, bool zFirst) const override;
    // Inside the box and in the face: triangle (0, 1, 2), and for a
    // quadrangle also (0, 2, 3).
    bool Contains(double x, double y) const override;
    bool Is3D() const override { return Code() >= 30; }
    // Linear in the face, and for a prism linear in z between its faces;
    // undefined outside a prism's height or with an undefined corner.
    VornVariant Interpolate(double x, double y, double z) const override;
    // A prism is interpolated at its mid-depth.
    VornVariant Interpolate(double x, double y) const override;
    // The face height at (x, y); for a prism the mean of its two faces.
    VornVariant InterpolateZ(double x, double y) const override;
    CSmartPtr<ANodeIterator> GetNodeIterator() const override;

    // The mean of the node values as doubles; 0 without nodes.
    double CalculateDerivedValue() const;

    class Iterator;

private:
    const CNodeElementData* Mesh() const;
    // The element's nodes, in order; empty without geometry.
    std::span<const int> NodeList() const;
    ANode* NodeAt(std::span<const int> list, std::size_t i) const;
    // Linear interpolation over the three nodes from `first` on, of their z
    // (heights) or of their values.
    double FaceValue(std::span<const int> list, std::size_t first, double x, double y, bool heights) const;
    void ResetNodes();
};

class CFEMElement::Iterator : public CMeshIterator<AElementIterator, AElement> {
public:
    using CMeshIterator::CMeshIterator;
    AElement* element() override { return Current(); }
};

} // namespace Vorn
