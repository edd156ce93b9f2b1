// The recording is read once, block by block, into the reduction, so that
// ten million scans cost a pass over the file and memory of a few pixel
// columns per code.
#include "plot/plot_recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "chart/code_histogram.h"
#include "chart/recorded_series.h"
#include "chart/reduced_run.h"
#include "files/file_replace.h"
#include "recording/line_buffer.h"
#include "recording/recording_parser.h"

namespace {

// Buckets a pixel column: enough that a column's edges fall within a
// quarter of one.
constexpr size_t kBucketsPerColumn = 4;

// An empty command becomes "recording", and a comment with an empty value is left out, so the
// title has no dangling key. Command "scan", input run.txt and only a rate of 50 give "adc786 scan
// (run.txt), rate 50".
std::string TitleOf(const RecordingHeader& header, const std::string& input) {
  std::string title = "adc786 " + (header.command.empty() ? std::string("recording") : header.command);
  title += " (" + (input == "-" ? std::string("standard input") : input) + ")";
  for (const char* key : {"rate", "interval", "range", "averaging"}) {
    const std::string value = header.Comment(key);
    if (!value.empty()) title += std::string(", ") + key + " " + value;
  }
  return title;
}

// What must outlive a single line of the input. choice holds nothing usable until chosen is set at
// the first row; millivolts is handed to RowMillivolts again for each row kept.
struct Reading {
  RecordingParser parser;
  SeriesChoice choice;
  bool chosen = false;
  std::vector<double> millivolts;
};

}  // namespace

