/*
 * Takes a line apart unit by unit: the cursor cuts the next unit, the parser reads it under the
 * header path left by the units before, and the instrument is asked Begin, MustWait and Execute,
 * in that order. Start must come before Continue. A waiting command is kept in the object, so the
 * next Continue takes it up before it cuts another unit.
 */
#include "instrument/instrument_line.h"

namespace {

// Cursor and parser come by value, so AbortAhead leaves the line's own place untouched. Every unit
// is parsed, since a later header can depend on an earlier one.
void CarryAborts(Instrument& instrument, UnitCursor cursor, CommandParser parser) {
  for (std::string_view unit; cursor.Next(unit);) {
    const ParsedUnit parsed = parser.Parse(unit);
    if (parsed.result == UnitResult::kCommand && parsed.command.id == CommandId::kAbort) {
      std::string none;
      instrument.Execute(parsed.command, none, false);
    }
  }
}

}  // namespace

void LineRun::Start(std::string_view message) {
  message_.assign(message);
  // The cursor looks into message_, so the copy must be made first.
  cursor_ = UnitCursor(message_);
  parser_.StartMessage();
  answered_ = false;
  waiting_ = false;
}

LineRun::Step LineRun::Continue(Instrument& instrument, std::string& output, const AnswerWaiting& answerWaiting,
                                const KeepGoing& keepGoing) {
  const auto waiting = [&] { return answered_ || (answerWaiting && answerWaiting()); };
  if (waiting_) {
    // Begin is not asked again: it has already accepted this command, and for READ? it started the
    // run.
    if (instrument.MustWait(waitingCommand_)) return Step::kWaiting;
    waiting_ = false;
    Carry(instrument, waitingCommand_, output, waiting());
  }
  for (std::string_view unit; cursor_.Next(unit);) {
    if (keepGoing && !keepGoing()) return Step::kStopped;
    const ParsedUnit parsed = parser_.Parse(unit);
    if (parsed.result == UnitResult::kError) {
      instrument.Status().PushError(parsed.error, parsed.detail);
      continue;
    }
    if (parsed.result != UnitResult::kCommand || !instrument.Begin(parsed.command)) continue;
    if (instrument.MustWait(parsed.command)) {
      waiting_ = true;
      waitingCommand_ = parsed.command;
      return Step::kWaiting;
    }
    Carry(instrument, parsed.command, output, waiting());
  }
  if (answered_) output += '\n';
  return Step::kDone;
}

void LineRun::Carry(Instrument& instrument, const Command& command, std::string& output, bool answerWaiting) {
  if (!command.query) {
    std::string none;
    instrument.Execute(command, none, answerWaiting);
    return;
  }
  // The ";" goes before an element only once there is one: a refused query
  // leaves no trace in the line.
  const size_t before = output.size();
  if (answered_) output += ';';
  if (instrument.Execute(command, output, answerWaiting))
    answered_ = true;
  else
    output.resize(before);
}

void LineRun::AbortAhead(Instrument& instrument) const { CarryAborts(instrument, cursor_, parser_); }

std::string RunLine(Instrument& instrument, std::string_view line) {
  LineRun run;
  run.Start(line);
  std::string answer;
  run.Continue(instrument, answer, nullptr, nullptr);
  // A line that stopped at a waiting unit has no "\n" to take off.
  if (!answer.empty() && answer.back() == '\n') answer.pop_back();
  return answer;
}

void RunAborts(Instrument& instrument, std::string_view line) {
  CommandParser parser;
  parser.StartMessage();
  CarryAborts(instrument, UnitCursor(line), parser);
}
