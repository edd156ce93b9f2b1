// The instrument's half of the command table: the handler of each command,
// in the order of CommandId, beside the rows of scpi/scpi_commands.cc
// (header, parameters, what a run refuses), which the parser reads.
#include "instrument/instrument.h"

#include <array>

// The lookup costs one array access: the table is built at compile time and the id's number is the
// row's index, with no search and no fallback. A new command therefore needs its row at the same
// position as its enumerator in CommandId, not just anywhere in the list.
Instrument::Handler Instrument::HandlerOf(CommandId id) {
  // The id takes no part in the lookup; it is kept so that the check below can compare each row
  // with its position.
  struct Row {
    CommandId id;
    Handler handler;
  };
  static constexpr std::array kRows{
      Row{CommandId::kIdentify, &Instrument::Identify},
      Row{CommandId::kReset, &Instrument::Reset},
      Row{CommandId::kClearStatus, &Instrument::ClearStatus},
      Row{CommandId::kOperationComplete, &Instrument::OperationComplete},
      Row{CommandId::kWait, &Instrument::Wait},
      Row{CommandId::kEventStatus, &Instrument::EventStatus},
      Row{CommandId::kEventEnable, &Instrument::EventEnable},
      Row{CommandId::kServiceEnable, &Instrument::ServiceEnable},
      Row{CommandId::kStatusByte, &Instrument::StatusByte},
      Row{CommandId::kSelfTest, &Instrument::SelfTest},
      Row{CommandId::kErrorNext, &Instrument::ErrorNext},
      Row{CommandId::kErrorCount, &Instrument::ErrorCount},
      Row{CommandId::kVersion, &Instrument::Version},
      Row{CommandId::kMeasure, &Instrument::Measure},
      Row{CommandId::kConfigure, &Instrument::Configure},
      Row{CommandId::kRead, &Instrument::Read},
      Row{CommandId::kRangeLower, &Instrument::RangeLower},
      Row{CommandId::kAverageCount, &Instrument::AverageCount},
      Row{CommandId::kScanList, &Instrument::ScanList},
      Row{CommandId::kChannelDelay, &Instrument::ChannelDelay},
      Row{CommandId::kTriggerTimer, &Instrument::TriggerTimer},
      Row{CommandId::kTriggerCount, &Instrument::TriggerCount},
      Row{CommandId::kInitiate, &Instrument::InitiateCommand},
      Row{CommandId::kAbort, &Instrument::Abort},
      Row{CommandId::kDataPoints, &Instrument::DataPoints},
      Row{CommandId::kDataRemove, &Instrument::DataRemove},
      Row{CommandId::kFetch, &Instrument::Fetch},
      Row{CommandId::kOperationCondition, &Instrument::OperationCondition},
      Row{CommandId::kOperationEvent, &Instrument::OperationEvent},
      Row{CommandId::kOperationEnable, &Instrument::OperationEnable},
      Row{CommandId::kQuestionableCondition, &Instrument::QuestionableCondition},
      Row{CommandId::kQuestionableEvent, &Instrument::QuestionableEvent},
      Row{CommandId::kQuestionableEnable, &Instrument::QuestionableEnable},
      Row{CommandId::kStatusPreset, &Instrument::StatusPreset},
      Row{CommandId::kFormat, &Instrument::Format},
      Row{CommandId::kCalibrate, &Instrument::Calibrate},
      Row{CommandId::kCalibrationTime, &Instrument::CalibrationTime},
      Row{CommandId::kBoardAddress, &Instrument::BoardAddress},
  };
  // A command without its handler, or out of its place, does not build.
  static_assert(kRows.size() == kCommandCount, "one handler per CommandId");
  // The lambda is called on the spot inside the static_assert, so the loop runs while compiling
  // and leaves nothing to do at run time.
  static_assert(
      [] {
        // With the rows of kConfigure and kRead exchanged, i = 14 would meet the id 15 and the
        // build would stop. Without this, CONFigure would quietly run the handler of READ?, since
        // both have the same signature.
        for (size_t i = 0; i < kRows.size(); ++i)
          if (static_cast<size_t>(kRows[i].id) != i || kRows[i].handler == nullptr) return false;
        return true;
      }(),
      "the handlers in the order of CommandId");
  // The index is not checked here: id must be one of the enumerators, below kCommandCount.
  return kRows[static_cast<size_t>(id)].handler;
}
