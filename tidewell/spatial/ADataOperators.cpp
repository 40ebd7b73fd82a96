// The element-wise arithmetic of AData: every operation works on a deep copy
// of the left operand and walks its carried values, unfiltered.
#include "foundation/CMathException.h"
#include "spatial/AData.h"

#include <cmath>
#include <memory>

namespace Vorn {

namespace {

const char* const kOtherGeometry = "Cannot combine data on different geometries";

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

} // namespace

AData* AData::operator+(const VornVariant& rhs) { return _Apply(rhs, &Add); }
AData* AData::operator-(const VornVariant& rhs) { return _Apply(rhs, &Subtract); }
AData* AData::operator*(const VornVariant& rhs) { return _Apply(rhs, &Multiply); }
AData* AData::operator/(const VornVariant& rhs) { return _Apply(rhs, &Divide); }
AData* AData::operator>(const VornVariant& rhs) { return _Apply(rhs, &Greater); }
AData* AData::operator>=(const VornVariant& rhs) { return _Apply(rhs, &GreaterEqual); }
AData* AData::operator<(const VornVariant& rhs) { return _Apply(rhs, &Less); }
AData* AData::operator<=(const VornVariant& rhs) { return _Apply(rhs, &LessEqual); }
AData* AData::operator==(const VornVariant& rhs) { return _Apply(rhs, &Equal); }
AData* AData::operator!=(const VornVariant& rhs) { return _Apply(rhs, &NotEqual); }
AData* AData::operator||(const VornVariant& rhs) { return _Apply(rhs, &Or); }
AData* AData::operator&(const VornVariant& rhs) { return _Apply(rhs, &And); }

AData* AData::_Apply(const VornVariant& rhs, ScalarOp op) {
    if (rhs.Type() == VornVariant::TypeData) return _HandleOperation(static_cast<AData*>(rhs), op);
    VornVariant value(rhs);
    return _HandleOperation(value, op);
}

AData* AData::_HandleOperation(VornVariant& rhs, ScalarOp op) {
    std::unique_ptr<AData> result(Clone(true));
    CSmartPtr<AValueIterator> it = result->AllItems(result->DataCarrier() == Nodes);
    if (it) {
        while (it->next()) it->value(op(it->value(), rhs));
    }
    return result.release();
}

AData* AData::_HandleOperation(AData* other, ScalarOp op) {
    // Data on another geometry would be interpolated; until then it is refused.
    if (!IsSpatiallyEqual(other)) throw CString(kOtherGeometry);
    std::unique_ptr<AData> result(Clone(true));
    const bool nodes = result->DataCarrier() == Nodes;
    CSmartPtr<AValueIterator> it = result->AllItems(nodes);
    CSmartPtr<AValueIterator> rhs = other->AllItems(nodes);
    if (it && rhs) {
        while (it->next() && rhs->next()) {
            const VornVariant right(rhs->value()); // a copy: other may be this object's source
            it->value(op(it->value(), right));
        }
    }
    return result.release();
}

AData* AData::IfElse(VornVariant& whenTrue, VornVariant& whenFalse) {
    const bool nodes = DataCarrier() == Nodes;
    // A branch is a plain value or the values of a spatially equal object.
    struct Branch {
        const VornVariant* plain = nullptr;
        CSmartPtr<AValueIterator> values;
        double Next() {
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
        if (!IsSpatiallyEqual(other)) throw CString(kOtherGeometry);
        b.values = other->AllItems(nodes);
        if (!b.values) b.plain = &VornVariant::Empty();
        return b;
    };
    Branch t = classify(whenTrue);
    Branch f = classify(whenFalse);

    std::unique_ptr<AData> result(Clone(true));
    CSmartPtr<AValueIterator> it = result->AllItems(nodes);
    if (it) {
        while (it->next()) {
            const double tv = t.Next();
            const double fv = f.Next();
            it->value(static_cast<double>(it->value()) > 0.0 ? tv : fv);
        }
    }
    return result.release();
}

AData* AData::Math(double (*fn)(double)) { return _Map(fn, nullptr, 0.0); }

AData* AData::Math2(double (*fn)(double, double), double arg) { return _Map(nullptr, fn, arg); }

AData* AData::_Map(double (*fn)(double), double (*fn2)(double, double), double arg) {
    std::unique_ptr<AData> result(Clone(true));
    CSmartPtr<AValueIterator> it = result->AllItems(result->DataCarrier() == Nodes);
    if (it) {
        while (it->next()) {
            const VornVariant& v = it->value();
            if (v.IsUndef()) continue;
            const double d = static_cast<double>(v);
            const double r = fn ? fn(d) : fn2(d, arg);
            if (!std::isfinite(r)) throw new CMathException("Floating point exception");
            it->value(r);
        }
    }
    return result.release();
}

} // namespace Vorn
