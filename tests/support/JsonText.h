// Numbers and lists as JSON text, for the expected values handed to the
// Python checks of written files. Each number is the shortest text that reads
// back as the same value of its type.
#pragma once

#include <string>
#include <vector>

namespace Vorn::test {

std::string JsonNumber(int value);
std::string JsonNumber(float value);
std::string JsonNumber(double value);

std::string JsonList(const std::vector<int>& values);
std::string JsonList(const std::vector<float>& values);
std::string JsonList(const std::vector<double>& values);

} // namespace Vorn::test
