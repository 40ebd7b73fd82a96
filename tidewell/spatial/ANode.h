// ANode: the abstract node of a grid or mesh. The value itself is kept by the
// concrete node; ANode holds id, code, coordinate and the parent data object.
#pragma once

#include "foundation/CSmartPtr.h"
#include "spatial/AValueIterator.h"
#include "spatial/IValueEntity.h"
#include "tidewell_export.h"

namespace Vorn {

class AData;

class TIDEWELL_EXPORT ANode : public IValueEntity, public Cloneable<ANode>, public CSmartPtrAble {
public:
    ANode() = default;
    ANode(const ANode&) = default;
    ANode& operator=(const ANode&) = default;
    ~ANode() override = default;

    void Id(int id) override { m_id = id; }
    int Id() const override { return m_id; }
    void Code(int code) override { m_code = code; }
    int Code() const override { return m_code; }
    void Coordinate(const CCoordinate& c) override { m_coordinate = c; }
    CCoordinate* Coordinate() override { return &m_coordinate; }
    const CCoordinate& GetCoordinate() const { return m_coordinate; }
    // Nodes have no extent.
    void Rectangle(const CRectangle&) override {}
    CRectangle* Rectangle() override { return nullptr; }
    // The elements that use this node.
    CSmartPtr<AValueIterator> GetNeighborIterator() override;

    // Elements using this node; empty unless the kind knows its connections.
    virtual CSmartPtr<AElementIterator> GetElementIterator();

    // Not counted. Connections are not cached in the node: a mesh node looks
    // them up in its parent's geometry, which costs no memory per node.
    void SetParentData(AData* parent) { m_parent = parent; }
    AData* GetParentData() const { return m_parent; }

private:
    int m_id = 0; // 0 until set; ids count from 1
    int m_code = 0;
    CCoordinate m_coordinate;
    AData* m_parent = nullptr;
};

} // namespace Vorn
