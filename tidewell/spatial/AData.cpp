#include "spatial/AData.h"

#include "model/CSpatialDef.h"

namespace Vorn {

AData::AData(EDataCarrier carrier, int unit, VornVariant undefValue, int itemNo,
             CQzDateTime& timestep, CSmartPtr<CSpatialDef> spatialDef)
    : m_spatialDef(spatialDef), m_itemNo(itemNo), m_timestep(timestep), m_unit(unit),
      m_dataCarrier(carrier), m_undefValue(undefValue) {}

// Defined here, where CSpatialDef is complete.
AData::AData(const AData& o) = default;
AData& AData::operator=(const AData& o) = default;
AData::~AData() = default;

CSmartPtr<CSpatialDef> AData::SpatialDef() const { return m_spatialDef; }

void AData::SetSpatialDef(CSmartPtr<CSpatialDef> spatialDef) { m_spatialDef = spatialDef; }

CSmartPtr<AElementIterator> AData::GetElementIterator(bool) { return {}; }

CSmartPtr<ANodeIterator> AData::GetNodeIterator(bool) { return {}; }

CSmartPtr<AValueIterator> AData::GetValueIterator(bool filtered) {
    if (m_dataCarrier == Nodes) return GetNodeIterator(filtered);
    return GetElementIterator(filtered);
}

void AData::ConvertUnit(long unit) {
    if (m_unit != 0 && unit != 0) {
        CSmartPtr<AValueIterator> it = GetValueIterator(false);
        if (it) {
            it->reset();
            while (it->next()) {
                VornVariant v = it->value();
                v.ConvertUnit(m_unit, unit);
                it->value(v);
            }
        }
    }
    m_unit = static_cast<int>(unit);
}

} // namespace Vorn
