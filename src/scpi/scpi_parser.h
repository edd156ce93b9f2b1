// Turns each program message unit into a command the server can carry out
// as it is (its id, query or not, its checked parameters) or an error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scpi/scpi_channel_list.h"
#include "scpi/scpi_commands.h"
#include "scpi/scpi_errors.h"
#include "scpi/scpi_header.h"

// A numeric parameter. kValue holds a number already checked against the
// command's range (an integer where the command counts), in seconds or
// volts where it took a suffix; MIN and MAX with fixed bounds arrive as
// those values. What needs the server's state stays
// a word: kDefault (DEF), kMinimum (TRIGger:TIMer MIN), kInfinity
// (TRIGger:COUNt INF or 9.9E37).
enum class NumberKind : uint8_t { kValue, kMinimum, kDefault, kInfinity };
struct NumberParameter {
  NumberKind kind = NumberKind::kValue;
  double value = 0.0;
};

enum class DataFormat : uint8_t { kAscii, kReal64 };

struct Command {
  CommandId id = CommandId::kIdentify;
  bool query = false;
  // The form's parameter was given (always, where it may not be left out).
  bool given = false;
  NumberParameter number;                  // *ESE, RANGe:LOWer, AVERage:COUNt, DELay, TIMer, COUNt, DATA:REMove?
  ChannelList channels;                    // MEASure? (one code), ROUTe:SCAN (1 to 32)
  DataFormat format = DataFormat::kAscii;  // FORMat
};

enum class UnitResult : uint8_t { kBlank, kCommand, kError };
struct ParsedUnit {
  UnitResult result = UnitResult::kBlank;
  Command command;                        // kCommand
  ScpiError error = ScpiError::kNoError;  // kError
  std::string detail;                     // kError: what SYSTem:ERRor? adds after the text, or empty
};

// One client's parser: it keeps the header path from unit to unit. Each
// unit in error is refused alone; the next unit of the message is parsed
// as usual. A unit whose header is known moves the path even when its
// parameters are wrong; an unknown header leaves it where it was.
class CommandParser {
 public:
  // Every message starts at the root of the command tree.
  void StartMessage() { path_ = HeaderPath(); }
  ParsedUnit Parse(std::string_view unit);

 private:
  HeaderPath path_;
};
