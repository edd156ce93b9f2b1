// adc786 stats's reading of one recording without the command line: the
// bounds it takes, a time of day placed on the recording's own clock, and
// the statistics line that a script splits.
#include "cli/recording_summary.h"

#include <unistd.h>

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "cli/stats_text.h"

namespace {

TEST(RunBound, SecondsWithAUnitOrATimeOfDay) {
  struct Case {
    const char* text;
    bool good;
    bool timeOfDay;
    double seconds;
  };
  const Case cases[] = {
      {"90", true, false, 90},
      {"1.5s", true, false, 1.5},
      {"30m", true, false, 1800},
      {"8h", true, false, 28800},
      {"2d", true, false, 172800},
      {"14:30", true, true, 52200},
      {"14:30:15.5", true, true, 52215.5},
      {"-5", false, false, 0},
      {"5x", false, false, 0},
      {"24:00", false, false, 0},
      {"14:60", false, false, 0},
      {"14:30:", false, false, 0},
      {"", false, false, 0},
  };
  for (const Case& c : cases) {
    RunBound bound;
    std::string error;
    EXPECT_EQ(ParseRunBound(c.text, bound, error), c.good) << c.text;
    if (!c.good) {
      EXPECT_NE(error.find("seconds into the run"), std::string::npos);
      continue;
    }
    EXPECT_EQ(bound.timeOfDay, c.timeOfDay) << c.text;
    EXPECT_DOUBLE_EQ(bound.seconds, c.seconds) << c.text;
  }
}

// The recording through a pipe, as adc786 stats reads standard input.
RecordingSummary Summarize(const std::string& text, const SummaryRequest& request) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  EXPECT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fds[1]);
  RecordingSummary summary = SummarizeRecording(fds[0], request);
  ::close(fds[0]);
  return summary;
}

// A run started at 23:59:58 on its clock (+02:00): 00:00:00 is two seconds
// in, on the next day; a time already passed that day is the next day's.
TEST(RecordingSummary, ATimeOfDayIsOnTheRecordingsClockAfterItsStart) {
  const std::string text =
      "# adc786: read\n# start: 2027-01-03T23:59:58.000+02:00\n# range: bipolar\n"
      "reading,time_s,code_0_mV\n1,0.0,1.0\n2,1.0,2.0\n3,2.0,3.0\n4,3.0,4.0\n";
  SummaryRequest request;
  std::string error;
  ParseRunBound("00:00", request.from.emplace(), error);
  RecordingSummary summary = Summarize(text, request);
  ASSERT_EQ(summary.error, "");
  EXPECT_EQ(summary.rows, 2u);
  EXPECT_DOUBLE_EQ(summary.statistics.columns[0].mean, 3.5);
  request.from.reset();
  ParseRunBound("23:59:59", request.to.emplace(), error);
  summary = Summarize(text, request);
  EXPECT_EQ(summary.rows, 2u);
  // Without a start, a time of day has nothing to be placed on.
  summary = Summarize("# adc786: read\nreading,time_s,code_0_mV\n1,0.0,1.0\n", request);
  EXPECT_NE(summary.error.find("no start time"), std::string::npos) << summary.error;
}

TEST(StatsText, TheCommentLineNamesEveryFieldAndUnknownIsNan) {
  RunFigures figures{3, 1, 1250.0, 15.0211, 1.57512, 1249.952, 1250.05, 98.0, 19.0, kUnknown};
  const std::string line = StatsCommentLine({"2", figures});
  EXPECT_EQ(line,
            "# stats: code=2 n=3 mean_mV=1250.000000 sd_uV=15.021 sd_counts=1.575 min_mV=1249.952000 "
            "max_mV=1250.050000 pp_uV=98.000 bits=19.0 drift_uV_per_h=nan failed=1\n");
  EXPECT_EQ(StatsCsv({{"2", figures}}).substr(StatsCsv({{"2", figures}}).find('\n') + 1),
            "2,3,1250.000000,15.021,1.575,1249.952000,1250.050000,98.000,19.0,,1\n");
}

}  // namespace
