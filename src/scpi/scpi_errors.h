// The standard SCPI error and event numbers the instrument reports, their
// texts, and the Standard Event Status bit each class of them sets.
#pragma once

#include <cstdint>

// The numbers the parser, the status model and the server report. A server
// may report device-defined numbers of its own (positive ones): they pass
// through the status model as plain ints.
enum class ScpiError : int16_t {
  kNoError = 0,
  // Command errors: the parser refused the unit.
  kCommandError = -100,
  kInvalidCharacter = -101,
  kSyntaxError = -102,
  kInvalidSeparator = -103,
  kDataTypeError = -104,
  kParameterNotAllowed = -108,
  kMissingParameter = -109,
  kHeaderSeparatorError = -111,
  kProgramMnemonicTooLong = -112,
  kUndefinedHeader = -113,
  kInvalidCharacterInNumber = -121,
  kInvalidSuffix = -131,
  kSuffixNotAllowed = -138,
  kInvalidCharacterData = -141,
  kCharacterDataTooLong = -144,
  kInvalidStringData = -151,
  kInvalidBlockData = -161,
  kBlockDataNotAllowed = -168,
  kInvalidExpression = -171,
  // Execution errors: a well-formed unit that could not be carried out.
  kExecutionError = -200,
  kInitIgnored = -213,
  kSettingsConflict = -221,
  kDataOutOfRange = -222,
  kTooMuchData = -223,
  kIllegalParameterValue = -224,
  kDataCorruptOrStale = -230,
  kHardwareError = -240,
  // Device-specific errors.
  kDeviceSpecificError = -300,
  kSelfTestFailed = -330,
  kCalibrationFailed = -340,
  kQueueOverflow = -350,
  kInputBufferOverrun = -363,
  // Query errors.
  kQueryError = -400,
  kQueryInterrupted = -410,
  kQueryUnterminated = -420,
};

// The standard text of a number above, exactly as SCPI spells it; nullptr
// for a number this table does not hold (a device-defined one).
const char* ScpiErrorText(int code);

// Standard Event Status Register bits (*ESR?, *ESE).
inline constexpr uint8_t kEsrOperationComplete = 1u << 0;  // OPC
inline constexpr uint8_t kEsrRequestControl = 1u << 1;     // RQC, never set here
inline constexpr uint8_t kEsrQueryError = 1u << 2;         // QYE: -4xx
inline constexpr uint8_t kEsrDeviceError = 1u << 3;        // DDE: -3xx and device-defined
inline constexpr uint8_t kEsrExecutionError = 1u << 4;     // EXE: -2xx
inline constexpr uint8_t kEsrCommandError = 1u << 5;       // CME: -1xx
inline constexpr uint8_t kEsrUserRequest = 1u << 6;        // URQ, never set here
inline constexpr uint8_t kEsrPowerOn = 1u << 7;            // PON

// The event bit an error of this number sets: CME for -1xx, EXE for -2xx,
// DDE for -3xx and for positive device-defined numbers, QYE for -4xx; 0 for
// 0 and for the numbers outside those classes.
uint8_t EventBitOf(int code);
