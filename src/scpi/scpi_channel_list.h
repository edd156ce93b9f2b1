// SCPI channel lists, "(@0:3,8)": control codes 0..31 one by one or as
// ranges a:b, ascending or descending, at most 32 codes in all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scpi/scpi_errors.h"

inline constexpr uint32_t kMaxChannelCode = 31;
inline constexpr size_t kMaxChannels = 32;

struct ChannelList {
  std::array<uint8_t, kMaxChannels> codes{};
  size_t count = 0;
};

// text is the whole list, "(@" to ")". A range a:b stands for every code
// from a to b, in that order ("3:1" is 3,2,1). "(@)" is an empty list.
// -171 "Invalid expression" for a list that is not one; -222 "Data out of
// range" for a code above 31 or more than 32 codes.
ScpiError ParseChannelList(std::string_view text, ChannelList& list);
