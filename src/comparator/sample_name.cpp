// SPDX-License-Identifier: GPL-3.0-or-later
#include "comparator/sample_name.h"

namespace pm::comparator {

// Derives a sample name by cutting a file name at its first dot, after dropping the folders when
// given a path.
std::string SampleNoFromFileName(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot != std::string_view::npos && dot > 0) return std::string(name.substr(0, dot));
  return std::string(name);
}

std::optional<std::string> SampleNoFromComparatorPath(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // Folders go first, so their dots do not count: "/a.b/LotA.txt" gives "LotA".
  const std::string_view name = path.substr(slash + 1);
  if (name.empty()) return std::nullopt;
  return SampleNoFromFileName(name);
}

}  // namespace pm::comparator
