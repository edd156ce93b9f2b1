/*
 * Builds answers by appending to the caller's string, the larger forms out of the smaller ones:
 * lists, error codes and block lengths go through AppendInteger, text readings through
 * AppendReading, which hands infinities and not-a-number on to AppendNumber. Only the block form
 * can refuse its input, and it does so before it appends anything.
 */
#include "scpi/scpi_format.h"

#include <bit>
#include <charconv>
#include <cmath>

void AppendNumber(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "9.91E+37";
    return;
  }
  if (std::isinf(value)) {
    out += value > 0 ? "+9.9E+37" : "-9.9E+37";
    return;
  }
  char text[32];
  // Without a format or precision, to_chars picks the shortest text that reads back exactly. It
  // writes no terminating NUL, so the append must go by end.
  const auto [end, fault] = std::to_chars(text, text + sizeof text, value);
  if (fault == std::errc()) out.append(text, end);
}

void AppendInteger(std::string& out, int64_t value) {
  char text[24];
  const auto [end, fault] = std::to_chars(text, text + sizeof text, value);
  if (fault == std::errc()) out.append(text, end);
}

void AppendReading(std::string& out, double volts) {
  if (!std::isfinite(volts)) {
    AppendNumber(out, volts);
    return;
  }
  // to_chars, not printf: no locale, and a block of thousands of readings
  // costs the server's thread little.
  char text[32];
  // The first byte is kept free for a "+", since to_chars writes a sign only for negative values.
  char* start = text + 1;
  const auto [end, fault] = std::to_chars(start, text + sizeof text, volts, std::chars_format::scientific, 7);
  if (fault != std::errc()) return;
  if (*start != '-') *--start = '+';
  for (char* c = start; c != end; ++c)
    if (*c == 'e') *c = 'E';
  out.append(start, end);
}

void AppendError(std::string& out, const ErrorEntry& entry) {
  AppendInteger(out, entry.code);
  out += ",\"";
  const char* text = ScpiErrorText(entry.code);
  std::string message = text != nullptr ? text : "";
  if (!entry.detail.empty()) {
    if (!message.empty()) message += ';';
    message += entry.detail;
  }
  for (const char c : message) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
}

void AppendChannelList(std::string& out, const ChannelList& channels) {
  out += "(@";
  for (size_t i = 0; i < channels.count; ++i) {
    if (i > 0) out += ',';
    AppendInteger(out, channels.codes[i]);
  }
  out += ')';
}

void AppendReadingsAscii(std::string& out, std::span<const double> volts) {
  for (size_t i = 0; i < volts.size(); ++i) {
    if (i > 0) out += ',';
    AppendReading(out, volts[i]);
  }
}

bool AppendReadingsReal64(std::string& out, std::span<const double> volts) {
  if (volts.size() > kMaxBlockReadings) return false;
  std::string length;
  AppendInteger(length, static_cast<int64_t>(volts.size() * sizeof(double)));
  out += '#';
  // One character is enough because the limit above keeps the length to nine digits: two readings
  // make 16 bytes and start "#216".
  out += static_cast<char>('0' + length.size());
  out += length;
  out.reserve(out.size() + volts.size() * sizeof(double));
  for (const double value : volts) {
    // Shifting the value puts the lowest byte first whatever the host's byte order: 1.0 is
    // 0x3FF0000000000000 and goes out as six zero bytes, F0, 3F.
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    for (int shift = 0; shift < 64; shift += 8) out += static_cast<char>((bits >> shift) & 0xff);
  }
  return true;
}
