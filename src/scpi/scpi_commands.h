// The instrument's command set: one row per command, with its header
// pattern, its set and query forms, what parameter each takes and whether
// a run going on refuses it. The instrument's handler of each row is in
// instrument/instrument_commands.cc, in a table of the same order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Headers match in their long or short form (the upper-case part), in any
// case; [nodes] may be left out. Several units go on one line with ";"; a
// unit without a leading ":" continues at the node of the previous header
// of the line ("TRIG:TIM 0.01;COUN 100" sets TRIGger:COUNt), common
// commands (*...) leave that node alone, and each line starts at the root.
// A query answers one element; the elements of one line's queries go out
// as one line, joined by ";" and ended by "\n". A query refused with an
// error gives no element at all, whatever the query.
//
// Numbers are written as C's strtod reads them ("1", "-5", "2.5e-3"), or as
// #H, #Q, #B integers. Times take the suffixes S, MS and US, the range V
// and MV, with or without a blank before them ("10 ms", "0.001S"); other
// commands take none. Where a command takes MIN, MAX, DEF or INF, the long
// forms (MINimum, MAXimum, DEFault, INFinity) work too, and its query takes
// MIN, MAX and DEF to answer that value instead of the setting. Integers
// round to the nearest. Settings are answered in the shortest text that
// reads back to the same double ("0.001"); readings in NR3 with the digits
// a reading resolves ("+1.2500094E+00"); infinity as +9.9E+37, and
// not-a-number (the converter gave no result) as 9.91E+37.
//
// The settings and the status model are the instrument's, not a client's:
// they outlive a client's connection, as a bench instrument's do. The
// readings are the client's whose run made them: a client's disconnect
// ends its run and drops them. A line is carried out once its "\n" has
// come; a line never ended is never carried out.
//
//   *IDN?         "adc786,Model 786,0,<version>": program, board model, 0, version
//   *RST          settings back to the server's start-up ones; ends a run and
//                 drops its readings; cancels a pending *OPC
//   *CLS          empties the error queue, clears the event registers
//                 (standard, OPERation, QUEStionable); cancels a pending *OPC
//   *OPC          sets OPC in the event status register once no run is going on
//   *OPC?         "1" once no run is going on (the server holds it, and
//                 what comes after it, until then; an ABORt that comes
//                 meanwhile, on a later line or later on the same line, is
//                 carried out at once)
//   *WAI          waits until no run is going on, as *OPC? does
//   *ESR?         the event status register 0..255, then clears it
//   *ESE <0..255> the event status enable mask; *ESE? answers it
//   *SRE <0..255> the service request enable mask (bit 6 ignored); *SRE?
//   *STB?         the status byte: 4 error queue not empty, 8 QUEStionable
//                 summary, 16 answer waiting, 32 an enabled event (ESR &
//                 ESE), 64 MSS (the byte & SRE), 128 OPERation summary
//   *TST?         searches for the board and calibrates it: "0" when both
//                 succeed, "1" when not, with -330 saying which failed
//   SYSTem:ERRor[:NEXT]?   the oldest error, removed: -113,"Undefined header"
//                          or 0,"No error"
//   SYSTem:ERRor:COUNt?    the errors waiting, 0..32
//   SYSTem:VERSion?        "1999.0", the SCPI version followed
//   MEASure[:VOLTage][:DC]? [(@<code>)]   one averaged reading of control
//                          code 0..31 (0 without a list) in volts, after the
//                          settling wait when the input changed, and after
//                          a calibration in the range when the range changed
//                          since the last one; 9.91E+37 and -240 when the
//                          converter gives no result
//   CONFigure[:VOLTage][:DC] [(@<list>)]   the scan list (as ROUTe:SCAN, (@0)
//                          without a list) and one scan a run; CONFigure?
//                          answers "VOLT:DC (@0,1,2,3)"
//   READ[:VOLTage][:DC]?   INITiate, then FETCh? once the run has ended
//   [SENSe:]VOLTage[:DC]:RANGe:LOWer -5|0|MIN|MAX|DEF   -5 bipolar (MIN),
//                          0 unipolar (MAX); the query answers -5 or 0
//   [SENSe:]AVERage:COUNt <1..256>|MIN|MAX|DEF   conversions per reading
//   ROUTe:SCAN (@<list>)   the scan's control codes: 0..31, ranges a:b up
//                          or down, 1 to 32 entries ("(@0:3,8)"); the query
//                          answers them one by one: "(@0,1,2,3,8)"
//   ROUTe:CHANnel:DELay <seconds>|MIN|MAX|DEF   between the points of a scan,
//                          0 to 4294967.295, in whole milliseconds. A run
//                          whose scan changes input with a delay below the
//                          settling time starts with the warning 1,"Delay
//                          below the settling time of 142 ms: ..."
//   TRIGger:TIMer <seconds>|MIN|MAX|DEF   the scan period, above 0 and up to
//                          4294967.295; MIN is the set-up's shortest (scan
//                          list, averaging, delay and clock class as they are
//                          then), and a shorter period is refused with -222
//                          naming it
//   TRIGger:COUNt <1..4294967295>|INF|MIN|MAX|DEF   scans in a run; INF
//                          (or 9.9E37) runs until ABORt; the query answers
//                          the count or +9.9E+37
//   INITiate[:IMMediate]   starts a run with the set-up above: -213 while a
//                          run goes on, -221 when the period is below what
//                          the set-up now allows. Its readings wait in a
//                          buffer of 10 s of scans (or the whole run); a
//                          client that lets it fill stops the run, with
//                          -300 "readings buffer full..." and every reading
//                          kept
//   ABORt                  ends the run going on
//   DATA:POINts?           the readings waiting to be taken
//   DATA:REMove? <1..4294967295>|MAX   takes up to that many readings,
//                          oldest first, in the FORMat
//   FETCh?                 the readings of the finished run still waiting,
//                          in the FORMat, left waiting; -230 and no answer
//                          while it goes on or without one
//   STATus:OPERation:CONDition?   16 while a run is going on, plus 256 when
//                          the last run was ended by the digital input
//   STATus:OPERation[:EVENt]?     the bits that came on since the last read
//                          (read clears it); :ENABle <0..65535> which of them
//                          make bit 128 of *STB?; :ENABle? answers it
//   STATus:QUEStionable:CONDition?   1 while the last reading or run had no
//                          result from the converter, 256 while the board
//                          has no good calibration in the range set;
//                          [:EVENt]? and :ENABle as OPERation's (bit 8 of
//                          *STB?)
//   STATus:PRESet          both enable masks to 0
//   FORMat[:DATA] ASCii|REAL[,64]   readings as text or as blocks of
//                          doubles; the query answers ASC or REAL,64
//   CALibration[:ALL]?     calibrates in the range set: "0" on success, "1"
//                          and -340 when not
//
// While a run goes on, MEASure?, CONFigure, *TST? and CALibration? leave
// the board to it (-221 and no answer); the settings above (not their
// queries, not FORMat) are refused with -221 too.
//
// Readings in ASCii are numbers joined by ","; in REAL,64 an IEEE 488.2
// definite-length block "#<n><length><bytes>" of little-endian doubles
// (PyVISA: query_binary_values(..., datatype="d", is_big_endian=False)).
// No readings answer an empty element, or the block "#10". PyVISA 1.11 reads
// neither as an empty list (its block reader takes length 0 for unknown):
// clients ask DATA:POINts? first and DATA:REMove? only what is there. No
// command takes a block: a block among the parameters is -168, and its
// length never reaches past the end of its line.

