// CFemRenderMesh: what the mesh overlay draws of one data object and layer,
// in flat arrays: the node coordinates, the faces (the elements of the layer,
// a layered element by its lower face; grid cells as quadrilaterals), a value
// per face and per node as doubles with NaN for undefined, and the boundary
// edges. Values within a face are linear in its triangles: a triangle is
// one; a face of more corners is a fan of triangles around its centre, which
// holds the face's value (so a grid cell shows its own value there). The
// geometry is kept while the mesh (or grid) and the layer stay the same; the
// values are taken anew for each data object.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "chart/CFemRenderMesh.h is internal to Tidewell; include its public headers only"
#endif

#include "foundation/CSmartPtr.h"
#include "zuravid/CQzRectangle.h"

#include <utility>
#include <vector>

namespace Vorn {

class AData;
class CSpatialInfo;

class CFemRenderMesh {
public:
    // The geometry of `data`'s layer `layer`, and its values; an empty mesh
    // for data that is neither on a mesh nor on a grid.
    CFemRenderMesh(AData& data, int layer);

    // Whether this geometry is that of `data`'s layer `layer`.
    bool SameGeometry(AData& data, int layer) const;
    // The values of `data` (of the same geometry).
    void TakeValues(AData& data);

    int FaceCount() const { return static_cast<int>(faceElement.size()); }
    // The corners of face f: corners[faceStart[f]] to corners[faceStart[f + 1] - 1].
    int CornerCount(int f) const { return faceStart[f + 1] - faceStart[f]; }
    const int* Corners(int f) const { return corners.data() + faceStart[f]; }
    // The face of the data's element index; -1 when not on this layer.
    int FaceOfElement(int element) const;
    // Calls fn(a, b, c) with the node indices of each triangle of face f.
    template <class F> void ForEachTriangle(int f, F&& fn) const {
        const int* c = Corners(f);
        const int n = CornerCount(f);
        if (n == 3) {
            fn(c[0], c[1], c[2]);
            return;
        }
        const int centre = faceCentre[static_cast<std::size_t>(f)];
        for (int k = 0; k < n; ++k) fn(centre, c[k], c[(k + 1) % n]);
    }
    // The value at (x, y) in face f, linear within its triangles; NaN when
    // the face or a corner of its triangle there is undefined, or the point
    // is outside.
    double ValueInFace(int f, double x, double y) const;
    // The node pairs of the edges that one face alone has, made on the first
    // call.
    const std::vector<std::pair<int, int>>& Boundary();

    std::vector<double> x, y;
    std::vector<int> faceStart{0};
    std::vector<int> corners;
    // The data's element index of each face, and the node index of the
    // centre of a face of more than three corners (else -1). Centres follow
    // the mesh's nodes.
    std::vector<int> faceElement;
    std::vector<int> faceCentre;
    // Per face and per node; NaN where undefined.
    std::vector<double> faceValue;
    std::vector<double> nodeValue;
    // Ids for annotations.
    std::vector<int> nodeId;
    std::vector<int> faceId;
    CQzRectangle extent;

private:
    // Adds the centre nodes of the faces of more than three corners.
    void AddCentres();

    CSmartPtr<CSpatialInfo> m_source;
    int m_layer = 0;
    int m_layers = 0;
    bool m_grid = false;
    bool m_boundaryMade = false;
    std::vector<std::pair<int, int>> m_boundary;
};

} // namespace Vorn
