// The result list as an HTML report.
#pragma once

#include <cstdint>
#include <string>
#include <functional>
#include <string_view>

#include "Density.h"

namespace density {

inline constexpr char kReportFileName[] = "HTML Report";
inline constexpr char kReportFilter[] = "Html Report (*.html)";

// The report's lines, each ended by CR LF. The title, the address and the words come from
// outside and are written HTML-escaped. onRow runs once per row (the window keeps serving
// events there). With a count of words (wordsCounted >= 0) each row gains a third cell, its
// density ("12.50 %"), and the heading spans the three; without one the report is the word
// list's report as it always was.
std::string BuildReport(std::string_view title, std::string_view address, const Rows& rows,
                        const std::function<void()>& onRow = {}, std::int64_t wordsCounted = -1);

}  // namespace density
