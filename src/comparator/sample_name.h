// SPDX-License-Identifier: GPL-3.0-or-later
// The sample name that the cycle-detail window takes from the comparator file's name when it
// closes: the name up to its first ".", or the whole name when it has no "." after its first
// character.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pm::comparator {

// "LotA.txt" -> "LotA", "a.b.c" -> "a"; ".txt" and "noext" stay whole.
std::string SampleNoFromFileName(std::string_view name);

// The SampleNo text for a comparator path: the rule above applied to the part after the last
// "/". nullopt (SampleNo stays as it is) when that part is empty or the path holds no "/".
std::optional<std::string> SampleNoFromComparatorPath(std::string_view path);

}  // namespace pm::comparator
