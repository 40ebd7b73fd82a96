// CItemDef: one quantity stored in a file, with its type, unit and undefined
// value; it reads and writes the item's timesteps through the manager's
// bridge. CItemDefinitions: the ordered item list. CTimestepIterator: walks
// an item's timesteps.
#pragma once

#include "foundation/CSmartPtr.h"
#include "foundation/CTWError.h"
#include "foundation/VornVariant.h"
#include "runtime/CString.h"
#include "spatial/EDataCarrier.h"
#include "tidewell_export.h"
#include "zidu/CQzDateTime.h"

#include <vector>

namespace Vorn {

class AData;
class CSpatialDef;
class CTemporalDef;
class CTidewell;
class CTimestepIterator;

class TIDEWELL_EXPORT CItemDef : public CSmartPtrAble {
public:
    // Number -1, type 999 ("not set"), unit 0, values on elements, undefined
    // value the float -1e-30 carrying the undefined mark.
    explicit CItemDef(CTidewell* manager);
    // A copy for another manager: not numbered, local definitions shared.
    CItemDef(CItemDef& other, CTidewell* manager);
    CItemDef(const CItemDef&) = delete;
    CItemDef& operator=(const CItemDef&) = delete;
    ~CItemDef() override;

    const CString& Name() const { return m_name; }
    void Name(CString name) { m_name = name; }
    const CString& Description() const { return m_description; }
    void Description(CString description) { m_description = description; }

    long QTYType() const { return m_type; }
    // Sets the type and refreshes its key text from the unit service.
    void QTYType(long type);
    const CString& QTYTypeStr() const { return m_typeKey; }
    long QTYUnit() const { return m_unit; }
    // Sets the unit and refreshes its key text from the unit service.
    void QTYUnit(long unit);
    const CString& QTYUnitStr() const { return m_unitKey; }

    int ItemNo() const { return m_itemNo; }
    EDataCarrier DataCarrier() const { return m_dataCarrier; }
    void DataCarrier(EDataCarrier carrier) { m_dataCarrier = carrier; }
    const VornVariant& UndefValue() const { return m_undefValue; }
    void UndefValue(const VornVariant& value) { m_undefValue = value; }
    CTidewell* Tidewell() const { return m_manager; }
    void Tidewell(CTidewell* manager) { m_manager = manager; }

    // The local definition when set, else the manager's default.
    CSmartPtr<CSpatialDef> SpatialDef() const;
    void SpatialDef(CSmartPtr<CSpatialDef> def);
    CSmartPtr<CTemporalDef> TemporalDef() const;
    void TemporalDef(CSmartPtr<CTemporalDef> def);
    bool HasLocalSpatialDef() const { return bool(m_spatialDef); }
    bool HasLocalTemporalDef() const { return bool(m_temporalDef); }

    // Through the bridge; the bridge may refill the object *data holds.
    CTWError ReadTimestep(int t, CSmartPtr<AData>* data);
    // Through the bridge; a successful write at or beyond the end of the
    // manager's default time axis extends it to t + 1 timesteps.
    CTWError WriteTimestep(int t, CSmartPtr<AData> data);
    // The values at `date`: a timestep's own values when the date is one,
    // else the straight-line interpolation between the two neighbouring
    // timesteps. Source 1, severity 3, code 1 when the date is off the axis.
    CTWError ReadTimestep(CQzDateTime date, CSmartPtr<AData>* data);

    CSmartPtr<CTimestepIterator> GetTimestepIterator();

private:
    friend class CItemDefinitions;

    int m_itemNo = -1;
    CTidewell* m_manager;
    CSmartPtr<CSpatialDef> m_spatialDef;
    CSmartPtr<CTemporalDef> m_temporalDef;
    CString m_name;
    CString m_description;
    long m_type = 999;
    long m_unit = 0;
    CString m_typeKey;
    CString m_unitKey;
    EDataCarrier m_dataCarrier = EDataCarrier::Elements;
    VornVariant m_undefValue;
};

class TIDEWELL_EXPORT CItemDefinitions : public CSmartPtrAble {
public:
    CItemDefinitions() = default;
    // Shares the items.
    CItemDefinitions(const CItemDefinitions&) = default;

    // Appends and numbers the item (number = new count).
    void Add(CSmartPtr<CItemDef> item);
    // Inserts before position i and renumbers the items from there.
    void Insert(int i, CSmartPtr<CItemDef> item);
    CSmartPtr<CItemDef> operator[](int i) const { return m_items.at(static_cast<std::size_t>(i)); }
    int Count() const { return static_cast<int>(m_items.size()); }
    // Removes all items; their numbers are left as they were.
    void Reset() { m_items.clear(); }

private:
    std::vector<CSmartPtr<CItemDef>> m_items;
};

class TIDEWELL_EXPORT CTimestepIterator : public CSmartPtrAble {
public:
    // Length: the timestep count of the item's temporal definition, now.
    explicit CTimestepIterator(CItemDef* item);

    virtual void reset() { m_position = -1; }
    virtual bool next();
    virtual bool idx(int i);
    virtual unsigned int length() { return m_length; }
    // Reads the current timestep into the iterator's own data object (refilled
    // by each read); null before the first timestep or when the read fails.
    virtual CSmartPtr<AData> current();

private:
    int m_position = -1;
    unsigned int m_length;
    CItemDef* m_item;
    CSmartPtr<AData> m_data;
};

} // namespace Vorn
