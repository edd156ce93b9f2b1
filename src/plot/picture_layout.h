// Where a picture of a recording puts things: its format by the file's
// ending, the pixel box of each panel, and each series' colour. The
// drawing and the tests that read a picture back both go by these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class PictureFormat { kPng, kSvg };

// By the name's ending, .png or .svg in any case; false for any other.
bool PictureFormatOf(const std::string& path, PictureFormat& format);

inline constexpr int kSmallestPictureWidth = 200;
inline constexpr int kSmallestPictureHeight = 150;
inline constexpr int kLargestPictureSide = 20000;
inline constexpr int kDefaultPictureWidth = 1200;
inline constexpr int kDefaultPictureHeight = 800;

// "WxH" (1200x800), each side within the limits above.
bool ParsePictureSize(const std::string& text, int& width, int& height);

// Pixels from the picture's top left corner; right and bottom are the
// last pixel column and row inside the panel's frame.
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Panel index of panels stacked from the top, all as wide as the picture
// allows beside the value labels.
PixelBox PanelBox(int width, int height, size_t panels, size_t index);
// The pixel columns a panel's series is reduced to: one a column.
inline int PanelColumns(const PixelBox& box) { return box.right - box.left + 1; }

struct PictureColour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

// The colour of series index (0 the first code drawn); eight colours
// that stay apart for colour-blind eyes, then again from the first.
PictureColour SeriesColour(size_t index);
inline constexpr PictureColour kAxisColour = {0, 0, 0};
inline constexpr PictureColour kBackgroundColour = {255, 255, 255};
