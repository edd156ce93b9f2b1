// Pictures read back: the PNG decoded with libpng, the SVG's polylines and
// texts taken apart, and what they show checked against the series drawn.
#include <png.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "board/model786.h"
#include "chart/reduced_run.h"
#include "plot/picture_drawing.h"
#include "plot/picture_layout.h"

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  PictureColour At(int x, int y) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2]};
  }
};

bool DecodePng(const std::string& bytes, Image& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return false;
  png.format = PNG_FORMAT_RGBA;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
}

// A pixel of the colour's line: its colour blended with the white
// background (antialiased edges cover part of a pixel), at least a third
// of it covered, and no other colour mixed in.
bool Near(PictureColour pixel, PictureColour colour) {
  const double line[3] = {255.0 - colour.red, 255.0 - colour.green, 255.0 - colour.blue};
  const double seen[3] = {255.0 - pixel.red, 255.0 - pixel.green, 255.0 - pixel.blue};
  const double length = line[0] * line[0] + line[1] * line[1] + line[2] * line[2];
  const double cover = (seen[0] * line[0] + seen[1] * line[1] + seen[2] * line[2]) / length;
  double rest = 0.0;
  for (int i = 0; i < 3; ++i) rest += (seen[i] - cover * line[i]) * (seen[i] - cover * line[i]);
  return cover > 0.33 && cover < 1.2 && rest < 25.0 * 25.0;
}

// The rows of pixel column x within the box that show the colour.
std::vector<int> RowsOf(const Image& image, const PixelBox& box, int x, PictureColour colour) {
  std::vector<int> rows;
  for (int y = box.top; y <= box.bottom; ++y)
    if (Near(image.At(x, y), colour)) rows.push_back(y);
  return rows;
}

// A run of 10 s at 1000 scans a second: code 0 steps from 0 to 1000 mV at
// 4 s, code 1 ramps from -500 to 500 mV, with one spike of 800 mV at 7.5 s.
ReducedRun StepAndRamp() {
  ReducedRun run = MakeWholeRun(2, 8192);
  for (int scan = 0; scan <= 10000; ++scan) {
    const double time = scan * 1e-3;
    double readings[2] = {time < 4.0 ? 0.0 : 1000.0, -500.0 + 100.0 * time};
    if (scan == 7500) readings[1] = 800.0;
    AddScan(run, time, readings);
  }
  return run;
}

TimePicture PictureOf(const ReducedRun& run, const PictureSize& size, bool overlay) {
  TimePicture picture;
  picture.title = "adc786 scan";
  picture.timeLabel = "seconds from 2027-01-03T15:00:00.000+00:00";
  picture.from = 0.0;
  picture.to = 10.0;
  picture.overlay = overlay;
  const size_t panels = overlay ? 1 : run.codes.size();
  for (size_t code = 0; code < run.codes.size(); ++code) {
    const PixelBox box = PanelBox(size.width, size.height, panels, overlay ? 0 : code);
    picture.series.push_back({"code " + std::to_string(code),
                              ColumnsOf(run, code, 0.0, 10.0, static_cast<size_t>(PanelColumns(box)))});
  }
  return picture;
}

// The pixel row of a value in a panel whose scale runs from low to high.
double RowOfValue(const PixelBox& box, double value, double low, double high) {
  return box.top + (high - value) / (high - low) * (box.bottom + 1 - box.top);
}
double ColumnOfTime(const PixelBox& box, double time) {
  return box.left + time / 10.0 * (box.right + 1 - box.left);
}

