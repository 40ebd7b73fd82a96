// Fuzz target for CQzDateTime::ParseDateTime and, on dates it accepts, Format
// and the field getters.
//
// Input: the date text, optionally followed by '\n' and a Format pattern. An
// accepted text must give fields in range and must survive a round trip
// through Format and ParseDateTime; a rejected text must leave the date as it
// was.
#include "zidu/CQzDateTime.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string text = input.substr(0, newline);
    const std::string pattern =
        newline == std::string::npos ? "%Y-%m-%d %H:%M:%S.%L" : input.substr(newline + 1);

    const double before = 4242.4242;
    CQzDateTime date(before);
    if (!date.ParseDateTime(text.c_str())) {
        Require(double(date) == before);
        return 0;
    }
    const int year = date.GetYear(), month = date.GetMonth(), day = date.GetDay();
    Require(year >= 1 && year <= 9999);
    Require(month >= 1 && month <= 12 && day >= 1 && day <= 31);
    Require(date.GetHour() >= 0 && date.GetHour() <= 23);
    Require(date.GetMinute() >= 0 && date.GetMinute() <= 59);
    Require(date.GetSecond() >= 0 && date.GetSecond() <= 59);
    Require(date.GetMilliSecond() >= 0 && date.GetMilliSecond() <= 999);
    Require(date.GetDayOfWeek() >= 1 && date.GetDayOfWeek() <= 7);
    Require(date.GetDayOfYear() >= 1 && date.GetDayOfYear() <= 366);
    // The fields rebuild the same date value.
    Require(double(CQzDateTime(year, month, day, date.GetHour(), date.GetMinute(),
                               date.GetSecond(), date.GetMilliSecond())) == double(date));

    CQzDateTime again;
    Require(again.ParseDateTime(date.Format("%Y-%m-%dT%H:%M:%S.%L")));
    Require(double(again) == double(date));

    const CString formatted = date.Format(pattern.c_str());
    Require(std::strlen(formatted) == std::size_t(formatted.GetLength()));
    return 0;
}
