// Data rows of the wave file: the numbers of one row, read the way both paths of the reader
// read them.
#pragma once

#include <string_view>

namespace pm::sources {

// A data row read leniently: each value is the leading number of its field, 0 when the field
// does not begin with a number.
struct LenientRow {
  float v[4] = {0, 0, 0, 0};
  int count = 0;       // values stored in v: 2 or 4; 0 when a number is beyond the float32 range
  int notNumbers = 0;  // fields without a leading number (read as 0)
  int withText = 0;    // fields with text after their number (the number is read)
};

// Parses a data row (a line without CR or LF) as a stored file may hold it: fields 0 and 1 are
// channels 1 and 2; when field 2 is not blank, fields 2 and 3 are channels 3 and 4 (a field
// beyond the last is empty, so it reads as 0); further fields are ignored. Every row that
// parseRow takes gives the same values here, with no field counted.
LenientRow parseLenientRow(std::string_view line);

// Parses a data row (a line without CR or LF). Fields 0 and 1 are channels 1 and 2; when field 2
// is present and not blank, fields 2 and 3 are channels 3 and 4; further fields are ignored. Each
// value must be a number in float32 range with nothing but spaces around it. Returns the number
// of values stored in v (2 or 4), or 0 for a row that is not a row of numbers.
int parseRow(std::string_view line, float v[4]);

// Parses the data row that starts at p, directly in a block of whole lines [p, e), as parseRow
// parses the line with its line end removed. Returns the start of the next line and stores the
// value count (2 or 4) in count, or returns null for a line it does not take: a blank line, a
// line that is not a plain row, a CR inside the line, a line longer than kMaxWaveLineBytes.
const char* parseRowAt(const char* p, const char* e, float v[4], int& count);

}  // namespace pm::sources
