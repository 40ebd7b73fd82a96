// The element-wise arithmetic of AData: every operation works on a deep copy
// of the left operand and walks its carried values, unfiltered. Mesh and grid
// data run the operation over their value arrays (ColumnOperations); other
// kinds walk their value iterators.
#include "foundation/CMathException.h"
#include "model/CSpatialDef.h"
#include "spatial/AData.h"
#include "spatial/CGridData.h"
#include "spatial/CNodeElementData.h"
#include "spatial/ColumnOperations.h"
#include "spatial/IInterpolator.h"

#include <cmath>
#include <memory>

namespace Vorn {

namespace {

using columns::EOp;
using ScalarOp = columns::ScalarOp;

// Thrown as a CString by the operators and IfElse when the other object lies on another geometry
// and CreateInterpolator returns nothing.
const char* const kNoInterpolator =
    "cannot combine data on different geometries: the other data cannot be interpolated (regular grid data)";

VornVariant Add(const VornVariant& a, const VornVariant& b) { return a + b; }
VornVariant Subtract(const VornVariant& a, const VornVariant& b) { return a - b; }
VornVariant Multiply(const VornVariant& a, const VornVariant& b) { return a * b; }
VornVariant Divide(const VornVariant& a, const VornVariant& b) { return a / b; }
VornVariant Greater(const VornVariant& a, const VornVariant& b) { return a > b; }
VornVariant GreaterEqual(const VornVariant& a, const VornVariant& b) { return a >= b; }
VornVariant Less(const VornVariant& a, const VornVariant& b) { return a < b; }
VornVariant LessEqual(const VornVariant& a, const VornVariant& b) { return a <= b; }
VornVariant Equal(const VornVariant& a, const VornVariant& b) { return a == b; }
VornVariant NotEqual(const VornVariant& a, const VornVariant& b) { return a != b; }
VornVariant Or(const VornVariant& a, const VornVariant& b) { return a || b; }
VornVariant And(const VornVariant& a, const VornVariant& b) { return a & b; }
// The operands are reversed: a is this object's value and b the dividend, so a value of 4 with
// dividend 12 gives 12 / 4 = 3.
VornVariant DivideInto(const VornVariant& a, const VornVariant& b) { return b / a; }

// By operation number, in the order of EOp.
constexpr ScalarOp kScalar[] = {&Add,  &Subtract,  &Multiply, &Divide,   &Greater, &GreaterEqual, &Less,
                                &LessEqual, &Equal, &NotEqual, &Or, &And, &DivideInto};
// The table's last entry is reached only through DivideInto; the public operators use 0 to 11.
constexpr int kDivideInto = static_cast<int>(EOp::DivideInto);

// The mesh kind of a data object, null for any other.
CNodeElementData* AsMesh(AData* data) { return dynamic_cast<CNodeElementData*>(data); }

// A grid carrying its values on its cells (the array), null otherwise.
CGridData* AsGrid(AData* data) {
    CGridData* grid = dynamic_cast<CGridData*>(data);
    // Node-carried grids and grids without an array give null and fall back to the iterator walk.
    return grid && grid->DataCarrier() != Nodes && grid->Data() ? grid : nullptr;
}

// An empty undefined value means the data has none; UndefFloat then gives 0, and HasUndef tells
// CombineGrid not to test for it.
bool HasUndef(const AData& data) { return data.UndefValue().Type() != VornVariant::TypeEmpty; }
float UndefFloat(const AData& data) { return HasUndef(data) ? static_cast<float>(data.UndefValue()) : 0.0f; }

// Runs `change` on the carried column of a mesh result; when the other kind
// holds values, those connected to a changed value are emptied afterwards, as
// the value setters do.
template <typename Change> void ChangeColumn(CNodeElementData& result, Change change) {
    const bool nodes = result.DataCarrier() == Nodes;
    CValueColumn& column = result.Column(nodes);
    // Without values of the other kind there is nothing to empty, so no changed flags are kept.
    if (!result.Column(!nodes).HasValues()) {
        change(column, nullptr);
        return;
    }
    // One flag per carried value, set by `change`. A flag set at index i empties the elements of
    // node i, or the nodes of element i.
    std::vector<char> changed(column.size(), 0);
    change(column, &changed);
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (!changed[i]) continue;
        if (nodes) result.EmptyElementsOfNode(static_cast<int>(i));
        else result.EmptyNodesOfElement(static_cast<int>(i));
    }
}

// A deep copy of a mesh object whose carried values are all derived first.
std::unique_ptr<AData> DerivedCopy(AData& data, CNodeElementData& mesh) {
    // The derivation happens on the source, not on the copy, so the source keeps its derived
    // values too.
    mesh.DeriveAll(data.DataCarrier() == Nodes);
    return std::unique_ptr<AData>(data.Clone(true));
}

// Whether the carried values of a mesh object may go into a new object made
// in one pass: it has no views and the other kind holds no values to be
// emptied where a value changes.
bool OnePass(const AData& data, const CNodeElementData& mesh) {
    return !mesh.HasViews() && !mesh.Column(data.DataCarrier() != Nodes).HasValues();
}

// A shallow clone of a mesh object given `column` as its carried values.
AData* WithValues(AData& data, CValueColumn column) {
    std::unique_ptr<AData> result(data.Clone(false));
    static_cast<CNodeElementData&>(*result).ReplaceValues(data.DataCarrier() == Nodes, std::move(column));
    // The new object goes to the caller as a raw pointer with no counted reference yet.
    return result.release();
}

// `code` over the numbers of a mesh object in one pass into a new object
// (ColumnOperations' CombineNumbers); null when the values are not of that
// kind or not OnePass.
AData* CombinedNumbers(AData& data, CNodeElementData& mesh, EOp code, ScalarOp fn, const VornVariant* rhs,
                       CNodeElementData* right) {
    const bool nodes = data.DataCarrier() == Nodes;
    // Refused before any work is done, so the callers fall back to the derived copy.
    if (!OnePass(data, mesh)) return nullptr;
    CValueColumn column(mesh.Column(nodes).size());
    // When CombineNumbers reports failure, the partly filled column is dropped and the caller
    // takes the general way.
    if (!columns::CombineNumbers(mesh.Column(nodes), code, fn, rhs, right ? &right->Column(nodes) : nullptr, column))
        return nullptr;
    return WithValues(data, std::move(column));
}

} // namespace

