/*
 * Implements the spatial-filter bookkeeping, unit conversion, geometry comparison and value
 * filling shared by all data kinds, on top of iterators the concrete kinds supply. Most walks go
 * through AllItems, which gets an unfiltered iterator by switching filtering off only while the
 * iterator is made. Filters are kept as a list plus sorted 0-based index lists of the items inside
 * them, and every rebuild goes through SetSpatialFilters. IsSpatiallyEqual decides, for
 * InterpolateFrom and the operators, between copying value by value and interpolating.
 */
#include "spatial/AData.h"

#include "model/CSpatialDef.h"
#include "spatial/AElement.h"
#include "spatial/CElementFinder.h"
#include "spatial/IInterpolator.h"
#include "spatial/CNodeElementData.h"
#include "vuzude/CVuZudeography.h"

#include <algorithm>
#include <cstring>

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

// The base kind has no items, so these four return empty pointers and every walk over them does
// nothing.
CSmartPtr<AElementIterator> AData::GetElementIterator(bool) { return {}; }

CSmartPtr<ANodeIterator> AData::GetNodeIterator(bool) { return {}; }

CSmartPtr<CElementFinder> AData::GetElementFinder() { return {}; }

CSmartPtr<IInterpolator> AData::CreateInterpolator() { return {}; }

CSmartPtr<AValueIterator> AData::GetValueIterator(bool filtered) {
    if (m_dataCarrier == Nodes) return GetNodeIterator(filtered);
    return GetElementIterator(filtered);
}

CSmartPtr<AValueIterator> AData::AllItems(bool nodes) {
    // Iterators choose their list when created, so filtering is switched off
    // only for the creation.
    struct Restore {
        AData* data;
        bool enabled;
        // Runs on every return path, so the caller's filtering state comes back after the iterator
        // has been created.
        ~Restore() { data->EnableFiltering(enabled); }
    } restore{this, IsFilteringEnabled()};
    EnableFiltering(false);
    if (nodes) return GetNodeIterator(false);
    return GetElementIterator(false);
}

namespace {

const char* ProjectionName(const AData& data) {
    CSmartPtr<CSpatialDef> def = data.SpatialDef();
    const CVuZudeography* cartography = def ? def->GetCartography() : nullptr;
    const char* name = cartography ? cartography->GetProjectionName() : nullptr;
    // A missing definition, cartography or name all count as the empty name, so two objects
    // without a projection compare equal here.
    return name ? name : "";
}

// Node ids of two elements, in step; the second running out first is unequal.
bool SameNodeIds(AElement* a, AElement* b) {
    CSmartPtr<ANodeIterator> ia = a ? a->GetNodeIterator() : nullptr;
    CSmartPtr<ANodeIterator> ib = b ? b->GetNodeIterator() : nullptr;
    // A first element without a node iterator counts as matching.
    if (!ia) return true;
    while (ia->next()) {
        if (!ib || !ib->next() || ia->id() != ib->id()) return false;
    }
    return true;
}

} // namespace

bool AData::IsSpatiallyEqual(AData* other) {
    if (!other) return false;
    if (other == this) return true;
    // Unequal projection names end the test before any item is walked.
    if (std::strcmp(ProjectionName(*this), ProjectionName(*other)) != 0) return false;
    // Two mesh objects reading one geometry are equal without a walk.
    const CNodeElementData* meshA = dynamic_cast<const CNodeElementData*>(this);
    const CNodeElementData* meshB = dynamic_cast<const CNodeElementData*>(other);
    // A shared geometry alone is not enough: the node and element counts must match too, or the
    // walks below decide.
    if (meshA && meshB && meshA->SharesGeometry(*meshB) && meshA->NumNodes() == meshB->NumNodes() &&
        meshA->NumElements() == meshB->NumElements())
        return true;

    // Node walk: coordinates and ids must match pair by pair, in order.
    CSmartPtr<AValueIterator> a = AllItems(true);
    CSmartPtr<AValueIterator> b = other->AllItems(true);
    if (a) {
        while (a->next()) {
            if (!b || !b->next()) return false;
            if (a->coordinate() != b->coordinate() || a->id() != b->id()) return false;
        }
    }

    // The element walk compares only each element's node ids, not coordinates. The cast takes
    // AllItems(false) to give an element iterator.
    CSmartPtr<AElementIterator> ea = static_cast<AElementIterator*>(AllItems(false).get());
    CSmartPtr<AElementIterator> eb = static_cast<AElementIterator*>(other->AllItems(false).get());
    if (ea) {
        while (ea->next()) {
            if (!eb || !eb->next()) return false;
            if (!SameNodeIds(ea->element(), eb->element())) return false;
        }
    }
    return true;
}

