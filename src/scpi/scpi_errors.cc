/*
 * Gives an error number its two meanings: the standard text, found by a linear search through one
 * constant table, and the event status bit of its class, worked out from the number's range alone.
 * The two are independent, so a number without a row, such as a device-defined 101, has no text
 * and still gets a bit. No state changes here, so calls may come in any order.
 */
#include "scpi/scpi_errors.h"

#include <array>

namespace {

struct ErrorName {
  ScpiError code;
  const char* text;
};

// The array takes its size from its rows, so adding one needs no count changed. Nothing ties the
// rows to the enum: a ScpiError added without a row still compiles, and its lookup then gives
// nullptr.
constexpr std::array kErrorNames{
    ErrorName{ScpiError::kNoError, "No error"},
    ErrorName{ScpiError::kCommandError, "Command error"},
    ErrorName{ScpiError::kInvalidCharacter, "Invalid character"},
    ErrorName{ScpiError::kSyntaxError, "Syntax error"},
    ErrorName{ScpiError::kInvalidSeparator, "Invalid separator"},
    ErrorName{ScpiError::kDataTypeError, "Data type error"},
    ErrorName{ScpiError::kParameterNotAllowed, "Parameter not allowed"},
    ErrorName{ScpiError::kMissingParameter, "Missing parameter"},
    ErrorName{ScpiError::kHeaderSeparatorError, "Header separator error"},
    ErrorName{ScpiError::kProgramMnemonicTooLong, "Program mnemonic too long"},
    ErrorName{ScpiError::kUndefinedHeader, "Undefined header"},
    ErrorName{ScpiError::kInvalidCharacterInNumber, "Invalid character in number"},
    ErrorName{ScpiError::kInvalidSuffix, "Invalid suffix"},
    ErrorName{ScpiError::kSuffixNotAllowed, "Suffix not allowed"},
    ErrorName{ScpiError::kInvalidCharacterData, "Invalid character data"},
    ErrorName{ScpiError::kCharacterDataTooLong, "Character data too long"},
    ErrorName{ScpiError::kInvalidStringData, "Invalid string data"},
    ErrorName{ScpiError::kInvalidBlockData, "Invalid block data"},
    ErrorName{ScpiError::kBlockDataNotAllowed, "Block data not allowed"},
    ErrorName{ScpiError::kInvalidExpression, "Invalid expression"},
    ErrorName{ScpiError::kExecutionError, "Execution error"},
    ErrorName{ScpiError::kInitIgnored, "Init ignored"},
    ErrorName{ScpiError::kSettingsConflict, "Settings conflict"},
    ErrorName{ScpiError::kDataOutOfRange, "Data out of range"},
    ErrorName{ScpiError::kTooMuchData, "Too much data"},
    ErrorName{ScpiError::kIllegalParameterValue, "Illegal parameter value"},
    ErrorName{ScpiError::kDataCorruptOrStale, "Data corrupt or stale"},
    ErrorName{ScpiError::kHardwareError, "Hardware error"},
    ErrorName{ScpiError::kDeviceSpecificError, "Device-specific error"},
    ErrorName{ScpiError::kSelfTestFailed, "Self-test failed"},
    ErrorName{ScpiError::kCalibrationFailed, "Calibration failed"},
    ErrorName{ScpiError::kQueueOverflow, "Queue overflow"},
    ErrorName{ScpiError::kInputBufferOverrun, "Input buffer overrun"},
    ErrorName{ScpiError::kQueryError, "Query error"},
    ErrorName{ScpiError::kQueryInterrupted, "Query INTERRUPTED"},
    ErrorName{ScpiError::kQueryUnterminated, "Query UNTERMINATED"},
};

}  // namespace

// The texts are string literals, so the pointer returned stays good for the whole program and must
// not be freed. 0 has a row of its own ("No error"), so nullptr means an unlisted number, not the
// absence of an error.
const char* ScpiErrorText(int code) {
  for (const ErrorName& name : kErrorNames)
    if (static_cast<int>(name.code) == code) return name.text;
  return nullptr;
}

// The ranges do not overlap: -222 fails the -1xx test, fits -200 to -299 and gives the execution
// bit. 0, -1 to -99 and everything below -499 fall through to 0.
uint8_t EventBitOf(int code) {
  if (code > 0) return kEsrDeviceError;
  if (code <= -100 && code >= -199) return kEsrCommandError;
  if (code <= -200 && code >= -299) return kEsrExecutionError;
  if (code <= -300 && code >= -399) return kEsrDeviceError;
  if (code <= -400 && code >= -499) return kEsrQueryError;
  return 0;
}
