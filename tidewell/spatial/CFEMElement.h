// CFEMElement: a triangle or quadrangle of a finite-element mesh, or a prism
// of a layered mesh (code 30 or more; lower face nodes first, then the upper
// face). Made by a data object as a view (data object, index) on its element
// values, or on its own, holding its value itself. An empty value is derived
// from the nodes when it is read.
//
// The parent must be a CNodeElementData (or null): the element reads its
// nodes from the parent's mesh geometry, by its index (an element of its own
// by its id, index + 1).
#pragma once

#include "model/CNodeDescription.h"
#include "spatial/AElement.h"
#include "spatial/CMeshIterator.h"
#include "tidewell_export.h"

namespace Vorn {

class CFEMData;
class CNodeElementData;

class TIDEWELL_EXPORT CFEMElement : public AElement {
public:
    // Empty value, zero description.
    explicit CFEMElement(CFEMData* parent);
    CFEMElement(CFEMData* parent, const CElementDescription& description, const VornVariant& value);
    CFEMElement(const CFEMElement& o);
    CFEMElement& operator=(const CFEMElement&) = delete;

    // Setting a value that differs from the stored one stores it and, unless
    // it is empty, empties the values of the element's nodes so that they are
    // derived again.
    void Value(float v) override;
    void Value(double v) override;
    void Value(const VornVariant& v) override;
    // The stored value; an empty one is derived (the mean of the node
    // values), stored as a double and returned. A view returns a copy held
    // until its next read.
    const VornVariant& Value() const override;
    // Stores a non-empty v when it differs from the stored value, like
    // Value(v) but leaving the nodes alone; true when stored. Two floats
    // compare as floats; an undefined one always differs.
    bool StoreValue(const VornVariant& v);
    // The stored value, not derived.
    VornVariant StoredValue() const;

    // Makes this element the view of element `index` of `data`; with
    // `geometry` it takes its id, code, centre and box from the data object.
    void Attach(CNodeElementData* data, int index, bool geometry);
    // The 0-based index of the element in its data object.
    int Index() const { return m_index >= 0 ? m_index : Id() - 1; }

    // An element of its own with the stored value, description and parent.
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
    CNodeElementData* Data() const;
    bool IsView() const { return m_index >= 0 && GetParentData(); }
    // The element's nodes, in order; empty without geometry.
    std::span<const int> NodeList() const;
    // Whether entry i of the list names a node of the data object.
    bool HasNode(std::span<const int> list, std::size_t i) const;
    // Linear interpolation over the three nodes from `first` on, of their z
    // (heights) or of their values.
    double FaceValue(std::span<const int> list, std::size_t first, double x, double y, bool heights) const;

    int m_index = -1;
};

class TIDEWELL_EXPORT CFEMElement::Iterator : public CMeshIterator<AElementIterator, CFEMElement> {
public:
    using CMeshIterator::CMeshIterator;
    AElement* element() override { return CurrentView(); }
};

} // namespace Vorn
