// Margins are fixed in pixels, for the labels' text: the values on the
// left, the title above, the time axis below, a panel's name above it.
#include "plot/picture_layout.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

constexpr int kLeftMargin = 100;
constexpr int kRightMargin = 30;
constexpr int kTopMargin = 50;     // the title
constexpr int kBottomMargin = 60;  // the time axis' numbers and label
constexpr int kPanelGap = 34;      // between panels: the next panel's name

constexpr PictureColour kSeriesColours[] = {
    {0, 114, 178}, {213, 94, 0},   {0, 158, 115}, {204, 121, 167},
    {230, 159, 0}, {86, 180, 233}, {153, 153, 0}, {100, 100, 100},
};

bool EndsWith(const std::string& text, const char* ending) {
  const std::string tail(ending);
  if (text.size() <= tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) != tail[i]) return false;
  return true;
}

}  // namespace

bool PictureFormatOf(const std::string& path, PictureFormat& format) {
  if (EndsWith(path, ".png")) {
    format = PictureFormat::kPng;
    return true;
  }
  if (EndsWith(path, ".svg")) {
    format = PictureFormat::kSvg;
    return true;
  }
  return false;
}

bool ParsePictureSize(const std::string& text, int& width, int& height) {
  int w = 0, h = 0, used = 0;
  if (std::sscanf(text.c_str(), "%6dx%6d%n", &w, &h, &used) != 2 || static_cast<size_t>(used) != text.size())
    return false;
  if (w < kSmallestPictureWidth || h < kSmallestPictureHeight || w > kLargestPictureSide ||
      h > kLargestPictureSide)
    return false;
  width = w;
  height = h;
  return true;
}

PixelBox PanelBox(int width, int height, size_t panels, size_t index) {
  const int count = static_cast<int>(std::max<size_t>(panels, 1));
  const int usable = height - kTopMargin - kBottomMargin - (count - 1) * kPanelGap;
  const int each = std::max(usable / count, 10);
  const int top = kTopMargin + static_cast<int>(index) * (each + kPanelGap);
  return {kLeftMargin, top, width - kRightMargin - 1, top + each - 1};
}

PictureColour SeriesColour(size_t index) {
  return kSeriesColours[index % (sizeof kSeriesColours / sizeof kSeriesColours[0])];
}
