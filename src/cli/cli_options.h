// Option pieces the commands share: the input range, the output format,
// and the list of control codes with ranges ("0-3,8").
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

enum class OutputFormat { kText, kCsv };

// A check whose text stays out of --help: each option's own help says
// what it takes.
inline CLI::Validator Quiet(CLI::Validator validator) { return validator.description(""); }

// The board addresses as the messages name them: "544, 552, ... 624" and
// "544..624".
std::string AdcAddressList();
std::string AdcAddressRange();

// --range bipolar|unipolar into range; PolarityOf turns it into the
// control byte's range bit (128 bipolar, 0 unipolar).
CLI::Option* AddRangeOption(CLI::App& app, std::string& range);
uint32_t PolarityOf(const std::string& range);
const char* RangeName(uint32_t polarity);

// --format text|csv (text when not given).
CLI::Option* AddFormatOption(CLI::App& app, std::string& format, const char* help);
OutputFormat FormatOf(const std::string& format);

// "0-3,8" -> 0 1 2 3 8: comma-separated codes 0..31 and ascending ranges,
// at most 32 in all. False, with the reason in error, for anything else.
bool ParseCodeList(const std::string& text, std::vector<uint32_t>& codes, std::string& error);