// The numbers 0 to 11 index kScalar and are cast to EOp, so their order must match both tables.
AData* AData::operator+(const VornVariant& rhs) { return _Apply(rhs, 0); }
AData* AData::operator-(const VornVariant& rhs) { return _Apply(rhs, 1); }
AData* AData::operator*(const VornVariant& rhs) { return _Apply(rhs, 2); }
AData* AData::operator/(const VornVariant& rhs) { return _Apply(rhs, 3); }
AData* AData::operator>(const VornVariant& rhs) { return _Apply(rhs, 4); }
AData* AData::operator>=(const VornVariant& rhs) { return _Apply(rhs, 5); }
AData* AData::operator<(const VornVariant& rhs) { return _Apply(rhs, 6); }
AData* AData::operator<=(const VornVariant& rhs) { return _Apply(rhs, 7); }
AData* AData::operator==(const VornVariant& rhs) { return _Apply(rhs, 8); }
AData* AData::operator!=(const VornVariant& rhs) { return _Apply(rhs, 9); }
AData* AData::operator||(const VornVariant& rhs) { return _Apply(rhs, 10); }
AData* AData::operator&(const VornVariant& rhs) { return _Apply(rhs, 11); }

AData* AData::DivideInto(const VornVariant& dividend) {
    // A data dividend divides by this object with its own operator/, which brings in that
    // operator's geometry and interpolation rules.
    if (dividend.Type() == VornVariant::TypeData) {
        AData* other = static_cast<AData*>(dividend);
        // A data variant holding null gives null.
        return other ? *other / VornVariant(this) : nullptr;
    }
    VornVariant value(dividend);
    // A plain value takes the operators' path with kDivideInto, whose scalar function swaps the
    // operands.
    return _HandleOperation(value, kDivideInto);
}

