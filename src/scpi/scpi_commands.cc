/*
 * Builds the table of SCPI commands at compile time: for each its header, whether it can be set or
 * queried, what parameter either form takes and how a run going on restricts it. Small builders
 * fill most rows from shared parameter specs, so commands of one kind follow one rule. The rows
 * stand in the order of CommandId, because a lookup by id is a plain index, and a compile-time
 * check holds the two together. Nothing here changes at run time.
 */
#include "scpi/scpi_commands.h"

#include <array>

namespace {

constexpr double kMaxCount = 4294967295.0;
// The longest time a setting holds: 2^32 - 1 whole milliseconds.
constexpr double kMaxSeconds = 4294967.295;
constexpr uint8_t kBounds = kWordMinimum | kWordMaximum | kWordDefault;

// Also fills the slot of a form that does not exist: the two flags of the row, not this spec, tell
// whether a command can be set or queried.
constexpr ParameterSpec kNoParameter{};
constexpr ParameterSpec kMask{ParameterType::kInteger, 0, 255};
constexpr ParameterSpec kRegisterMask{ParameterType::kInteger, 0, 65535};
constexpr ParameterSpec kOneChannel{.type = ParameterType::kOneChannel, .optional = true};
constexpr ParameterSpec kRangeLower{
    .type = ParameterType::kChoice, .minimum = -5, .maximum = 0, .words = kBounds, .unit = Unit::kVolts};
constexpr ParameterSpec kAveraging{ParameterType::kInteger, 1, 256, kBounds};
constexpr ParameterSpec kScanList{ParameterType::kChannelList};
constexpr ParameterSpec kConfigureList{.type = ParameterType::kChannelList, .optional = true};
constexpr ParameterSpec kDelay{.type = ParameterType::kSeconds,
                               .minimum = 0,
                               .maximum = kMaxSeconds,
                               .words = kBounds,
                               .unit = Unit::kSeconds};
// Unlike a delay, a period of 0 is no valid value, so the lower bound is excluded;
// minimumFromSetUp marks that the least period depends on the set-up and not on this 0 alone.
constexpr ParameterSpec kPeriod{.type = ParameterType::kSeconds,
                                .minimum = 0,
                                .maximum = kMaxSeconds,
                                .words = kBounds,
                                .minimumExcluded = true,
                                .minimumFromSetUp = true,
                                .unit = Unit::kSeconds};
constexpr ParameterSpec kScanCount{ParameterType::kInteger, 1, kMaxCount, kBounds | kWordInfinity};
// Goes with a query but not through BoundsOf, so a plain number is taken, and MAX is the one word
// allowed.
constexpr ParameterSpec kReadingCount{ParameterType::kInteger, 1, kMaxCount, kWordMaximum};
constexpr ParameterSpec kFormat{ParameterType::kFormat};

// A setting's query: MIN, MAX or DEF, or nothing for the setting itself.
constexpr ParameterSpec BoundsOf(ParameterSpec set) {
  // Infinity drops out here: TRIGger:COUNt can be set to it, but its query cannot ask for it. set
  // is a copy, so the setting's own spec stays as it was.
  set.words &= kBounds;
  set.optional = true;
  set.wordsOnly = true;
  return set;
}

constexpr CommandSpec Query(CommandId id, const char* header, ParameterSpec query = kNoParameter,
                            DuringRun duringRun = DuringRun::kAllowed) {
  return {id, header, false, true, kNoParameter, query, duringRun};
}
constexpr CommandSpec Set(CommandId id, const char* header, ParameterSpec set = kNoParameter) {
  return {id, header, true, false, set, kNoParameter};
}
// The query takes nothing: *ESE 32 sets the mask and a bare *ESE? reads it.
constexpr CommandSpec Both(CommandId id, const char* header, ParameterSpec set) {
  return {id, header, true, true, set, kNoParameter};
}
// A setting of the run's set-up: its query answers MIN, MAX and DEF too,
// and a run going on refuses a change.
constexpr CommandSpec Setting(CommandId id, const char* header, ParameterSpec set) {
  return {id, header, true, true, set, BoundsOf(set), DuringRun::kSetRefused};
}

// Capitals give the short form and brackets the parts that may be left out, so MEAS? and
// MEASURE:VOLTAGE:DC? both mean kMeasure. CONFigure and ROUTe:SCAN are spelled out because they
// refuse a change during a run but have no MIN, MAX or DEF to query.
constexpr std::array kCommands{
    Query(CommandId::kIdentify, "*IDN"),
    Set(CommandId::kReset, "*RST"),
    Set(CommandId::kClearStatus, "*CLS"),
    Both(CommandId::kOperationComplete, "*OPC", kNoParameter),
    Set(CommandId::kWait, "*WAI"),
    Query(CommandId::kEventStatus, "*ESR"),
    Both(CommandId::kEventEnable, "*ESE", kMask),
    Both(CommandId::kServiceEnable, "*SRE", kMask),
    Query(CommandId::kStatusByte, "*STB"),
    Query(CommandId::kSelfTest, "*TST", kNoParameter, DuringRun::kRefused),
    Query(CommandId::kErrorNext, "SYSTem:ERRor[:NEXT]"),
    Query(CommandId::kErrorCount, "SYSTem:ERRor:COUNt"),
    Query(CommandId::kVersion, "SYSTem:VERSion"),
    Query(CommandId::kMeasure, "MEASure[:VOLTage][:DC]", kOneChannel, DuringRun::kRefused),
    CommandSpec{CommandId::kConfigure, "CONFigure[:VOLTage][:DC]", true, true, kConfigureList, kNoParameter,
                DuringRun::kSetRefused},
    Query(CommandId::kRead, "READ[:VOLTage][:DC]"),
    Setting(CommandId::kRangeLower, "[SENSe:]VOLTage[:DC]:RANGe:LOWer", kRangeLower),
    Setting(CommandId::kAverageCount, "[SENSe:]AVERage:COUNt", kAveraging),
    CommandSpec{CommandId::kScanList, "ROUTe:SCAN", true, true, kScanList, kNoParameter, DuringRun::kSetRefused},
    Setting(CommandId::kChannelDelay, "ROUTe:CHANnel:DELay", kDelay),
    Setting(CommandId::kTriggerTimer, "TRIGger:TIMer", kPeriod),
    Setting(CommandId::kTriggerCount, "TRIGger:COUNt", kScanCount),
    Set(CommandId::kInitiate, "INITiate[:IMMediate]"),
    Set(CommandId::kAbort, "ABORt"),
    Query(CommandId::kDataPoints, "DATA:POINts"),
    Query(CommandId::kDataRemove, "DATA:REMove", kReadingCount),
    Query(CommandId::kFetch, "FETCh"),
    Query(CommandId::kOperationCondition, "STATus:OPERation:CONDition"),
    Query(CommandId::kOperationEvent, "STATus:OPERation[:EVENt]"),
    Both(CommandId::kOperationEnable, "STATus:OPERation:ENABle", kRegisterMask),
    Query(CommandId::kQuestionableCondition, "STATus:QUEStionable:CONDition"),
    Query(CommandId::kQuestionableEvent, "STATus:QUEStionable[:EVENt]"),
    Both(CommandId::kQuestionableEnable, "STATus:QUEStionable:ENABle", kRegisterMask),
    Set(CommandId::kStatusPreset, "STATus:PRESet"),
    Both(CommandId::kFormat, "FORMat[:DATA]", kFormat),
    Query(CommandId::kCalibrate, "CALibration[:ALL]", kNoParameter, DuringRun::kRefused),
    Query(CommandId::kCalibrationTime, "CALibration:TIME"),
    Query(CommandId::kBoardAddress, "SYSTem:BOARd:ADDRess"),
};

// Every id has its row, and in its place: SpecOf indexes by id.
constexpr bool EveryIdInItsRow() {
  // Without the count a missing last row would go unseen, as the rows before it would all still be
  // in place.
  if (kCommands.size() != kCommandCount) return false;
  for (size_t i = 0; i < kCommands.size(); ++i)
    if (static_cast<size_t>(kCommands[i].id) != i) return false;
  return true;
}
static_assert(EveryIdInItsRow(), "kCommands holds one row per CommandId, in the enum's order");

}  // namespace

std::span<const CommandSpec> CommandTable() { return kCommands; }

// There is no range check, so id must be an enumerator that has a row.
const CommandSpec& SpecOf(CommandId id) { return kCommands[static_cast<size_t>(id)]; }
