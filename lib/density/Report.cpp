/*
 * Builds the whole report in one string, appending each piece through a lambda that ends every
 * line with CR LF. A non-negative wordsCounted adds a density column, and the heading's colspan is
 * widened to match.
 */
#include "Report.h"

#include "Escape.h"

namespace density {

std::string BuildReport(std::string_view title, std::string_view address, const Rows& rows,
                        const std::function<void()>& onRow, std::int64_t wordsCounted) {
  // The default of -1 means there is no count. A count of zero still gives the column, where
  // DensityText writes "0.00".
  const bool density = wordsCounted >= 0;
  std::string out;
  auto line = [&](std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    out += a;
    out += b;
    out += c;
    out += "\r\n";
  };
  line("<html>");
  line("<head>");
  line("<title>", html::EscapeText(title), "</title>");
  line("</head>");
  line("<body>");
  line("<body bgcolor=\"#3399FF\">");
  line("<p>");
  line("<center>");
  line("<table border=\"0\" cellpadding=\"3\" cellspacing=\"0\" width=\"600\">");
  line("<tr>");
  // The opening cell tag is appended without CR LF, so the next line finishes the same tag. Its
  // colspan equals the number of cells in each row.
  out += density ? "<td colspan=\"3\"" : "<td colspan=\"2\"";
  line(" width=\"500\"><font face=\"Verdana\" size=\"2\"><b>Keyword Results for ",
       html::EscapeText(address), "</b></font></td>");
  line("</tr>");
  for (const Row& row : rows) {
    // onRow runs before the row's cells are appended, once for each row.
    if (onRow) onRow();
    line("<tr>");
    line("<td width=\"150\"><font face=\"Verdana\" size=\"2\">", html::EscapeText(row.word),
         "</font></td>");
    line("<td width=\"343\"><font face=\"Verdana\" size=\"2\">", std::to_string(row.count),
         "</font></td>");
    if (density)
      line("<td width=\"107\"><font face=\"Verdana\" size=\"2\">",
           DensityText(row.count, wordsCounted) + " %", "</font></td>");
    line("</tr>");
  }
  line("</table>");
  line("</body>");
  line("</html>");
  return out;
}

}  // namespace density
