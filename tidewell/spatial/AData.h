// AData: the abstract spatial data object, the values of one item at one
// timestep laid over one spatial definition. Shared through CSmartPtr;
// operations returning a raw AData* hand out a new object with count 0.
#pragma once

#include "foundation/CRectangle.h"
#include "foundation/CSmartPtr.h"
#include "foundation/VornVariant.h"
#include "spatial/AValueIterator.h"
#include "spatial/EDataCarrier.h"
#include "zidu/CQzDateTime.h"

#include <vector>

namespace Vorn {

class CSpatialDef;

class AData : public Cloneable<AData>, public CSmartPtrAble {
public:
    AData(EDataCarrier carrier, int unit, VornVariant undefValue, int itemNo, CQzDateTime& timestep,
          CSmartPtr<CSpatialDef> spatialDef);
    AData(const AData& o);
    AData& operator=(const AData& o);
    ~AData() override;

    int QTYUnit() const { return m_unit; }
    void QTYUnit(int unit) { m_unit = unit; }
    // A new counted reference.
    CSmartPtr<CSpatialDef> SpatialDef() const;
    void SetSpatialDef(CSmartPtr<CSpatialDef> spatialDef);
    EDataCarrier DataCarrier() const { return m_dataCarrier; }
    void DataCarrier(EDataCarrier carrier) { m_dataCarrier = carrier; }
    const CRectangle& BoundingRect() const { return m_boundingRect; }
    void BoundingRect(const CRectangle& r) { m_boundingRect = r; }
    const VornVariant& UndefValue() const { return m_undefValue; }
    void UndefValue(const VornVariant& v) { m_undefValue = v; }
    // 0-based indices of the elements and nodes inside the active filters;
    // empty when no filter is active.
    const std::vector<int>& FilteredElements() const { return m_filteredElements; }
    const std::vector<int>& FilteredNodes() const { return m_filteredNodes; }

    AData* Clone(bool deep) override = 0;
    virtual int NumNodes() const = 0;
    virtual int NumElements() const = 0;
    virtual int NumLayers() const = 0;
    virtual int NumDim() const = 0;
    virtual CQzDateTime& Timestep() { return m_timestep; }
    virtual int ItemNo() { return m_itemNo; }
    // Empty here; the concrete kinds walk their own items. With `filtered`
    // or filtering enabled, a non-empty filtered list restricts the walk.
    virtual CSmartPtr<AElementIterator> GetElementIterator(bool filtered);
    virtual CSmartPtr<ANodeIterator> GetNodeIterator(bool filtered);
    // The node iterator for node-carried values, else the element iterator.
    virtual CSmartPtr<AValueIterator> GetValueIterator(bool filtered);
    virtual void EnableFiltering(bool enable) { m_filteringEnabled = enable; }
    virtual bool IsFilteringEnabled() { return m_filteringEnabled; }

    // Element-wise operators: a new object (count 0) whose values are this
    // object's values combined with rhs by the variant's operator.
    virtual AData* operator+(const VornVariant& rhs) = 0;
    virtual AData* operator-(const VornVariant& rhs) = 0;
    virtual AData* operator*(const VornVariant& rhs) = 0;
    virtual AData* operator/(const VornVariant& rhs) = 0;
    virtual AData* operator>(const VornVariant& rhs) = 0;
    virtual AData* operator>=(const VornVariant& rhs) = 0;
    virtual AData* operator<(const VornVariant& rhs) = 0;
    virtual AData* operator<=(const VornVariant& rhs) = 0;
    virtual AData* operator==(const VornVariant& rhs) = 0;
    virtual AData* operator!=(const VornVariant& rhs) = 0;
    virtual AData* operator||(const VornVariant& rhs) = 0;
    virtual AData* operator&(const VornVariant& rhs) = 0;
    // Per item: whenTrue where this object's value is > 0, else whenFalse.
    virtual AData* IfElse(VornVariant& whenTrue, VornVariant& whenFalse) = 0;
    virtual AData* Math(double (*fn)(double)) = 0;
    virtual AData* Math2(double (*fn)(double, double), double arg) = 0;

    // Converts every value to `unit` and takes it as the object's unit. When
    // either unit is 0 only the unit changes.
    void ConvertUnit(long unit);

private:
    CSmartPtr<CSpatialDef> m_spatialDef;

protected:
    // Maintained by the spatial filters.
    std::vector<int> m_filteredElements;
    std::vector<int> m_filteredNodes;

private:
    bool m_filteringEnabled = false;
    int m_itemNo;
    CQzDateTime m_timestep;
    int m_unit;
    EDataCarrier m_dataCarrier;
    CRectangle m_boundingRect;
    VornVariant m_undefValue;
};

} // namespace Vorn