bool AData::ApplyInPlace(EOperator op, const VornVariant& rhs) {
    // EOperator, EOp and kScalar share one numbering, so op converts directly to both.
    const EOp code = static_cast<EOp>(op);
    const ScalarOp fn = kScalar[op];
    const bool nodes = DataCarrier() == Nodes;
    AData* other = nullptr;
    if (rhs.Type() == VornVariant::TypeData) {
        other = static_cast<AData*>(rhs);
        // A null object, this object itself or one on another geometry returns false before
        // anything changes.
        if (!other || other == this || !IsSpatiallyEqual(other)) return false;
    }
    if (CNodeElementData* mesh = AsMesh(this)) {
        CNodeElementData* right = other ? AsMesh(other) : nullptr;
        // Views or values shared with a clone could see the change, so working in place is
        // refused.
        if (mesh->HasViews() || mesh->SharesValues()) return false;
        // The right column must be at least as long as ours, or the combination would read past
        // its end.
        if (other && (!right || right->Column(nodes).size() < mesh->Column(nodes).size())) return false;
        const VornVariant* value = other ? nullptr : &rhs;
        CValueColumn& column = mesh->Column(nodes);
        // Floats and doubles go first, in place, needing nothing derived; the
        // rest is derived and combined value by value.
        std::size_t done = 0;
        // The numeric pass runs only when no values of the other kind need emptying. Its count
        // goes on to Combine as `done`, and when it covers the whole column nothing more is
        // needed.
        if (!mesh->Column(!nodes).HasValues()) {
            done = columns::CombineNumbers(column, code, fn, value, right ? &right->Column(nodes) : nullptr);
            if (done == column.size()) return true;
        }
        // Both sides are derived before the value-by-value pass, since Combine reads both columns.
        mesh->DeriveAll(nodes);
        if (right) right->DeriveAll(nodes);
        ChangeColumn(*mesh, [&](CValueColumn& values, std::vector<char>* changed) {
            columns::Combine(values, code, fn, value, right ? &right->Column(nodes) : nullptr, changed, done);
        });
        return true;
    }
    CGridData* grid = AsGrid(this);
    // Neither a mesh nor a cell-carried grid: these kinds always need the general way.
    if (!grid) return false;
    if (!other) {
        // A plain rhs is combined with each of the NumElements cells of the array.
        columns::CombineGrid(grid->Data(), static_cast<std::size_t>(grid->NumElements()), HasUndef(*grid),
                             UndefFloat(*grid), code, fn, &rhs, nullptr, false, 0.0f);
        return true;
    }
    CGridData* rightGrid = AsGrid(other);
    // A right grid with fewer cells, or of another kind, is refused.
    if (!rightGrid || rightGrid->NumElements() < grid->NumElements()) return false;
    columns::CombineGrid(grid->Data(), static_cast<std::size_t>(grid->NumElements()), HasUndef(*grid),
                         UndefFloat(*grid), code, fn, nullptr, rightGrid->Data(), HasUndef(*rightGrid),
                         UndefFloat(*rightGrid));
    return true;
}

AData* AData::_Apply(const VornVariant& rhs, int op) {
    // A data rhs is passed on as a pointer; a plain value is copied because the scalar overload
    // takes a non-const reference.
    if (rhs.Type() == VornVariant::TypeData) return _HandleOperation(static_cast<AData*>(rhs), op);
    VornVariant value(rhs);
    return _HandleOperation(value, op);
}

