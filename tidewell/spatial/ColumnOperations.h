// The element-wise operations of data objects as loops over value arrays:
// a mesh object's value columns and a grid's float array. Each gives exactly
// what applying the variant operator value by value gives: numbers of the
// common kinds (a defined float or double on the left, a defined number on
// the right) are combined in place, every other value goes through the
// variant operator itself.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "spatial/ColumnOperations.h is internal to Tidewell; include its public headers only"
#endif

#include "spatial/CValueColumn.h"

#include <vector>

namespace Vorn::columns {

// The operators of data objects in the order of AData::EOperator, then
// DivideInto: b / a, a plain value divided by each value.
enum class EOp {
    Add,
    Subtract,
    Multiply,
    Divide,
    Greater,
    GreaterEqual,
    Less,
    LessEqual,
    Equal,
    NotEqual,
    Or,
    And,
    DivideInto
};

using ScalarOp = VornVariant (*)(const VornVariant&, const VornVariant&);

// Replaces every value a of `column` from value `from` on by op(a, b), b
// being `rhs` or value i of `right` (a column at least as long), where a
// value setter would store it: an empty result empties the value, a result
// equal to a (in the setter's comparison) keeps a. With `changed`, sets
// changed[i] for every value replaced by a non-empty result. Those values of
// `column` and `right` are not empty. `right` may not share its arrays with
// `column`.
void Combine(CValueColumn& column, EOp code, ScalarOp op, const VornVariant* rhs, const CValueColumn* right,
             std::vector<char>* changed, std::size_t from = 0);

// The values Combine would leave in a copy of `a`, written into `out` (made
// anew with a's size) in one pass, without copying `a` first. Only for a
// column of floats, defined or undefined, combined by arithmetic or
// comparison with a defined number (for + and -, one a float holds exactly)
// or a column of such floats; or a column of doubles (numbers of any type,
// defined or undefined, in a double array) with a defined number or a column
// of numbers. False, with `out` emptied, for any other operands.
bool CombineNumbers(const CValueColumn& a, EOp code, ScalarOp op, const VornVariant* rhs, const CValueColumn* right,
                    CValueColumn& out);
// The same in place, block by block from the first value while the blocks
// hold such values only (no value to derive among them): the number of
// values done, from which Combine finishes.
std::size_t CombineNumbers(CValueColumn& column, EOp code, ScalarOp op, const VornVariant* rhs,
                           const CValueColumn* right);

// What Map leaves in a copy of `in`, written into `out` (of in's size, or
// `in` itself) in one pass, when every value of `in` is a number, defined or
// undefined; false, with `out` untouched, otherwise. The functions of
// foundation/MathFunctions.h run as vector loops; a non-finite result throws
// as Map does, with `out` partly written.
bool MapNumbers(const CValueColumn& in, double (*fn)(double), double (*fn2)(double, double), double arg,
                CValueColumn& out);

// fn (or fn2 with arg) over every defined value as a double, stored as a
// double unless equal to the value it replaces; undefined values stay. A
// non-finite result throws a heap CMathException. `changed` as for Combine.
void Map(CValueColumn& column, double (*fn)(double), double (*fn2)(double, double), double arg,
         std::vector<char>* changed);

// Per value, as a double: whenTrue[i] where the value (as a double) is above
// 0, else whenFalse[i]; stored as Map stores.
void Choose(CValueColumn& column, const std::vector<double>& whenTrue, const std::vector<double>& whenFalse,
            std::vector<char>* changed);

// The values of a column as doubles, as a condition or branch reads them.
std::vector<double> Doubles(const CValueColumn& column);

// The same over a grid's n floats: value i reads as a float, undefined when it
// equals `undef` (if `hasUndef`); a result is stored as the grid iterator
// stores a variant.
void CombineGrid(float* values, std::size_t n, bool hasUndef, float undef, EOp code, ScalarOp op,
                 const VornVariant* rhs, const float* right, bool rightHasUndef, float rightUndef);

} // namespace Vorn::columns