enum class CommandId : uint8_t {
  kIdentify,               // *IDN?
  kReset,                  // *RST
  kClearStatus,            // *CLS
  kOperationComplete,      // *OPC, *OPC?
  kWait,                   // *WAI
  kEventStatus,            // *ESR?
  kEventEnable,            // *ESE, *ESE?
  kServiceEnable,          // *SRE, *SRE?
  kStatusByte,             // *STB?
  kSelfTest,               // *TST?
  kErrorNext,              // SYSTem:ERRor[:NEXT]?
  kErrorCount,             // SYSTem:ERRor:COUNt?
  kVersion,                // SYSTem:VERSion?
  kMeasure,                // MEASure[:VOLTage][:DC]?
  kConfigure,              // CONFigure[:VOLTage][:DC]
  kRead,                   // READ[:VOLTage][:DC]?
  kRangeLower,             // [SENSe:]VOLTage[:DC]:RANGe:LOWer
  kAverageCount,           // [SENSe:]AVERage:COUNt
  kScanList,               // ROUTe:SCAN
  kChannelDelay,           // ROUTe:CHANnel:DELay
  kTriggerTimer,           // TRIGger:TIMer
  kTriggerCount,           // TRIGger:COUNt
  kInitiate,               // INITiate[:IMMediate]
  kAbort,                  // ABORt
  kDataPoints,             // DATA:POINts?
  kDataRemove,             // DATA:REMove?
  kFetch,                  // FETCh?
  kOperationCondition,     // STATus:OPERation:CONDition?
  kOperationEvent,         // STATus:OPERation[:EVENt]?
  kOperationEnable,        // STATus:OPERation:ENABle
  kQuestionableCondition,  // STATus:QUEStionable:CONDition?
  kQuestionableEvent,      // STATus:QUEStionable[:EVENt]?
  kQuestionableEnable,     // STATus:QUEStionable:ENABle
  kStatusPreset,           // STATus:PRESet
  kFormat,                 // FORMat[:DATA]
  kCalibrate,              // CALibration[:ALL]?
  kCalibrationTime,        // CALibration:TIME?
  kBoardAddress,           // SYSTem:BOARd:ADDRess?
  kCount,                  // not a command: how many there are
};
inline constexpr size_t kCommandCount = static_cast<size_t>(CommandId::kCount);

