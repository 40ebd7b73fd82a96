/*
 * Formats ints, floats and doubles as JSON number text with std::to_chars, and lists of them as a
 * bracketed, comma-separated text built from those numbers.
 */
#include "support/JsonText.h"

#include <charconv>

namespace Vorn::test {

namespace {

template <typename T> std::string Number(T value) {
    char text[40];
    // The string ends at the pointer to_chars returns, so no terminator is written. Forty bytes
    // leave room for the shortest form of any of the three types.
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

template <typename T> std::string List(const std::vector<T>& values) {
    std::string s = "[";
    // The comma goes before every value but the first: {1, 2} gives "[1,2]", and an empty vector
    // gives "[]".
    for (std::size_t i = 0; i < values.size(); ++i) s += (i ? "," : "") + Number(values[i]);
    return s + "]";
}

} // namespace

std::string JsonNumber(int value) { return Number(value); }
std::string JsonNumber(float value) { return Number(value); }
std::string JsonNumber(double value) { return Number(value); }

std::string JsonList(const std::vector<int>& values) { return List(values); }
std::string JsonList(const std::vector<float>& values) { return List(values); }
std::string JsonList(const std::vector<double>& values) { return List(values); }

} // namespace Vorn::test