int AData::InterpolateFrom(VornVariant& source) {
    // The target is always the unfiltered walk over the carried items, so filters never limit the
    // fill.
    CSmartPtr<AValueIterator> target = AllItems(m_dataCarrier == Nodes);
    if (source.Type() == VornVariant::TypeData) {
        AData* from = static_cast<AData*>(source);
        if (!IsSpatiallyEqual(from)) {
            std::unique_ptr<CValueColumn> values = _Interpolated(*from);
            if (!values) return 1; // another geometry that cannot be interpolated
            // Undefined where the source has no value, with our undefined value.
            const double undefined = static_cast<double>(m_undefValue);
            // Stops at the shorter of the target walk and the interpolated column: with 10 target
            // items and 8 values only the first 8 are written.
            for (std::size_t i = 0; target && target->next() && i < values->size(); ++i) {
                const bool outside = (values->State(i) & CValueColumn::kUndef) != 0;
                VornVariant v(outside ? undefined : values->Number(i));
                // An undefined position takes this object's undefined value, not the source's, and
                // the variant is flagged undefined as well.
                if (outside) v.SetUndef();
                target->value(v);
            }
            return 0;
        }
        // Equal geometry: values are copied pair by pair in walk order from the source's own
        // carrier, up to the shorter walk.
        CSmartPtr<AValueIterator> values = from->AllItems(from->DataCarrier() == Nodes);
        if (!target || !values) return 0;
        while (target->next() && values->next()) target->value(values->value());
        return 0;
    }
    if (target) {
        while (target->next()) target->value(source);
    }
    return 0;
}

void AData::AddSpatialFilter(CSpatialFilter& filter) {
    CSmartPtr<AValueIterator> elements = AllItems(false);
    CSmartPtr<AValueIterator> nodes = AllItems(true);
    // A layer the data do not have leaves the walk over all items.
    if (filter.LayerNo() != -1) {
        if (elements) elements->layer(filter.LayerNo());
        if (nodes) nodes->layer(filter.LayerNo());
    }
    auto collect = [&filter](AValueIterator* it, std::vector<int>& list) {
        if (!it) return;
        while (it->next())
            if (filter.IsInside2D(it->coordinate())) list.push_back(it->id() - 1);
        // The lists build up across filters, so each call sorts and removes duplicates: an element
        // inside two filters is kept once.
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    };
    collect(elements.get(), m_filteredElements);
    collect(nodes.get(), m_filteredNodes);
    // The filter is remembered so ReapplySpatialFilters can rebuild the lists from it.
    m_spatialFilters.push_back(filter);
}

void AData::RemoveSpatialFilters() {
    m_filteredElements.clear();
    m_filteredNodes.clear();
    // Filtering is switched off as well, so iterators walk all items again even if a caller had
    // enabled it.
    m_filteringEnabled = false;
    m_spatialFilters.clear();
}

void AData::SetSpatialFilters(const std::vector<CSpatialFilter>& filters) {
    const std::vector<CSpatialFilter> copy = filters; // may be our own list
    // This clears m_spatialFilters, which is why the copy above is needed when
    // ReapplySpatialFilters passes the own list.
    RemoveSpatialFilters();
    for (const CSpatialFilter& f : copy) {
        // AddSpatialFilter takes a non-const reference, hence a copy per filter.
        CSpatialFilter filter = f;
        AddSpatialFilter(filter);
    }
}

void AData::ReapplySpatialFilters() { SetSpatialFilters(m_spatialFilters); }

void AData::ConvertUnit(long unit) {
    CNodeElementData* mesh = dynamic_cast<CNodeElementData*>(this);
    if (mesh && m_unit != 0 && unit != 0) {
        // Over the column, value by value as the iterator below.
        const bool nodes = m_dataCarrier == Nodes;
        // DeriveAll runs first so StoredValue has a value at every index. The loop then covers the
        // whole column, not only filtered items.
        mesh->DeriveAll(nodes);
        for (int i = 0; i < static_cast<int>(mesh->Column(nodes).size()); ++i) {
            VornVariant v = mesh->StoredValue(nodes, i);
            v.ConvertUnit(m_unit, unit);
            // Writing through the setters empties the connected values of the other kind, as for
            // any changed value.
            if (nodes) mesh->SetNodeValue(i, v);
            else mesh->SetElementValue(i, v);
        }
    } else if (m_unit != 0 && unit != 0) {
        // Other kinds convert through the unfiltered iterator, one value at a time.
        CSmartPtr<AValueIterator> it = AllItems(m_dataCarrier == Nodes);
        if (it) {
            while (it->next()) {
                VornVariant v = it->value();
                v.ConvertUnit(m_unit, unit);
                it->value(v);
            }
        }
    }
    // The new unit is stored even when no value was converted, narrowed from long to int.
    m_unit = static_cast<int>(unit);
}

} // namespace Vorn
