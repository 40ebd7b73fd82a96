// The wide loops of the column operations: arithmetic (+, -, *, /) of a
// column whose values are all floats (or all doubles), defined or undefined,
// with a defined plain number or with a column of such values, and the
// library's square root, square, absolute value, floor and ceiling of one. The variant's
// rules for an undefined operand and a zero divisor are written out as masks
// over the undefined marks, so that one pass, many values at a time, gives
// every result exactly as the variant operator stored by a setter does. The
// loops are built for AVX-512 and run when the processor has it; elsewhere
// the block loops of ColumnOperations do all.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "spatial/ColumnKernels.h is internal to Tidewell; include its public headers only"
#endif

#include "spatial/ColumnOperations.h"

#include <cstddef>
#include <cstdint>

namespace Vorn::columns {

// A left column of T (float or double) with a right column of R or a plain
// number. The output arrays may be the left column's own.
template <typename T, typename R> struct CWideOperands {
    const T* a;
    const std::uint8_t* as;
    const R* b; // null for a plain number
    const std::uint8_t* bs;
    T number; // the plain number, as the left type computes with it
    // For + and - with a plain number: what an undefined left value becomes
    // (the variant gives the right operand, or its negation, whatever the
    // left value).
    T undefValue;
    std::uint8_t undefState;
    T* out;
    std::uint8_t* os;
    // For a left column of doubles: a value whose left or right operand is a
    // number of another type (a float or int stored as a double, a right int)
    // is left as it is by the loops and handed to fix(context, index), with
    // both operands still as they were.
    void (*fix)(const void* context, std::size_t i) = nullptr;
    const void* context = nullptr;
};

// Values [from, to) of `code` (an arithmetic one) while the blocks hold only
// floats (with or without the undefined mark) on both sides for a left
// column of floats, and only numbers for one of doubles; the value where a
// block holding anything else starts (`to` when done). With a plain number,
// the number is defined, and not 0 for /.
template <typename T, typename R>
std::size_t WideArithmetic(EOp code, const CWideOperands<T, R>& p, std::size_t from, std::size_t to);

// The functions of one value the map loops know; Other is any other.
enum class EMath { Other, Sqrt, Abs, Floor, Ceil, Square };

// Values [from, to) of `Kind` (not Other) from `in` (a float or double
// array) into `out` (doubles; or In for Abs, Floor and Ceil, whose results
// In holds), as MapNumbers maps them: a defined value becomes the result
// unless equal to it, with a double's state; an undefined one stays. Every
// value must be a number, of any type, defined or undefined. The value where
// the loops stopped: `to`, or `from` when the processor has no AVX-512. `bad`
// is set when a defined value's result is not finite.
template <EMath Kind, typename In, typename Out>
std::size_t WideMap(const In* in, const std::uint8_t* is, Out* out, std::uint8_t* os, std::size_t from,
                    std::size_t to, bool& bad);

} // namespace Vorn::columns
