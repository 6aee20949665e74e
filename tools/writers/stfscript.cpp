/*
 * Joins the rows into one tab-separated text.
 */
#include "writers/stfscript.h"

namespace tools {

std::string WriteStfScript(const StfScript& script) {
  std::string text = "FRAME\tSTRINGID\tX\tY\tWIDTH\tHEIGHT\tJUSTIFY_X\tJUSTIFY_Y\tA\tR\tG\tB\n";
  for (const StfRow& row : script.rows) {
    // The order must follow the header line's columns; the justify texts go out as given, without
    // escaping.
    const std::string fields[] = {
        std::to_string(row.frame), std::to_string(row.stringId), std::to_string(row.x), std::to_string(row.y),
        std::to_string(row.width), std::to_string(row.height),   row.justifyX,          row.justifyY,
        std::to_string(row.a),     std::to_string(row.r),        std::to_string(row.g), std::to_string(row.b)};
    // A tab precedes each field but the first, so lines have no trailing tab.
    for (size_t i = 0; i < std::size(fields); ++i) text += (i ? "\t" : "") + fields[i];
    text += '\n';
  }
  return text;
}

}  // namespace tools