PlotResult PlotRecording(const PlotRequest& asked) {
  PlotResult result;
  PlotRequest request = asked;
  PictureFormat format;
  // The output name is checked before the input is opened, so a wrong ending costs no pass over a
  // long recording.
  if (!PictureFormatOf(request.output, format)) {
    result.error = request.output + ": a picture's name ends in .png or .svg";
    return result;
  }
  const bool standardInput = request.input == "-";
  const int fd = standardInput ? STDIN_FILENO : open(request.input.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.error = request.input + ": " + std::strerror(errno);
    return result;
  }
  Reading reading;
  LineBuffer buffer;
  ReducedRun run;
  std::vector<CodeHistogram> histograms;
  size_t panels = 1, columns = 1;
  std::string_view line;
  bool failed = false;
  // Each turn reads one block and then takes the lines the buffer can give. The end of input, got
  // == 0, is tested only after those lines, so what the last read made available is still parsed.
  for (;;) {
    const long got = buffer.ReadFrom(fd);
    if (got < 0) {
      result.error = request.input + ": " + std::strerror(errno);
      failed = true;
      break;
    }
    while (!failed && buffer.NextLine(line)) {
      const LineKind kind = ParseRecordingLine(reading.parser, line);
      if (kind == LineKind::kError) {
        result.error = request.input + ": " + ErrorText(reading.parser.error);
        failed = true;
        break;
      }
      if (kind != LineKind::kRow) continue;
      // Set-up waits for the first row, because the choice of series and the bounds depend on what
      // the parser has gathered from the lines before it. The order matters: the series count
      // fixes the panels, and the panels fix the columns and buckets.
      if (!reading.chosen) {
        if (!ChooseSeries(reading.parser, request.codes, reading.choice, result.error)) {
          result.error = request.input + ": " + result.error;
          failed = true;
          break;
        }
        // bounds may fill in from and to, which is why the function works on its own copy of the
        // request. The order test below must come after this call to see the final values.
        if (request.bounds && !request.bounds(reading.parser.header, request.from, request.to, result.error)) {
          result.error = request.input + ": " + result.error;
          failed = true;
          break;
        }
        // Equal bounds are refused too: from 5 to 5 fails. With only one bound set there is
        // nothing to compare.
        if (request.from && request.to && *request.to <= *request.from) {
          result.error = "--to must come after --from";
          failed = true;
          break;
        }
        reading.chosen = true;
        const size_t series = reading.choice.columns.size();
        // A histogram ignores overlay. Three codes share one panel when overlaid, and otherwise
        // get three.
        panels = request.overlay && !request.histogram ? 1 : series;
        columns = static_cast<size_t>(PanelColumns(PanelBox(request.size.width, request.size.height, panels, 0)));
        // With 800 columns this asks for 3200 buckets. The same columns value is passed to
        // ColumnsOf later, so the reduction and the drawing agree.
        run = MakeWholeRun(series, columns * kBucketsPerColumn);
        histograms.assign(series, MakeCodeHistogram(reading.choice.polarity));
      }
      const double time = RowTime(reading.parser, reading.choice);
      // Both ends are inclusive: from 2 to 5 keeps rows at exactly 2 and 5. Rows outside are
      // dropped before their values are converted.
      if ((request.from && time < *request.from) || (request.to && time > *request.to)) continue;
      RowMillivolts(reading.parser, reading.choice, reading.millivolts);
      if (request.histogram)
        for (size_t i = 0; i < reading.millivolts.size(); ++i)
          AddToHistogram(histograms[i], reading.millivolts[i]);
      // Needed for a histogram as well, since run.scans decides below whether there is anything to
      // draw and is the count returned.
      AddScan(run, time, reading.millivolts);
    }
    if (failed || got == 0) break;
  }
  if (!standardInput) close(fd);
  if (failed) return result;
  // chosen tells the two empty cases apart: unset, no row ever came; set, rows came but none lay
  // within the bounds.
  if (run.scans == 0) {
    result.error = request.input + (reading.chosen ? ": no scans between --from and --to" : ": no scans to draw");
    return result;
  }

  const RecordingHeader& header = reading.parser.header;
  std::string bytes;
  std::string error;
  bool drawn = false;
  if (request.histogram) {
    HistogramPicture picture;
    picture.title = TitleOf(header, request.input);
    for (size_t i = 0; i < histograms.size(); ++i)
      picture.series.push_back({reading.choice.names[i], histograms[i]});
    drawn = DrawHistogramPicture(picture, format, request.size, bytes, error);
  } else {
    TimePicture picture;
    picture.title = TitleOf(header, request.input);
    const std::string unit = TimeUnitOf(reading.choice);
    picture.timeLabel = header.start.empty() ? unit : unit + " from " + header.start;
    // A bound that was asked for is kept even where no scan reaches it; only a missing one falls
    // back to the first or last scan time.
    picture.from = request.from ? *request.from : run.firstTime;
    picture.to = request.to ? *request.to : run.lastTime;
    picture.overlay = request.overlay;
    for (size_t i = 0; i < reading.choice.columns.size(); ++i)
      picture.series.push_back({reading.choice.names[i], ColumnsOf(run, i, picture.from, picture.to, columns)});
    drawn = DrawTimePicture(picture, format, request.size, bytes, error);
  }
  if (!drawn) {
    result.error = request.output + ": " + error;
    return result;
  }
  // The picture is complete in memory by now, so a failed drawing returns before the save begins.
  FileSave save;
  if (BeginFileSave(request.output.c_str(), save) != SaveStatus::kSaved) {
    result.error = request.output + ": cannot be written: " + std::strerror(errno);
    return result;
  }
  const bool written = WriteFully(save.fd, bytes.data(), bytes.size());
  // Kept at once, because FinishFileSave may change errno. The message below uses this copy when
  // the write failed, and the current errno when only the finishing did.
  const int writeErrno = errno;
  // FinishFileSave stands first in the condition so that it runs after a failed write too, and
  // learns of it through written.
  if (FinishFileSave(save, written) != SaveStatus::kSaved || !written) {
    result.error = request.output + ": writing failed: " + std::strerror(written ? errno : writeErrno);
    return result;
  }
  result.drawn = true;
  result.scans = run.scans;
  return result;
}