// STATus:OPERation bits.
inline constexpr uint16_t kOperationMeasuring = 1u << 4;
inline constexpr uint16_t kOperationEndedByInput = 1u << 8;
// STATus:QUEStionable bits.
inline constexpr uint16_t kQuestionableVoltage = 1u << 0;
inline constexpr uint16_t kQuestionableCalibration = 1u << 8;

// The one parameter a form takes (FORMat's optional ",64" aside).
enum class ParameterType : uint8_t {
  kNone,
  kInteger,      // rounded, minimum..maximum
  kSeconds,      // minimum..maximum; above minimum only when minimumExcluded
  kChoice,       // exactly minimum or maximum
  kChannelList,  // (@...), 1 to 32 codes
  kOneChannel,   // (@code)
  kFormat,       // ASCii | REAL[,64]
};

// The character words a numeric parameter takes besides numbers.
inline constexpr uint8_t kWordMinimum = 1u << 0;
inline constexpr uint8_t kWordMaximum = 1u << 1;
inline constexpr uint8_t kWordDefault = 1u << 2;
inline constexpr uint8_t kWordInfinity = 1u << 3;

// The unit a number may carry as a suffix.
enum class Unit : uint8_t { kNone, kSeconds, kVolts };

struct ParameterSpec {
  ParameterType type = ParameterType::kNone;
  double minimum = 0.0;
  double maximum = 0.0;
  uint8_t words = 0;
  bool minimumExcluded = false;
  // MIN stays for the server to work out instead of becoming minimum.
  bool minimumFromSetUp = false;
  Unit unit = Unit::kNone;
  // The parameter may be left out (Command::given then says so).
  bool optional = false;
  // Only the words, no numbers: a setting's query asked for MIN, MAX, DEF.
  bool wordsOnly = false;
};

// What a run going on does to a command.
enum class DuringRun : uint8_t {
  kAllowed,
  kSetRefused,  // the set form changes the run's set-up: -221
  kRefused,     // it needs the board the run has: -221
};

struct CommandSpec {
  CommandId id;
  const char* header;  // pattern without "?"; common commands with their "*"
  bool settable;
  bool queryable;
  ParameterSpec set;
  ParameterSpec query;
  DuringRun duringRun = DuringRun::kAllowed;
};

// The rows in the order of CommandId: row i is command i, which the table
// checks when it compiles.
std::span<const CommandSpec> CommandTable();
const CommandSpec& SpecOf(CommandId id);
