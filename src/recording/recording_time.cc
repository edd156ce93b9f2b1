// Read by hand rather than through strptime, which takes no offset with a
// colon and would read the time in the reader's zone, not the writer's.
#include "recording/recording_time.h"

#include <charconv>
#include <cstdint>

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long DaysFromCivil(long year, long month, long day) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day comes last, where it shifts no other month.
  year -= month <= 2 ? 1 : 0;
  // Division rounds toward zero, so a negative year is moved down first: January of year 0 becomes
  // year -1, which must fall in era -1, not 0.
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long yearOfEra = year - era * 400;
  // With March as month 0, (153 * m + 2) / 5 gives the days before month m: 306 for January, which
  // is month 10.
  const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01, so
  // that 1970-01-01 gives 0.
  return era * 146097 + dayOfEra - 719468;
}

// Filled by Parse and meaningful only when it returns true. The offset is in seconds, positive
// east of UTC.
struct Parts {
  long year, month, day, hour, minute, second;
  double fraction;
  long offset;
};

bool Parse(std::string_view text, Parts& parts) {
  // The length check must come before the separators are indexed; after it, the first 19
  // characters can be read freely.
  if (!ReadDigits(text, 0, 4, parts.year) || text.size() < 19 || text[4] != '-' ||
      !ReadDigits(text, 5, 2, parts.month) || text[7] != '-' || !ReadDigits(text, 8, 2, parts.day) ||
      text[10] != 'T' || !ReadDigits(text, 11, 2, parts.hour) || text[13] != ':' ||
      !ReadDigits(text, 14, 2, parts.minute) || text[16] != ':' || !ReadDigits(text, 17, 2, parts.second))
    return false;
  // Second 60 is let through for a leap second and counts as the first second of the next minute.
  if (parts.month < 1 || parts.month > 12 || parts.day < 1 || parts.day > 31 || parts.hour > 23 ||
      parts.minute > 59 || parts.second > 60)
    return false;
  size_t at = 19;
  parts.fraction = 0.0;
  if (at < text.size() && text[at] == '.') {
    double scale = 0.1;
    ++at;
    const size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      parts.fraction += (text[at] - '0') * scale;
      scale /= 10.0;
      ++at;
    }
    if (at == first) return false;
  }
  if (at < text.size() && text[at] == 'Z' && at + 1 == text.size()) {
    parts.offset = 0;
    return true;
  }
  long hours = 0;
  long minutes = 0;
  // Exactly six characters must remain, which refuses a missing offset as well as trailing text,
  // and keeps the indexes below within the text.
  if (at + 6 != text.size() || (text[at] != '+' && text[at] != '-') || !ReadDigits(text, at + 1, 2, hours) ||
      text[at + 3] != ':' || !ReadDigits(text, at + 4, 2, minutes))
    return false;
  // The sign covers the minutes too: "-05:30" is -(18000 + 1800) = -19800.
  parts.offset = (text[at] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
  return true;
}

}  // namespace

bool ParseRecordingStart(std::string_view text, double& epochSeconds) {
  Parts parts;
  if (!Parse(text, parts)) return false;
  const long days = DaysFromCivil(parts.year, parts.month, parts.day);
  const int64_t local = static_cast<int64_t>(days) * 86400 + parts.hour * 3600 + parts.minute * 60 + parts.second;
  // The offset is subtracted to reach UTC: 16:25:11+01:00 is 15:25:11 UTC. Whole seconds stay
  // integers until the fraction is added.
  epochSeconds = static_cast<double>(local - parts.offset) + parts.fraction;
  return true;
}

bool RecordingStartOffset(std::string_view text, long& offsetSeconds) {
  Parts parts;
  if (!Parse(text, parts)) return false;
  offsetSeconds = parts.offset;
  return true;
}

bool ReadDigits(std::string_view text, size_t at, size_t count, long& value) {
  if (at + count > text.size()) return false;
  // When a character is no digit, value keeps the digits before it, so callers use it only on
  // true.
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}