TEST(Picture, PanelsShowEachSeriesWhereItBelongsInItsColour) {
  const PictureSize size{900, 600};
  const ReducedRun run = StepAndRamp();
  std::string bytes, error;
  ASSERT_TRUE(DrawTimePicture(PictureOf(run, size, false), PictureFormat::kPng, size, bytes, error)) << error;
  Image image;
  ASSERT_TRUE(DecodePng(bytes, image));
  ASSERT_EQ(image.width, 900);
  ASSERT_EQ(image.height, 600);
  const PixelBox step = PanelBox(900, 600, 2, 0), ramp = PanelBox(900, 600, 2, 1);
  // The step's scale: -50 to 1050 mV (its span and a twentieth each side).
  const double low = RowOfValue(step, 0.0, -50.0, 1050.0), high = RowOfValue(step, 1000.0, -50.0, 1050.0);
  const double at = ColumnOfTime(step, 4.0);
  for (int x = step.left + 3; x < step.right - 3; ++x) {
    const std::vector<int> rows = RowsOf(image, step, x, SeriesColour(0));
    ASSERT_FALSE(rows.empty()) << "column " << x;
    if (x < at - 2) {
      EXPECT_NEAR(rows.front(), low, 2.0) << "before the step, column " << x;
      EXPECT_NEAR(rows.back(), low, 2.0) << "before the step, column " << x;
    } else if (x > at + 2) {
      EXPECT_NEAR(rows.front(), high, 2.0) << "after the step, column " << x;
      EXPECT_NEAR(rows.back(), high, 2.0) << "after the step, column " << x;
    }
    EXPECT_TRUE(RowsOf(image, step, x, SeriesColour(1)).empty()) << "code 1 in code 0's panel";
  }
  // The rise itself, in the step's column: from 0 to 1000 mV.
  int riseTop = step.bottom, riseBottom = step.top;
  for (int x = static_cast<int>(at) - 1; x <= static_cast<int>(at) + 1; ++x)
    for (const int y : RowsOf(image, step, x, SeriesColour(0))) {
      if (y > low - 3.0 || y < high + 3.0) continue;
      riseTop = std::min(riseTop, y);
      riseBottom = std::max(riseBottom, y);
    }
  EXPECT_NEAR(riseTop, high, 4.0);
  EXPECT_NEAR(riseBottom, low, 4.0);
  // The ramp, from -500 to 500 mV with the spike to 800: scale -565..865.
  for (const double time : {1.0, 3.0, 5.0, 9.0}) {
    const int x = static_cast<int>(ColumnOfTime(ramp, time));
    const std::vector<int> rows = RowsOf(image, ramp, x, SeriesColour(1));
    ASSERT_FALSE(rows.empty()) << time;
    EXPECT_NEAR((rows.front() + rows.back()) / 2.0, RowOfValue(ramp, -500.0 + 100.0 * time, -565.0, 865.0), 2.5)
        << time;
    EXPECT_TRUE(RowsOf(image, ramp, x, SeriesColour(0)).empty());
  }
  // The one spike among ten thousand scans reaches its height.
  const int spike = static_cast<int>(ColumnOfTime(ramp, 7.5));
  int top = ramp.bottom;
  for (int x = spike - 1; x <= spike + 1; ++x) {
    const std::vector<int> rows = RowsOf(image, ramp, x, SeriesColour(1));
    if (!rows.empty()) top = std::min(top, rows.front());
  }
  EXPECT_NEAR(top, RowOfValue(ramp, 800.0, -565.0, 865.0), 2.0);
}

struct SvgText {
  double x, y;
  std::string text;
};

// PLplot's SVG: a flipped group (y up from the bottom), polylines with
// their stroke and points, texts placed by a matrix with their characters
// as entities.
std::vector<SvgText> TextsOf(const std::string& svg, int height) {
  std::vector<SvgText> texts;
  const std::regex text(
      R"re(matrix\([-0-9.e]+ [-0-9.e]+ [-0-9.e]+ [-0-9.e]+ ([-0-9.e]+) ([-0-9.e]+)\)"[^>]*>\s*<tspan[^>]*>([^<]*)</tspan>)re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it) {
    std::string decoded;
    const std::string raw = (*it)[3];
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw.compare(i, 3, "&#x") == 0) {
        const size_t end = raw.find(';', i);
        decoded += static_cast<char>(std::strtol(raw.substr(i + 3, end - i - 3).c_str(), nullptr, 16));
        i = end;
      } else {
        decoded += raw[i];
      }
    }
    texts.push_back({std::stod((*it)[1]), height - std::stod((*it)[2]), decoded});
  }
  return texts;
}

struct SvgLine {
  std::string stroke;
  std::vector<std::pair<double, double>> points;  // y from the top
};

