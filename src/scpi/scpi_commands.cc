#include "scpi/scpi_commands.h"

#include <array>

namespace {

constexpr double kMaxCount = 4294967295.0;
// The longest time a setting holds: 2^32 - 1 whole milliseconds.
constexpr double kMaxSeconds = 4294967.295;

constexpr ParameterSpec kNoParameter{};
constexpr ParameterSpec kEnableMask{ParameterType::kInteger, 0, 255};
constexpr ParameterSpec kOneChannel{ParameterType::kOneChannel};
constexpr ParameterSpec kRangeLower{ParameterType::kChoice, -5, 0, kWordMinimum | kWordMaximum | kWordDefault};
constexpr ParameterSpec kAveraging{ParameterType::kInteger, 1, 256, kWordMinimum | kWordMaximum | kWordDefault};
constexpr ParameterSpec kScanList{ParameterType::kChannelList};
constexpr ParameterSpec kDelay{ParameterType::kSeconds, 0, kMaxSeconds,
                               kWordMinimum | kWordMaximum | kWordDefault};
constexpr ParameterSpec kPeriod{ParameterType::kSeconds, 0, kMaxSeconds, kWordMinimum | kWordDefault,
                                /*minimumExcluded=*/true, /*minimumFromSetUp=*/true};
constexpr ParameterSpec kScanCount{ParameterType::kInteger, 1, kMaxCount,
                                   kWordMinimum | kWordMaximum | kWordDefault | kWordInfinity};
constexpr ParameterSpec kReadingCount{ParameterType::kInteger, 1, kMaxCount, kWordMaximum};
constexpr ParameterSpec kFormat{ParameterType::kFormat};

constexpr CommandSpec Query(CommandId id, const char* header, ParameterSpec query = kNoParameter) {
  return {id, header, false, true, kNoParameter, query};
}
constexpr CommandSpec Set(CommandId id, const char* header) { return {id, header, true, false, kNoParameter, kNoParameter}; }
constexpr CommandSpec Both(CommandId id, const char* header, ParameterSpec set) {
  return {id, header, true, true, set, kNoParameter};
}

constexpr std::array kCommands{
    Query(CommandId::kIdentify, "*IDN"),
    Set(CommandId::kReset, "*RST"),
    Set(CommandId::kClearStatus, "*CLS"),
    Both(CommandId::kOperationComplete, "*OPC", kNoParameter),
    Set(CommandId::kWait, "*WAI"),
    Query(CommandId::kEventStatus, "*ESR"),
    Both(CommandId::kEventEnable, "*ESE", kEnableMask),
    Query(CommandId::kStatusByte, "*STB"),
    Query(CommandId::kSelfTest, "*TST"),
    Query(CommandId::kErrorNext, "SYSTem:ERRor[:NEXT]"),
    Query(CommandId::kErrorCount, "SYSTem:ERRor:COUNt"),
    Query(CommandId::kVersion, "SYSTem:VERSion"),
    Query(CommandId::kMeasure, "MEASure[:VOLTage][:DC]", kOneChannel),
    Both(CommandId::kRangeLower, "[SENSe:]VOLTage[:DC]:RANGe:LOWer", kRangeLower),
    Both(CommandId::kAverageCount, "[SENSe:]AVERage:COUNt", kAveraging),
    Both(CommandId::kScanList, "ROUTe:SCAN", kScanList),
    Both(CommandId::kChannelDelay, "ROUTe:CHANnel:DELay", kDelay),
    Both(CommandId::kTriggerTimer, "TRIGger:TIMer", kPeriod),
    Both(CommandId::kTriggerCount, "TRIGger:COUNt", kScanCount),
    Set(CommandId::kInitiate, "INITiate[:IMMediate]"),
    Set(CommandId::kAbort, "ABORt"),
    Query(CommandId::kDataPoints, "DATA:POINts"),
    Query(CommandId::kDataRemove, "DATA:REMove", kReadingCount),
    Query(CommandId::kFetch, "FETCh"),
    Query(CommandId::kOperationCondition, "STATus:OPERation:CONDition"),
    Both(CommandId::kFormat, "FORMat[:DATA]", kFormat),
    Query(CommandId::kCalibrate, "CALibration[:ALL]"),
    Query(CommandId::kCalibrationTime, "CALibration:TIME"),
    Query(CommandId::kBoardAddress, "SYSTem:BOARd:ADDRess"),
};

}  // namespace

std::span<const CommandSpec> CommandTable() { return kCommands; }

const CommandSpec& SpecOf(CommandId id) {
  for (const CommandSpec& entry : kCommands)
    if (entry.id == id) return entry;
  return kCommands[0];  // every id has its entry: the table test holds it
}
