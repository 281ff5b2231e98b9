/*
 * Builds the text a load shows in the status line. loadStatusLine puts the name before the list
 * made by loadTotalsText, or before the problem alone when nothing was opened; the counts in that
 * list get their commas from groupedCount.
 */
#include "load_summary.h"

#include <cmath>

std::string groupedCount(std::uint64_t n) {
  std::string digits = std::to_string(n);
  // Works from the right, so a comma put in does not shift the positions still to come: 1234567
  // starts at i = 7 and becomes 1234,567, then at i = 4 becomes 1,234,567, and i = 1 ends the
  // loop.
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, 1, ',');
  return digits;
}

namespace {

std::string counted(std::uint64_t n, const char* one, const char* many) {
  return groupedCount(n) + ' ' + (n == 1 ? one : many);
}

}  // namespace

std::string loadTotalsText(const LoadTotals& totals) {
  std::string text;
  if (totals.files > 0) text = counted(totals.files, "file", "files") + ", ";
  text += counted(totals.curves, "curve", "curves") + ", " + counted(totals.points, "point", "points") + ", ";
  const bool onlyStores = totals.storeFiles > 0 && totals.modelFiles == 0;
  if (!onlyStores) text += counted(totals.samples, "sample", "samples") + ", ";
  const double ms = std::round(totals.seconds * 1000.0);
  // A negative or NaN time fails the comparison and shows as 0; converting it to an unsigned
  // integer would be undefined.
  text += groupedCount(ms > 0.0 ? static_cast<std::uint64_t>(ms) : 0) + " ms";
  if (totals.storeFiles > 0) {
    text += onlyStores ? ", compact store" : ", " + groupedCount(totals.storeFiles) + " in compact stores";
    if (totals.mappedFiles == totals.storeFiles) {
      text += ", mapped";
    } else if (totals.copied != nullptr) {
      const std::size_t copies = totals.storeFiles - totals.mappedFiles;
      text += ", ";
      if (totals.storeFiles > 1) text += groupedCount(copies) + " of " + groupedCount(totals.storeFiles) + " ";
      text += std::string("copied: ") + totals.copied;
    }
  }
  return text;
}

std::string loadStatusLine(const std::string& name, const LoadTotals& totals, bool opened,
                           const std::string& problem) {
  if (!opened) return name + ": " + problem;
  std::string line = name + ": " + loadTotalsText(totals);
  if (!problem.empty()) line += "; " + problem;
  return line;
}
