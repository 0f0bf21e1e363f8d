// The result list as an HTML report.
#pragma once

#include <string>
#include <functional>
#include <string_view>

#include "Density.h"

namespace density {

inline constexpr char kReportFileName[] = "HTML Report";
inline constexpr char kReportFilter[] = "Html Report (*.html)";

// The report's lines, each ended by CR LF. The title, the address and the words come from
// outside and are written HTML-escaped. onRow runs once per row (the window keeps serving
// events there).
std::string BuildReport(std::string_view title, std::string_view address, const Rows& rows,
                        const std::function<void()>& onRow = {});

}  // namespace density