std::vector<SvgLine> LinesOf(const std::string& svg, int height) {
  std::vector<SvgLine> lines;
  const std::regex polyline(R"re(<polyline[^>]*stroke="(#[0-9A-Fa-f]{6})"[^>]*points="([^"]*)")re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), polyline); it != std::sregex_iterator(); ++it) {
    SvgLine line{(*it)[1], {}};
    const std::string points = (*it)[2];
    const char* p = points.c_str();
    char* end = nullptr;
    for (;;) {
      const double x = std::strtod(p, &end);
      if (end == p || *end != ',') break;
      const double y = std::strtod(end + 1, &end);
      line.points.push_back({x, height - y});
      p = end;
    }
    lines.push_back(line);
  }
  return lines;
}

std::string Hex(PictureColour colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
  return text;
}

// Overlaid in one panel: the axes carry the run's span and the values'
// scale, each series' line is in its own colour where it belongs, and
// the legend names them.
TEST(Picture, AnOverlaidSvgCarriesItsAxesAndSeries) {
  const PictureSize size{1000, 500};
  const ReducedRun run = StepAndRamp();
  std::string svg, error;
  ASSERT_TRUE(DrawTimePicture(PictureOf(run, size, true), PictureFormat::kSvg, size, svg, error)) << error;
  const PixelBox box = PanelBox(1000, 500, 1, 0);
  const std::vector<SvgText> texts = TextsOf(svg, 500);
  // Time labels under the panel, at their place on the axis.
  int timeLabels = 0, valueLabels = 0;
  bool named[2] = {false, false}, titled = false;
  for (const SvgText& text : texts) {
    if (text.text == "code 0") named[0] = true;
    if (text.text == "code 1") named[1] = true;
    if (text.text == "adc786 scan") titled = true;
    char* end = nullptr;
    const double value = std::strtod(text.text.c_str(), &end);
    if (end == text.text.c_str() || *end != '\0') continue;
    if (text.y > box.bottom) {
      ++timeLabels;
      EXPECT_NEAR(text.x, ColumnOfTime(box, value), 1.5) << text.text;
      EXPECT_GE(value, 0.0);
      EXPECT_LE(value, 10.0);
    } else if (text.x < box.left) {
      ++valueLabels;
      // Both series' extremes, -500 and 1000 mV, set one scale: -575..1075.
      EXPECT_NEAR(text.y, RowOfValue(box, value, -575.0, 1075.0), 12.0) << text.text;
      EXPECT_GE(value, -575.0);
      EXPECT_LE(value, 1075.0);
    }
  }
  EXPECT_GE(timeLabels, 5);
  EXPECT_GE(valueLabels, 3);
  EXPECT_TRUE(named[0] && named[1] && titled);
  // Each series in its colour: the step's line reaches 0 and 1000 mV, and
  // rises at 4 s; the ramp's runs from -500 to the spike's 800.
  std::vector<std::pair<double, double>> seen[2];
  for (const SvgLine& line : LinesOf(svg, 500)) {
    for (int series = 0; series < 2; ++series) {
      // The legend's sample of the colour is a line of two points.
      if (line.stroke != Hex(SeriesColour(static_cast<size_t>(series))) || line.points.size() < 3) continue;
      seen[series].insert(seen[series].end(), line.points.begin(), line.points.end());
    }
  }
  for (int series = 0; series < 2; ++series) {
    ASSERT_GT(seen[series].size(), 100u) << series;
    double top = 1e9, bottom = -1e9, rise = 1e9;
    for (const auto& [x, y] : seen[series]) {
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      if (y < RowOfValue(box, 500.0, -575.0, 1075.0)) rise = std::min(rise, x);
    }
    EXPECT_NEAR(top, RowOfValue(box, series == 0 ? 1000.0 : 800.0, -575.0, 1075.0), 1.5) << series;
    EXPECT_NEAR(bottom, RowOfValue(box, series == 0 ? 0.0 : -500.0, -575.0, 1075.0), 1.5) << series;
    EXPECT_NEAR(rise, ColumnOfTime(box, series == 0 ? 4.0 : 7.5), 1.5) << series;
  }
}

// A histogram of noise around one code: the tallest bar at that code, the
// others no taller, and the mean's line and label where they belong.
TEST(Picture, AHistogramCountsReadingsByCode) {
  HistogramPicture picture;
  picture.title = "adc786 scan";
  HistogramSeries series{"code 0", MakeCodeHistogram(128)};
  const int counts[] = {1, 4, 10, 4, 1};  // codes 524286..524290
  for (int i = 0; i < 5; ++i)
    for (int n = 0; n < counts[i]; ++n)
      AddToHistogram(series.histogram, ScanMillivolts(static_cast<uint32_t>(524286 + i), 128));
  picture.series.push_back(series);
  const PictureSize size{800, 400};
  std::string svg, error;
  ASSERT_TRUE(DrawHistogramPicture(picture, PictureFormat::kSvg, size, svg, error)) << error;
  bool labelled = false;
  for (const SvgText& text : TextsOf(svg, 400))
    if (text.text.find("code 0: 20 readings, mean 524288.00, sd 0.89 counts") == 0) labelled = true;
  EXPECT_TRUE(labelled);
  std::string png;
  ASSERT_TRUE(DrawHistogramPicture(picture, PictureFormat::kPng, size, png, error)) << error;
  Image image;
  ASSERT_TRUE(DecodePng(png, image));
  const PixelBox box = PanelBox(800, 400, 1, 0);
  // The x scale: a margin of 2 codes beside the bars of 524286..524290,
  // each from half a code below its code to half a code above.
  const double low = 524286 - 2.5, high = 524290 + 2.5;
  int heights[5];
  for (int i = 0; i < 5; ++i) {
    const int x = static_cast<int>(box.left + (524286 + i - low) / (high - low) * (box.right + 1 - box.left));
    const std::vector<int> rows = RowsOf(image, box, x + 3, SeriesColour(0));
    heights[i] = rows.empty() ? 0 : box.bottom - rows.front();
  }
  // Bars in proportion to their counts (the tallest 10 of a scale to 11).
  const double full = (box.bottom + 1 - box.top) / 11.0;
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(heights[i], counts[i] * full, 3.0) << i;
}

}  // namespace
