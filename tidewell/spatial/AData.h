// AData: the abstract spatial data object, the values of one item at one
// timestep laid over one spatial definition. Shared through CSmartPtr;
// operations returning a raw AData* hand out a new object with count 0.
#pragma once

#include "foundation/CRectangle.h"
#include "foundation/CSmartPtr.h"
#include "foundation/VornVariant.h"
#include "spatial/AValueIterator.h"
#include "spatial/CValueColumn.h"
#include "spatial/CSpatialFilter.h"
#include "spatial/EDataCarrier.h"
#include "tidewell_export.h"
#include "zidu/CQzDateTime.h"

#include <memory>
#include <vector>

namespace Vorn {

class CElementFinder;
class IInterpolator;
class CSpatialDef;

class TIDEWELL_EXPORT AData : public Cloneable<AData>, public CSmartPtrAble {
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
    // or filtering enabled, the filtered list restricts the walk once filters
    // are set, even when they enclose nothing.
    virtual CSmartPtr<AElementIterator> GetElementIterator(bool filtered);
    virtual CSmartPtr<ANodeIterator> GetNodeIterator(bool filtered);
    // The node iterator for node-carried values, else the element iterator.
    virtual CSmartPtr<AValueIterator> GetValueIterator(bool filtered);
    // A new element finder on this object at each call; empty here, for kinds
    // that cannot search.
    virtual CSmartPtr<CElementFinder> GetElementFinder();
    // A new interpolator on this object at each call; empty here and for
    // kinds that do not interpolate (regular grids).
    virtual CSmartPtr<IInterpolator> CreateInterpolator();
    // Same projection name, same node coordinates and ids, same element node
    // ids, in order. A second object with more items than this one is not
    // detected.
    virtual bool IsSpatiallyEqual(AData* other);
    // Adds the items inside the filter (on its layer, unless -1) to the
    // filtered lists; does not switch filtering on.
    virtual void AddSpatialFilter(CSpatialFilter& filter);
    // Empties the filtered lists and the filters and switches filtering off.
    virtual void RemoveSpatialFilters();
    virtual void EnableFiltering(bool enable) { m_filteringEnabled = enable; }
    virtual bool IsFilteringEnabled() { return m_filteringEnabled; }
    // Fills every value (unfiltered): from a spatially equal data object value
    // by value; from a data object on another geometry by its interpolator at
    // each position (element centre, node), as a double, undefined outside
    // it; else with the given plain value. Returns 0; returns 1 and changes
    // nothing for a data object on another geometry that has no interpolator
    // (regular grid data).
    virtual int InterpolateFrom(VornVariant& source);

    // Element-wise operators: a deep copy (count 0) whose carried values are
    // this object's values combined with rhs by the variant's operator. rhs
    // may be a plain value, a spatially equal data object (value by value) or
    // a data object on another geometry, interpolated at each position as a
    // double, undefined where it has no value. One on another geometry that
    // has no interpolator (regular grid data) throws a CString.
    virtual AData* operator+(const VornVariant& rhs);
    virtual AData* operator-(const VornVariant& rhs);
    virtual AData* operator*(const VornVariant& rhs);
    virtual AData* operator/(const VornVariant& rhs);
    virtual AData* operator>(const VornVariant& rhs);
    virtual AData* operator>=(const VornVariant& rhs);
    virtual AData* operator<(const VornVariant& rhs);
    virtual AData* operator<=(const VornVariant& rhs);
    virtual AData* operator==(const VornVariant& rhs);
    virtual AData* operator!=(const VornVariant& rhs);
    virtual AData* operator||(const VornVariant& rhs);
    virtual AData* operator&(const VornVariant& rhs);
    // The operators by number, in the order above.
    enum EOperator { OpAdd, OpSubtract, OpMultiply, OpDivide, OpGreater, OpGreaterEqual, OpLess, OpLessEqual,
                     OpEqual, OpNotEqual, OpOr, OpAnd };
    // Operator `op` applied to this object's own values instead of a copy:
    // afterwards this object is what the operator would have returned. For
    // a caller holding the only reference to an object it would drop for the
    // result (the variant's operators on a temporary). False, with nothing
    // changed, where the values may be seen elsewhere (a mesh object's views
    // made, or values shared with a shallow clone), rhs is this object or
    // lies on another geometry, or the kinds need the general way; then use
    // the operator.
    bool ApplyInPlace(EOperator op, const VornVariant& rhs);
    // A deep copy (count 0) whose carried values are `dividend` divided by
    // this object's values, value by value by the variant's division: the
    // plain value is the left operand, so a zero or undefined value gives the
    // dividend marked undefined there. A data object as dividend divides by
    // this object with its own operator.
    AData* DivideInto(const VornVariant& dividend);
    // Per item, as a double: whenTrue where this object's value is > 0, else
    // whenFalse. Each branch is a plain value or a data object, as for the
    // operators; an interpolated branch gives its interpolator's number, the
    // other object's undefined value where it has none.
    virtual AData* IfElse(VornVariant& whenTrue, VornVariant& whenFalse);
    // fn over every defined value; undefined values stay. A non-finite result
    // throws a heap CMathException ("Floating point exception").
    virtual AData* Math(double (*fn)(double));
    virtual AData* Math2(double (*fn)(double, double), double arg);
    // Math (fn) or Math2 (fn2 with arg) applied to this object's own values,
    // as ApplyInPlace for the operators; false, with nothing changed, where
    // that is refused or the values are not all numbers. A non-finite result
    // throws as Math does, leaving this object partly mapped.
    bool MathInPlace(double (*fn)(double), double (*fn2)(double, double), double arg);

    // RemoveSpatialFilters, then AddSpatialFilter for each in order.
    void SetSpatialFilters(const std::vector<CSpatialFilter>& filters);
    // Rebuilds the filtered lists from the filters added so far.
    void ReapplySpatialFilters();
    std::vector<CSpatialFilter> GetSpatialFilters() const { return m_spatialFilters; }

    // Converts every value to `unit` and takes it as the object's unit. When
    // either unit is 0 only the unit changes.
    void ConvertUnit(long unit);

protected:
    // An iterator over all nodes or elements, whatever the filters.
    CSmartPtr<AValueIterator> AllItems(bool nodes);
    // Whether an iterator asked for with `filtered` walks the filtered lists:
    // when filters are set and either `filtered` or filtering is enabled. A
    // filter that encloses nothing then gives an empty walk, not all items.
    bool WalksFiltered(bool filtered) const { return !m_spatialFilters.empty() && (filtered || m_filteringEnabled); }

private:
    // `op` numbers the operation: 0 to 11 for + - * / > >= < <= == != || &.
    AData* _Apply(const VornVariant& rhs, int op);
    AData* _HandleOperation(AData* other, int op);
    AData* _HandleOperation(VornVariant& rhs, int op);
    AData* _Map(double (*fn)(double), double (*fn2)(double, double), double arg);
    // The values of `other` at this object's carried positions (unfiltered),
    // by its interpolator in this object's projection; null without one.
    std::unique_ptr<CValueColumn> _Interpolated(AData& other);

    CSmartPtr<CSpatialDef> m_spatialDef;

protected:
    // Maintained by the spatial filters.
    std::vector<int> m_filteredElements;
    std::vector<int> m_filteredNodes;
    std::vector<CSpatialFilter> m_spatialFilters;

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