AData* AData::_HandleOperation(VornVariant& rhs, int op) {
    const EOp code = static_cast<EOp>(op);
    const ScalarOp fn = kScalar[op];
    if (CNodeElementData* mesh = AsMesh(this)) {
        // The one-pass numeric path comes first. When it gives null, the derived-copy path below
        // handles any value type and empties the connected values.
        if (AData* result = CombinedNumbers(*this, *mesh, code, fn, &rhs, nullptr)) return result;
        std::unique_ptr<AData> result = DerivedCopy(*this, *mesh);
        ChangeColumn(static_cast<CNodeElementData&>(*result), [&](CValueColumn& column, std::vector<char>* changed) {
            columns::Combine(column, code, fn, &rhs, nullptr, changed);
        });
        return result.release();
    }
    // Non-mesh kinds work on a deep copy, so this object is never changed.
    std::unique_ptr<AData> result(Clone(true));
    if (CGridData* grid = AsGrid(result.get())) {
        columns::CombineGrid(grid->Data(), static_cast<std::size_t>(grid->NumElements()), HasUndef(*grid),
                             UndefFloat(*grid), code, fn, &rhs, nullptr, false, 0.0f);
        return result.release();
    }
    CSmartPtr<AValueIterator> it = result->AllItems(result->DataCarrier() == Nodes);
    // Iterator kinds: each value becomes fn(value, rhs) over the unfiltered walk.
    if (it) {
        while (it->next()) it->value(fn(it->value(), rhs));
    }
    return result.release();
}

std::unique_ptr<CValueColumn> AData::_Interpolated(AData& other) {
    // Without an interpolator the caller gets null and decides what to do: the operators and
    // IfElse throw, and InterpolateFrom returns 1.
    CSmartPtr<IInterpolator> interpolator = other.CreateInterpolator();
    if (!interpolator) return nullptr;
    // Positions are passed in this object's projection; without a spatial definition the
    // cartography passed is null.
    CVuZudeography* cartography = m_spatialDef ? m_spatialDef->GetCartography() : nullptr;
    const double undefined = static_cast<double>(other.UndefValue());
    const bool nodes = m_dataCarrier == Nodes;
    std::vector<CCoordinate> positions;
    // A mesh gives its positions by index in column order (nodes or element centres), so entry i
    // lines up with column entry i.
    if (const CNodeElementData* mesh = AsMesh(this)) {
        const int n = nodes ? mesh->NumNodes() : mesh->NumElements();
        positions.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) positions.push_back(nodes ? mesh->NodeCoordinate(i) : mesh->ElementCentre(i));
    } else if (CSmartPtr<AValueIterator> it = AllItems(nodes)) {
        while (it->next()) positions.push_back(it->coordinate());
    }
    auto values = std::make_unique<CValueColumn>(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const CCoordinate& p = positions[i];
        const double v = interpolator->Interpolate(p.x, p.y, p.z, cartography);
        // Every entry is stored as a double. A result exactly equal to the other object's
        // undefined value is flagged undefined: with -999 as undefined value, an interpolated -999
        // is flagged and -998.5 is not.
        values->SetNumber(i, v == undefined ? CValueColumn::kDouble | CValueColumn::kUndef : CValueColumn::kDouble, v);
    }
    return values;
}

