// Option pieces the commands share: the input range, the list of control
// codes with ranges ("0-3,8"), and the board addresses in messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// CLI11 costs seconds in every file that includes it, so only the files that
// build command lines do; the rest of the room sees these names alone.
namespace CLI {
class App;
class Option;
class Validator;
}  // namespace CLI

// A check whose text stays out of --help: each option's own help says
// what it takes.
CLI::Validator Quiet(CLI::Validator validator);

// The board addresses as the messages name them: "544, 552, ... 624" and
// "544..624".
std::string AdcAddressList();
std::string AdcAddressRange();

// "bipolar" or "unipolar" as the control byte's range bit; RangeName names
// a range bit.
uint32_t PolarityOf(const std::string& range);
const char* RangeName(uint32_t polarity);

// "0-3,8" -> 0 1 2 3 8: comma-separated codes 0..31 and ascending ranges,
// at most 32 in all. False, with the reason in error, for anything else.
bool ParseCodeList(const std::string& text, std::vector<uint32_t>& codes, std::string& error);
