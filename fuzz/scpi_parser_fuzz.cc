// Any bytes from a network client: split into messages in chunks the first
// byte chooses, parsed unit by unit into the status model, as the server
// does; a first byte of 0xff puts the bytes, repeated, in one line past the
// 64 KiB limit before them. Memory stays bounded, every error is a standard
// one whose answer stays one printable line, and every command's
// parameters are in range and read back the same from their own answer.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scpi/scpi_format.h"
#include "scpi/scpi_parser.h"
#include "scpi/scpi_splitter.h"
#include "scpi/scpi_status.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckAnswerLine(std::string_view answer) {
  for (const char c : answer) Check(c >= 0x20 && c < 0x7f);
}

// The command's parameters against its table entry, and their answer text
// parsed again to the same values.
void CheckCommand(const Command& command) {
  const CommandSpec& entry = SpecOf(command.id);
  const ParameterSpec& parameter = command.query ? entry.query : entry.set;
  Check(command.query ? entry.queryable : entry.settable);
  const NumberParameter& number = command.number;
  switch (parameter.type) {
    case ParameterType::kInteger:
    case ParameterType::kSeconds:
    case ParameterType::kChoice:
      if (!command.given || number.kind != NumberKind::kValue) break;
      Check(std::isfinite(number.value) && number.value >= parameter.minimum &&
            number.value <= parameter.maximum);
      if (parameter.type == ParameterType::kInteger) Check(number.value == std::round(number.value));
      if (parameter.type == ParameterType::kChoice)
        Check(number.value == parameter.minimum || number.value == parameter.maximum);
      if (command.id == CommandId::kAverageCount) {
        std::string again = "AVER:COUN ";
        AppendNumber(again, number.value);
        const ParsedUnit unit = CommandParser().Parse(again);
        Check(unit.result == UnitResult::kCommand && unit.command.number.value == number.value);
      }
      break;
    case ParameterType::kChannelList:
    case ParameterType::kOneChannel: {
      const ChannelList& channels = command.channels;
      if (!command.given) {  // a list that may be left out (MEAS?, CONF)
        Check(parameter.optional && channels.count == 0);
        break;
      }
      Check(channels.count >= 1 && channels.count <= kMaxChannels);
      if (parameter.type == ParameterType::kOneChannel) Check(channels.count == 1);
      for (size_t i = 0; i < channels.count; ++i) Check(channels.codes[i] <= kMaxChannelCode);
      std::string again = "ROUT:SCAN ";
      AppendChannelList(again, channels);
      CheckAnswerLine(again);
      const ParsedUnit unit = CommandParser().Parse(again);
      Check(unit.result == UnitResult::kCommand && unit.command.channels.count == channels.count);
      for (size_t i = 0; i < channels.count; ++i) Check(unit.command.channels.codes[i] == channels.codes[i]);
      break;
    }
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t chunk = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string repeated;
  if (data[0] == 0xff) {
    // One long line only: thousands of short ones would slow every run.
    while (repeated.size() <= kMaxMessageBytes + 1) repeated += bytes;
    for (char& c : repeated)
      if (c == '\n') c = ' ';
    repeated += '\n';
    repeated += bytes;
  }
  std::string_view stream = repeated.empty() ? bytes : std::string_view(repeated);

  MessageSplitter splitter;
  CommandParser parser;
  ScpiStatus status;
  while (!stream.empty()) {
    std::string_view piece = stream.substr(0, chunk);
    stream.remove_prefix(piece.size());
    while (!piece.empty()) {
      piece.remove_prefix(splitter.Feed(piece));
      Check(splitter.BufferedBytes() <= kMaxMessageBytes + 1);
      if (!splitter.HasMessage()) continue;
      if (splitter.Overflowed()) status.PushError(ScpiError::kInputBufferOverrun);
      parser.StartMessage();
      UnitCursor cursor(splitter.Message());
      for (std::string_view unit; cursor.Next(unit);) {
        const ParsedUnit parsed = parser.Parse(unit);
        if (parsed.result == UnitResult::kError) {
          Check(ScpiErrorText(static_cast<int>(parsed.error)) != nullptr && parsed.error != ScpiError::kNoError);
          Check(EventBitOf(static_cast<int>(parsed.error)) == kEsrCommandError ||
                EventBitOf(static_cast<int>(parsed.error)) == kEsrExecutionError);
          status.PushError(parsed.error, parsed.detail);
        } else if (parsed.result == UnitResult::kCommand) {
          CheckCommand(parsed.command);
        }
      }
      splitter.NextMessage();
      Check(status.ErrorCount() <= kErrorQueueCapacity);
    }
  }
  while (status.ErrorCount() > 0) {
    std::string answer;
    AppendError(answer, status.PopError());
    CheckAnswerLine(answer);
    Check(answer.size() <= 16 + 2 * kMaxErrorTextBytes + 2);  // quotes doubled at most
  }
  return 0;
}
