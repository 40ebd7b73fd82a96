/*
 * Implements item definitions, their ordered list and a timestep iterator. Items read and write
 * timesteps through the manager's bridge, and a read by date finds the neighbouring timesteps on
 * the temporal axis and blends their values. CItemDefinitions numbers items from 1 as they are
 * added or inserted, and CTimestepIterator calls back into its item's ReadTimestep for each
 * position it visits.
 */
#include "model/CItemDef.h"

#include "model/ABridge.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "qty/qty.h"
#include "spatial/AData.h"
#include "spatial/AValueIterator.h"

namespace Vorn {

namespace {

CString ItemTypeKey(long type) {
    const char* key = "";
    qtyGetItemTypeKey(static_cast<int>(type), &key);
    return CString(key);
}

CString UnitKey(long unit) {
    const char* key = "";
    qtyGetUnitKey(static_cast<int>(unit), &key);
    return CString(key);
}

VornVariant DefaultUndefValue() {
    VornVariant v(-1e-30f);
    v.SetUndef();
    return v;
}

} // namespace

CItemDef::CItemDef(CTidewell* manager)
    : m_manager(manager), m_typeKey(ItemTypeKey(999)), m_unitKey(UnitKey(0)), m_undefValue(DefaultUndefValue()) {}

CItemDef::CItemDef(CItemDef& other, CTidewell* manager)
    : m_manager(manager), m_spatialDef(other.m_spatialDef), m_temporalDef(other.m_temporalDef),
      m_name(other.m_name), m_description(other.m_description), m_type(other.m_type), m_unit(other.m_unit),
      m_typeKey(other.m_typeKey), m_unitKey(other.m_unitKey), m_dataCarrier(other.m_dataCarrier),
      m_undefValue(other.m_undefValue) {}

CItemDef::~CItemDef() = default;

void CItemDef::QTYType(long type) {
    m_type = type;
    m_typeKey = ItemTypeKey(type);
}

void CItemDef::QTYUnit(long unit) {
    m_unit = unit;
    m_unitKey = UnitKey(unit);
}

CSmartPtr<CSpatialDef> CItemDef::SpatialDef() const {
    // Falls back to the manager's default only when there is no local definition and a manager
    // exists; with neither, the empty local pointer is returned.
    if (m_spatialDef || !m_manager) return m_spatialDef;
    return m_manager->DefaultSpatialDef();
}

void CItemDef::SpatialDef(CSmartPtr<CSpatialDef> def) { m_spatialDef = def; }

CSmartPtr<CTemporalDef> CItemDef::TemporalDef() const {
    if (m_temporalDef || !m_manager) return m_temporalDef;
    return m_manager->DefaultTemporalDef();
}

void CItemDef::TemporalDef(CSmartPtr<CTemporalDef> def) { m_temporalDef = def; }

CTWError CItemDef::ReadTimestep(int t, CSmartPtr<AData>* data) {
    if (!m_manager || !m_manager->Bridge()) return CTWError::Failure();
    return m_manager->Bridge()->ReadItemTimestep(m_itemNo, t, data);
}

CTWError CItemDef::WriteTimestep(int t, CSmartPtr<AData> data) {
    if (!m_manager || !m_manager->Bridge()) return CTWError::Failure();
    CTWError result = m_manager->Bridge()->WriteItemTimestep(m_itemNo, t, data);
    // Only the manager's default axis grows, even when the item has its own temporal definition,
    // e.g. count 10 and a write at t = 12 make the count 13.
    if (result.severity == CTWError::SeverityNone) {
        CSmartPtr<CTemporalDef> axis = m_manager->DefaultTemporalDef();
        if (axis && t >= axis->count) axis->count = t + 1;
    }
    return result;
}

CTWError CItemDef::ReadTimestep(CQzDateTime date, CSmartPtr<AData>* data) {
    CSmartPtr<CTemporalDef> axis = TemporalDef();
    const int n = axis ? axis->count : 0;
    int lower = -1, upper = -1;
    // Each step checks for an exact match at i or i + 1, or for i and i + 1 bracketing the date;
    // the loop stops at the first hit. With times 0, 10, 20 and date 15, i = 1 brackets it, giving
    // lower 1 and upper 2. A date before the first or after the last time finds nothing.
    for (int i = 0; i < n && lower < 0; ++i) {
        const CQzDateTime v = axis->GetTimestepValue(i);
        if (v == date) {
            lower = upper = i;
        } else if (i + 1 < n) {
            const CQzDateTime next = axis->GetTimestepValue(i + 1);
            if (next == date)
                lower = upper = i + 1;
            else if (v < date && next > date) {
                lower = i;
                upper = i + 1;
            }
        }
    }
    if (lower < 0) return CTWError::DateOutside();
    if (lower == upper) return ReadTimestep(lower, data);

    const double vLower = axis->GetTimestepValue(lower);
    // Weight of the later timestep, e.g. date 15 between 10 and 20 gives 0.5.
    const double w = (double(date) - vLower) / (double(axis->GetTimestepValue(upper)) - vLower);
    CTWError result = ReadTimestep(lower, data);
    if (result.severity != CTWError::SeverityNone) return result;
    CSmartPtr<AData> later;
    result = ReadTimestep(upper, &later);
    if (result.severity != CTWError::SeverityNone) return result;
    if (!*data || !later) return CTWError::Failure();

    // The blend is written into the earlier timestep's data object in place, so *data ends up
    // holding the interpolated values; the walk stops at the shorter of the two value sequences.
    CSmartPtr<AValueIterator> a = (*data)->GetValueIterator(false);
    CSmartPtr<AValueIterator> b = later->GetValueIterator(false);
    if (!a || !b) return CTWError::Failure();
    while (a->next() && b->next()) {
        const VornVariant& bv = b->value();
        // Where the later value is undefined the earlier value is left as it was.
        if (bv.IsUndef()) continue;
        const double bd = double(bv);
        const VornVariant& av = a->value();
        if (av.IsUndef())
            a->value(w * bd);
        else {
            const double ad = double(av);
            a->value(ad + w * (bd - ad));
        }
    }
    return result;
}

CSmartPtr<CTimestepIterator> CItemDef::GetTimestepIterator() { return new CTimestepIterator(this); }

void CItemDefinitions::Add(CSmartPtr<CItemDef> item) {
    m_items.push_back(item);
    // The number is the count after the append, so the first item gets 1.
    item->m_itemNo = Count();
}

void CItemDefinitions::Insert(int i, CSmartPtr<CItemDef> item) {
    // An index out of range appends instead; every item from the insertion point on is renumbered
    // k + 1, keeping numbers 1-based and in list order.
    if (i < 0 || i > Count()) i = Count();
    m_items.insert(m_items.begin() + i, item);
    for (int k = i; k < Count(); ++k) m_items[static_cast<std::size_t>(k)]->m_itemNo = k + 1;
}

CTimestepIterator::CTimestepIterator(CItemDef* item) : m_item(item) {
    CSmartPtr<CTemporalDef> axis = item ? item->TemporalDef() : nullptr;
    // The length is taken once here; timesteps added to the axis later are not seen by this
    // iterator.
    m_length = axis && axis->count > 0 ? static_cast<unsigned int>(axis->count) : 0;
}

bool CTimestepIterator::next() {
    // The long long casts keep length 0 from wrapping: position -1 is then at or past -1 and next
    // fails at once. With length 3, next yields positions 0, 1, 2 and then false.
    if (static_cast<long long>(m_position) >= static_cast<long long>(m_length) - 1) return false;
    ++m_position;
    return true;
}

bool CTimestepIterator::idx(int i) {
    // A position at or past the length is refused and the current position is kept.
    if (static_cast<long long>(i) >= static_cast<long long>(m_length)) return false;
    m_position = i;
    return true;
}

CSmartPtr<AData> CTimestepIterator::current() {
    if (m_position <= -1 || !m_item) return nullptr;
    // The same data object is passed on each read, so the bridge may refill it; any nonzero error
    // code gives null.
    if (m_item->ReadTimestep(m_position, &m_data).code != 0) return nullptr;
    return m_data;
}

} // namespace Vorn