AData* AData::_HandleOperation(AData* other, int op) {
    const EOp code = static_cast<EOp>(op);
    const ScalarOp fn = kScalar[op];
    const bool nodes = DataCarrier() == Nodes;
    CNodeElementData* mesh = AsMesh(this);
    if (!IsSpatiallyEqual(other)) {
        // Data on another geometry comes in interpolated at our positions.
        const std::unique_ptr<CValueColumn> interpolated = _Interpolated(*other);
        if (!interpolated) throw CString(kNoInterpolator);
        if (mesh) {
            std::unique_ptr<AData> result = DerivedCopy(*this, *mesh);
            ChangeColumn(static_cast<CNodeElementData&>(*result),
                         [&](CValueColumn& column, std::vector<char>* changed) {
                             columns::Combine(column, code, fn, nullptr, interpolated.get(), changed);
                         });
            return result.release();
        }
        std::unique_ptr<AData> result(Clone(true));
        if (CSmartPtr<AValueIterator> it = result->AllItems(nodes)) {
            // Stops at the shorter of the interpolated column and the walk; the interpolated entry
            // is the right operand.
            for (std::size_t i = 0; i < interpolated->size() && it->next(); ++i)
                it->value(fn(it->value(), interpolated->Get(i)));
        }
        return result.release();
    }
    CNodeElementData* right = AsMesh(other);
    // Column lengths are checked before the mesh paths so the right column is never read past its
    // end; otherwise a later path is taken.
    if (mesh && right && right->Column(nodes).size() >= mesh->Column(nodes).size()) {
        if (AData* result = CombinedNumbers(*this, *mesh, code, fn, nullptr, right)) return result;
        // Only the right side is derived here; DerivedCopy derives our side.
        right->DeriveAll(nodes);
        std::unique_ptr<AData> result = DerivedCopy(*this, *mesh);
        ChangeColumn(static_cast<CNodeElementData&>(*result), [&](CValueColumn& column, std::vector<char>* changed) {
            columns::Combine(column, code, fn, nullptr, &right->Column(nodes), changed);
        });
        return result.release();
    }
    std::unique_ptr<AData> result(Clone(true));
    CGridData* grid = AsGrid(result.get());
    CGridData* rightGrid = AsGrid(other);
    // Cell-carried grids on both sides, with enough cells on the right, combine array against
    // array.
    if (grid && rightGrid && rightGrid->NumElements() >= grid->NumElements()) {
        columns::CombineGrid(grid->Data(), static_cast<std::size_t>(grid->NumElements()), HasUndef(*grid),
                             UndefFloat(*grid), code, fn, nullptr, rightGrid->Data(), HasUndef(*rightGrid),
                             UndefFloat(*rightGrid));
        return result.release();
    }
    CSmartPtr<AValueIterator> it = result->AllItems(nodes);
    CSmartPtr<AValueIterator> rhs = other->AllItems(nodes);
    if (it && rhs) {
        // Pairs stop at the shorter walk, so extra items of the result keep their copied values.
        while (it->next() && rhs->next()) {
            const VornVariant value(rhs->value()); // a copy: other may be this object's source
            it->value(fn(it->value(), value));
        }
    }
    return result.release();
}

AData* AData::IfElse(VornVariant& whenTrue, VornVariant& whenFalse) {
    const bool nodes = DataCarrier() == Nodes;
    // A branch is a plain value, the values of a spatially equal object or
    // those of another object interpolated at our positions.
    struct Branch {
        // Next uses exactly one source: the interpolated column first, then the walk, else the
        // plain value.
        const VornVariant* plain = nullptr;
        AData* data = nullptr;
        CSmartPtr<AValueIterator> values;
        std::unique_ptr<CValueColumn> interpolated;
        // The read position in the interpolated column.
        std::size_t next = 0;
        double Next() {
            // Past the end of a source, Next gives 0.0: with 5 values and 3 interpolated entries,
            // the last two get 0.0.
            if (interpolated) return next < interpolated->size() ? interpolated->Number(next++) : 0.0;
            // A plain branch gives the same number for every item.
            if (!values) return static_cast<double>(*plain);
            return values->next() ? static_cast<double>(values->value()) : 0.0;
        }
    };
    auto classify = [&](VornVariant& v) {
        Branch b;
        if (v.Type() != VornVariant::TypeData) {
            b.plain = &v;
            return b;
        }
        AData* other = static_cast<AData*>(v);
        // Another geometry is interpolated here, once per branch, so a mismatch throws before any
        // result exists.
        if (!IsSpatiallyEqual(other)) {
            b.interpolated = _Interpolated(*other);
            if (!b.interpolated) throw CString(kNoInterpolator);
            return b;
        }
        b.data = other;
        b.values = other->AllItems(nodes);
        // A spatially equal object without an iterator behaves as the empty plain value.
        if (!b.values) b.plain = &VornVariant::Empty();
        return b;
    };
    // Both branches are classified before the copy is made, so a throw leaves no result behind.
    Branch t = classify(whenTrue);
    Branch f = classify(whenFalse);

    if (CNodeElementData* mesh = AsMesh(this)) {
        const std::size_t n = mesh->Column(nodes).size();
        // A branch's values as doubles, one per value of this object.
        auto valuesOf = [&](Branch& b, std::vector<double>& out) {
            CNodeElementData* source = b.values ? AsMesh(b.data) : nullptr;
            // A mesh source with a long enough column is read directly as doubles, cut to our
            // length; every other branch fills through Next.
            if (source && source->Column(nodes).size() >= n) {
                source->DeriveAll(nodes);
                out = columns::Doubles(source->Column(nodes));
                out.resize(n);
                return;
            }
            out.resize(n);
            for (double& d : out) d = b.Next();
        };
        std::vector<double> tv, fv;
        valuesOf(t, tv);
        valuesOf(f, fv);
        std::unique_ptr<AData> result = DerivedCopy(*this, *mesh);
        ChangeColumn(static_cast<CNodeElementData&>(*result), [&](CValueColumn& column, std::vector<char>* changed) {
            columns::Choose(column, tv, fv, changed);
        });
        return result.release();
    }

    std::unique_ptr<AData> result(Clone(true));
    CSmartPtr<AValueIterator> it = result->AllItems(nodes);
    if (it) {
        while (it->next()) {
            // Both branches advance on every item, the unused one too, so each stays aligned with
            // the walk.
            const double tValue = t.Next();
            const double fValue = f.Next();
            // Only values above 0 pick the true branch; zero and negative values pick the false
            // one.
            it->value(static_cast<double>(it->value()) > 0.0 ? tValue : fValue);
        }
    }
    return result.release();
}

