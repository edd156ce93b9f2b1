// The wait sleeps a second at a time at most, so that a stop request that
// came just before it went to sleep is answered within a second, and the
// wall clock (which may be set meanwhile) is looked at again each time.
#include "cli/run_start.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "board/model786.h"
#include "board/stop_request.h"
#include "cli/cli_report.h"
#include "cli/run_header.h"

namespace {

// Takes exactly count characters, each a decimal digit, so a sign or a blank is refused. After
// false, value may hold part of a number: callers use it only after true.
bool Digits(const std::string& text, size_t at, size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// "HH:MM" or "HH:MM:SS" at text[at...] to its end.
bool TimeOfDay(const std::string& text, size_t at, tm& when) {
  int hour = 0, minute = 0, second = 0;
  // at must not lie past the end, or this unsigned difference wraps. The callers pass 0, or 11 for
  // a text of more than 10 characters, so "2027-01-04T" gives 0 and is refused below.
  const size_t length = text.size() - at;
  // The exact length keeps the separator lookups in bounds and refuses leftovers: "16:00:" has 6
  // characters, "9:00" has 4.
  if (length != 5 && length != 8) return false;
  if (!Digits(text, at, 2, hour) || text[at + 2] != ':' || !Digits(text, at + 3, 2, minute)) return false;
  if (length == 8 && (text[at + 5] != ':' || !Digits(text, at + 6, 2, second))) return false;
  if (hour > 23 || minute > 59 || second > 59) return false;
  // Written only once every part has passed; the date already in when stays as it was.
  when.tm_hour = hour;
  when.tm_min = minute;
  when.tm_sec = second;
  return true;
}

std::string Clock(WallClock::time_point when) {
  const time_t seconds = WallClock::to_time_t(when);
  tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Rounded up, so the last fraction of a second still shows as 0:00:01. 3661.2 becomes 3662, shown
// as 1:01:02; hours run on past 24.
std::string Left(double seconds) {
  const long s = static_cast<long>(std::ceil(seconds));
  char text[48];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

std::string Shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

bool ParseStartTime(const std::string& text, WallClock::time_point now, WallClock::time_point& at,
                    std::string& error) {
  // Set before any check, so that each early return already carries a reason.
  error = "a time of day such as 02:00 or 02:00:30, or a date and time such as 2027-01-04T02:00, not " + text;
  const time_t nowSeconds = WallClock::to_time_t(now);
  tm when{};
  localtime_r(&nowSeconds, &when);
  // A time of day has at most 8 characters, so a longer text can only be a date; more than 10 also
  // keeps text[4] and text[7] in bounds.
  const bool dated = text.size() > 10 && (text[10] == 'T' || text[10] == ' ');
  if (dated) {
    int year = 0, month = 0, day = 0;
    if (!Digits(text, 0, 4, year) || text[4] != '-' || !Digits(text, 5, 2, month) || text[7] != '-' ||
        !Digits(text, 8, 2, day) || month < 1 || month > 12 || day < 1 || day > 31)
      return false;
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    if (!TimeOfDay(text, 11, when)) return false;
  } else if (!TimeOfDay(text, 0, when)) {
    return false;
  }
  // Lets mktime work out whether summer time holds on that date; the flag copied from now could
  // put the result an hour off.
  when.tm_isdst = -1;
  const int wantedDay = when.tm_mday;
  time_t seconds = mktime(&when);
  // mktime carries a day the month lacks into the next one: 2027-02-30 comes back as 2 March, and
  // 2 is not the 30 asked for.
  if (seconds == static_cast<time_t>(-1) || (dated && when.tm_mday != wantedDay)) return false;
  if (!dated && seconds <= nowSeconds) {
    // Today's has passed: tomorrow's, by the calendar (a day may have 23 or
    // 25 hours).
    localtime_r(&seconds, &when);
    // Past the month's end is fine: mktime turns 32 January into 1 February.
    ++when.tm_mday;
    // localtime_r has just filled in today's flag, which may not hold tomorrow.
    when.tm_isdst = -1;
    seconds = mktime(&when);
  }
  at = WallClock::from_time_t(seconds);
  // Only a dated start can still be past here, and one equal to now counts as passed.
  if (dated && at <= now) {
    error = text + " has passed already";
    return false;
  }
  error.clear();
  return true;
}

bool ReadStartTime(const char* command, const StartCondition& start, std::optional<WallClock::time_point>& at) {
  if (!start.at) return true;
  std::string error;
  // emplace fills at before the parse, so after a refusal it is not empty: callers must go by the
  // result.
  if (ParseStartTime(*start.at, WallClock::now(), at.emplace(), error)) return true;
  ReportError(command, "--at %s", error.c_str());
  return false;
}

bool ParseLevelCrossing(const std::vector<std::string>& words, LevelCrossing& crossing, std::string& error) {
  error = "CODE above|below LEVEL: a control code 0..31, above or below, and a level in mV";
  if (words.size() != 3) return false;
  const std::string& code = words[0];
  // Digits only, since strtoul would also take a sign or leading blanks.
  if (code.empty() || code.size() > 2 || code.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long value = std::strtoul(code.c_str(), nullptr, 10);
  if (value > kMaxControlCode) return false;
  if (words[1] != "above" && words[1] != "below") return false;
  char* end = nullptr;
  const double level = std::strtod(words[2].c_str(), &end);
  // An empty word would also leave end at a terminator, so it is tested by itself; strtod accepts
  // "inf" and "nan", which isfinite refuses.
  if (words[2].empty() || *end != '\0' || !std::isfinite(level)) return false;
  // The level is stored as typed; RunScan converts it from the run's units before ImpossibleStart
  // compares it with the range.
  crossing = {static_cast<uint32_t>(value), words[1] == "above", level};
  error.clear();
  return true;
}

std::string ImpossibleStart(const StartCondition& start, const std::vector<uint32_t>& codes, double lowestMv,
                            double highestMv, double burstSeconds, const char* lengthOptions) {
  if (start.when) {
    const LevelCrossing& c = *start.when;
    bool read = false;
    for (uint32_t code : codes) read = read || code == c.code;
    if (!read)
      return "--start-when: code " + std::to_string(c.code) + " is not one the run reads; give one of its codes";
    // A value can cross above a level only from at or below it, within the
    // range.
    if (c.above && !(c.millivolts >= lowestMv && c.millivolts < highestMv))
      return "--start-when: the input can never go above " + Shown(c.millivolts) + " mV: its range is " +
             Shown(lowestMv) + " to " + Shown(highestMv) + " mV";
    // The mirror case: with a range of -5000 to 4999.99 mV, below 4999.99 can be met, below -5000
    // cannot.
    if (!c.above && !(c.millivolts > lowestMv && c.millivolts <= highestMv))
      return "--start-when: the input can never go below " + Shown(c.millivolts) + " mV: its range is " +
             Shown(lowestMv) + " to " + Shown(highestMv) + " mV";
  }
  if (start.pre && !start.when)
    return "--pre keeps values from before a --start-when crossing; give --start-when";
  if (start.everySeconds) {
    if (burstSeconds <= 0) return std::string("--every needs each burst's length: give ") + lengthOptions;
    // A period equal to the burst is accepted: 10 s passes for a burst of 10 s, not for one of
    // 10.5 s.
    if (*start.everySeconds < burstSeconds)
      return "--every " + Shown(*start.everySeconds) + " s is shorter than one burst, about " +
             Shown(burstSeconds) + " s; give a longer period or shorter bursts";
  }
  if (start.everySeconds && start.when) return "--every and --start-when cannot be given together";
  return "";
}

std::string StartedText(const StartCondition& start, std::optional<WallClock::time_point> at, const char* items) {
  std::string text;
  if (at) text = "at " + Iso8601(*at);
  if (start.everySeconds)
    text += (text.empty() ? "" : ", then ") + std::string("a burst every ") + Shown(*start.everySeconds) + " s";
  if (start.when) {
    text += (text.empty() ? "" : ", then ") + std::string("when code ") + std::to_string(start.when->code) +
            (start.when->above ? " went above " : " went below ") + Shown(start.when->millivolts) + " mV";
    if (start.pre && *start.pre > 0)
      text += ", with up to " + std::to_string(*start.pre) + " " + items + " from before";
  }
  return text;
}

bool WaitUntil(const char* command, WallClock::time_point when, const std::string& what, bool quiet) {
  const bool terminal = isatty(STDERR_FILENO) == 1;
  if (!terminal && !quiet) ReportNote(command, "waiting until %s (%s)", Clock(when).c_str(), what.c_str());
  for (;;) {
    // Looked at before the clock, so a stop request wins even when the time has come.
    if (StopRequested()) break;
    const auto now = WallClock::now();
    if (now >= when) break;
    const double left = std::chrono::duration<double>(when - now).count();
    if (terminal)
      std::fprintf(stderr, "\r\033[Kadc786 %s: waiting until %s (%s), %s to go", command, Clock(when).c_str(),
                   what.c_str(), Left(left).c_str());
    // The last sleep is only what remains, so the wait does not overshoot by up to a second.
    std::this_thread::sleep_for(std::chrono::duration<double>(left < 1.0 ? left : 1.0));
  }
  if (terminal) std::fprintf(stderr, "\r\033[K");
  // Asked again, to catch a stop that came after the loop's last look.
  return !StopRequested();
}

// Each value must be passed once and in order, as the answer depends on the one before. With above
// 100, the values 150, 160, 100, 100.5 give true only for the last.
bool CrossingWatch::Crossed(double millivolts) {
  const bool beyond = crossing_.above ? millivolts > crossing_.millivolts : millivolts < crossing_.millivolts;
  const bool crossed = !first_ && onTheOtherSide_ && beyond;
  first_ = false;
  // Arms the next crossing: once a value is back at the level or behind it, a later one beyond it
  // returns true again.
  onTheOtherSide_ = !beyond;
  return crossed;
}