// Exactly one of fn and fn2 is set; _Map calls fn when it is present, else fn2 with arg.
AData* AData::Math(double (*fn)(double)) { return _Map(fn, nullptr, 0.0); }

AData* AData::Math2(double (*fn)(double, double), double arg) { return _Map(nullptr, fn, arg); }

bool AData::MathInPlace(double (*fn)(double), double (*fn2)(double, double), double arg) {
    CNodeElementData* mesh = AsMesh(this);
    // The refusals are those of ApplyInPlace, plus OnePass, since this path does not empty
    // connected values.
    if (!mesh || mesh->HasViews() || mesh->SharesValues() || !OnePass(*this, *mesh)) return false;
    CValueColumn& column = mesh->Column(DataCarrier() == Nodes);
    // Source and target are the same column.
    return columns::MapNumbers(column, fn, fn2, arg, column);
}

AData* AData::_Map(double (*fn)(double), double (*fn2)(double, double), double arg) {
    if (CNodeElementData* mesh = AsMesh(this)) {
        // One pass into a new column when possible; on failure the derived copy below takes over.
        if (OnePass(*this, *mesh)) {
            const CValueColumn& values = mesh->Column(DataCarrier() == Nodes);
            CValueColumn column(values.size());
            if (columns::MapNumbers(values, fn, fn2, arg, column)) return WithValues(*this, std::move(column));
        }
        std::unique_ptr<AData> result = DerivedCopy(*this, *mesh);
        ChangeColumn(static_cast<CNodeElementData&>(*result), [&](CValueColumn& column, std::vector<char>* changed) {
            columns::Map(column, fn, fn2, arg, changed);
        });
        return result.release();
    }
    std::unique_ptr<AData> result(Clone(true));
    CSmartPtr<AValueIterator> it = result->AllItems(result->DataCarrier() == Nodes);
    if (it) {
        while (it->next()) {
            const VornVariant& v = it->value();
            // Undefined values are skipped and keep their value.
            if (v.IsUndef()) continue;
            const double d = static_cast<double>(v);
            const double r = fn ? fn(d) : fn2(d, arg);
            // Thrown as a heap pointer, so whoever catches it owns it and must delete it; the copy
            // made above is freed by unique_ptr on the way out.
            if (!std::isfinite(r)) throw new CMathException("Floating point exception");
            it->value(r);
        }
    }
    return result.release();
}

} // namespace Vorn
