// A board that adc786 serve serves, driven through the SCPI commands any
// client sends: the same settings, readings and runs as this machine's
// board gives the commands, so that they print the same. The board's
// lock is the server's: it serves one client at a time.
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/model786.h"
#include "board/stop_request.h"
#include "cli/cli_report.h"
#include "cli/command_board.h"
#include "remote/remote_address.h"
#include "remote/remote_scan.h"
#include "remote/scpi_client.h"

namespace {

constexpr int kConnectTimeoutMs = 10000;
constexpr int kAnswerTimeoutMs = 15000;
// *TST? looks for the board and calibrates it: up to 10 s of search and
// 100 s of ready waits on the server.
constexpr int kSelfTestTimeoutMs = 150000;
constexpr const char* kIdentityStart = "adc786,Model 786,";
// How the server words a refused connection: "adc786: the board is in use ...".
constexpr const char* kServerNote = "adc786: ";
constexpr const char* kNotFoundText = "no Model 786 answers";
constexpr double kTimedOutVolts = -10.0;
constexpr double kNotANumberAnswer = 9.91e37;

bool StopWanted() { return StopRequested(); }

// The shortest text that reads back to the same double, so that the
// server takes the very period and delay this side worked out.
std::string Exact(double value) {
  char text[32];
  const auto [end, fault] = std::to_chars(text, text + sizeof text, value);
  return fault == std::errc() ? std::string(text, end) : std::string("0");
}

class RemoteBoard final : public CommandBoard, ReadingBoard {
 public:
  explicit RemoteBoard(const std::string& text) {
    std::string error;
    ParseRemoteAddress(text, address_, error);  // the option's check has passed it
    name_ = RemoteAddressText(address_);
    client_.SetStop(StopWanted);
  }

  std::string Remote() const override { return name_; }
  std::string Lost() const override { return lost_; }

  bool Start(const char* command) override {
    command_ = command;
    std::string error;
    if (!client_.Connect(address_, kConnectTimeoutMs, error)) {
      Say(command,
          "cannot connect to %s (%s); check that adc786 serve runs there and listens on an address "
          "this machine reaches (adc786 serve --listen)",
          name_.c_str(), error.c_str());
      return false;
    }
    std::string identity;
    RemoteStatus status = client_.Send("*IDN?", kAnswerTimeoutMs);
    if (status == RemoteStatus::kOk) status = client_.ReadLine(identity, kAnswerTimeoutMs, true);
    if (status == RemoteStatus::kStopped) {
      if (!reopening_) ReportStopped(command, "while connecting to %s", name_.c_str());
      return false;
    }
    if (status != RemoteStatus::kOk) {
      Say(command, "%s did not answer as adc786 serve does (%s); check the address and port", name_.c_str(),
          client_.Failure().c_str());
      return false;
    }
    if (identity.rfind(kServerNote, 0) == 0) {
      Say(command, "%s refused the connection: %s", name_.c_str(),
          VisibleText(identity.substr(std::char_traits<char>::length(kServerNote))).c_str());
      return false;
    }
    if (identity.rfind(kIdentityStart, 0) != 0) {
      Say(command, "%s is no adc786 serve: it answered \"%s\"", name_.c_str(), VisibleText(identity).c_str());
      return false;
    }
    // The error queue is the instrument's: what an earlier client left in it
    // would be taken for this command's.
    std::string answer;
    uint64_t errors = 0;
    if (!Asked("*CLS;:FORM ASC;:SYST:BOAR:ADDR?", answer, errors)) {
      Say(command, "%s; check the server and the network, and try again", lost_.c_str());
      return false;
    }
    if (answer.empty()) {
      Say(command, "%s does not tell its board's address (SYSTem:BOARd:ADDRess?); update adc786 there",
          name_.c_str());
      return false;
    }
    address_number_ = static_cast<uint32_t>(std::strtoul(answer.c_str(), nullptr, 10));
    return true;
  }

  BoardLockStatus Take(const char*, uint32_t, std::string&) override { return BoardLockStatus::kTaken; }

  BoardCheck Check(Configuration& cfg) override {
    cfg.adcAddress = address_number_;
    std::string answer;
    uint64_t errors = 0;
    range_ = std::string("VOLT:RANG:LOW ") + (cfg.polarity == kUnipolarRange ? "0" : "-5");
    const std::string line = range_ + ";*TST?";
    const RemoteStatus status = Ask(client_, line, answer, errors, kSelfTestTimeoutMs, true);
    if (status == RemoteStatus::kStopped) return BoardCheck::kStopped;
    if (status != RemoteStatus::kOk) return LoseBoard();
    if (answer != "0") {
      std::vector<std::string> entries;
      if (TakeErrors(client_, entries, kAnswerTimeoutMs) != RemoteStatus::kOk) return LoseBoard();
      for (const std::string& entry : entries)
        if (entry.find(kNotFoundText) != std::string::npos) return BoardCheck::kNotFound;
      return BoardCheck::kCalibrationFailed;
    }
    if (!Asked("CAL:TIME?", answer, errors)) return LoseBoard();
    cfg.calibrationTime = static_cast<uint32_t>(std::llround(std::strtod(answer.c_str(), nullptr) * 1000.0));
    return BoardCheck::kCalibrated;
  }

  ReadingBoard& Readings() override { return *this; }

  // The readings: the server selects, settles and calibrates where a
  // reading needs it, and the range was calibrated by Check.
  bool Calibrate(Configuration& cfg) override { return Check(cfg) == BoardCheck::kCalibrated; }
  void Select(const Configuration&, uint32_t) override {}
  // The server settles an input at its first reading: one reading taken and
  // left, so that the command's first reading is taken at once, as here.
  void Settle(const Configuration& cfg) override {
    std::string answer;
    uint64_t errors = 0;
    if (!Asked("AVER:COUN " + std::to_string(cfg.averaging), answer, errors)) return;
    Configuration settling = cfg;
    Read(settling);
  }

  double Read(Configuration& cfg) override {
    if (!lost_.empty()) return std::nan("");
    std::string answer;
    uint64_t errors = 0;
    const std::string measure = "MEAS? (@" + std::to_string(cfg.channelCode & kInputBits) + ")";
    // An --interval longer than the server's idle timeout closes the
    // connection between two readings: a new one takes the reading.
    if (!Asked(measure, answer, errors) &&
        !(Reopen(range_ + ";:AVER:COUN " + std::to_string(cfg.averaging)) && Asked(measure, answer, errors)))
      return std::nan("");
    if (errors > 0) {
      std::vector<std::string> entries;
      if (TakeErrors(client_, entries, kAnswerTimeoutMs) != RemoteStatus::kOk) return LoseReading();
    }
    const double volts = std::strtod(answer.c_str(), nullptr);
    if (answer.empty() || !(std::fabs(volts) < kNotANumberAnswer / 2)) return kTimedOutVolts;
    return ReadingOf(volts, cfg.polarity, cfg.averaging);
  }

  // The set-up; each run (a burst of --every is one) is started by Run.
  int StartRun(const char* command, Configuration& cfg, uint64_t) override {
    command_ = command;
    std::string list;
    for (uint32_t p = 1; p <= cfg.pointsPerScan; ++p)
      list += (p > 1 ? "," : "") + std::to_string(cfg.controlCodes[p] & kInputBits);
    // The period last: the server holds it to the shortest the rest allows.
    setUp_ = range_ + ";:AVER:COUN " + std::to_string(cfg.averaging) + ";:ROUT:SCAN (@" + list +
             ");:ROUT:CHAN:DEL " + Exact(cfg.interChannelDelay / 1000.0) + ";:TRIG:TIM " +
             Exact(1.0 / cfg.scanRate);
    if (!Accepted(command, setUp_)) return lost_.empty() ? kExitError : kExitConnectionLost;
    return StopRequested() ? kExitStoppedByRequest : kExitDone;
  }

  // The server's run settles its first input as it starts.
  void Resettle(Configuration&) override {}

  ScanRunEnd Run(Configuration& cfg, ScanQueue& queue, uint64_t scans) override {
    // Beyond what TRIGger:COUNt takes, the run goes on until this side has its scans.
    const bool endless = scans == 0 || scans > UINT32_MAX;
    const std::string start = "TRIG:COUN " + (endless ? std::string("INF") : std::to_string(scans)) + ";:INIT";
    if (StopRequested() || (runs_++ > 0 && !StillConnected()) || !Accepted(command_, start, false)) {
      const ScanRunEnd end{lost_.empty() ? ScanResult::kStoppedByRequest : kScanConnectionLost, 0};
      queue.MarkEnded(end);
      return end;
    }
    const ScanRunEnd end = PullRemoteScans(
        client_, queue, RemoteRun{scans, cfg.pointsPerScan, cfg.polarity, cfg.scanRate, StopWanted});
    if (end.result == kScanConnectionLost) LoseBoard();
    return end;
  }

 private:
  bool Asked(const std::string& query, std::string& answer, uint64_t& errors) {
    if (Ask(client_, query, answer, errors, kAnswerTimeoutMs) == RemoteStatus::kOk) return true;
    LoseBoard();
    return false;
  }

  // A wait between two runs (--every) longer than the server's idle
  // timeout has closed the connection: a new one takes up the set-up again.
  // False, with the connection lost, when none can be made.
  bool StillConnected() {
    std::string answer;
    uint64_t errors = 0;
    return Asked("*CLS", answer, errors) || Reopen(setUp_);
  }

  // A new connection after a lost one, with setUp sent again; false, with
  // the connection lost, when none can be made: its message says both.
  bool Reopen(const std::string& setUp) {
    const std::string lost = lost_;
    lost_.clear();
    reopening_ = true;
    reopenFailure_.clear();
    const bool reopened = Start(command_) && Accepted(command_, setUp, false);
    reopening_ = false;
    if (reopened) return true;
    lost_ = lost + (reopenFailure_.empty() ? "" : ", and connecting again failed: " + reopenFailure_);
    return false;
  }

  // A failure of Start: its error line, or while reopening the reason kept
  // for the lost connection's line.
  __attribute__((format(printf, 3, 4))) void Say(const char* command, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The reason alone, without its advice, goes into the lost line.
    if (reopening_)
      reopenFailure_ = std::string(text).substr(0, std::string(text).find("; "));
    else
      ReportError(command, "%s", text);
  }

  // False when the server refused a part of line (a negative error; its
  // warnings are no refusal), after the error line, or when the connection
  // was lost, after the error line when report says so.
  bool Accepted(const char* command, const std::string& line, bool report = true) {
    std::string answer;
    uint64_t errors = 0;
    if (!Asked(line, answer, errors)) {
      if (report) ReportError(command, "%s; check the server and the network, and try again", lost_.c_str());
      return false;
    }
    if (errors == 0) return true;
    std::vector<std::string> entries;
    if (TakeErrors(client_, entries, kAnswerTimeoutMs) != RemoteStatus::kOk) {
      LoseBoard();
      if (report) ReportError(command, "%s; check the server and the network, and try again", lost_.c_str());
      return false;
    }
    for (const std::string& entry : entries)
      if (ErrorNumber(entry) < 0) {
        ReportError(command, "%s refused the run: %s", name_.c_str(), VisibleText(entry).c_str());
        return false;
      }
    return true;
  }

  BoardCheck LoseBoard() {
    if (lost_.empty()) lost_ = "the connection to " + name_ + " was lost (" + client_.Failure() + ")";
    return BoardCheck::kStopped;
  }
  double LoseReading() {
    LoseBoard();
    return std::nan("");
  }

  RemoteAddress address_;
  std::string name_;
  ScpiClient client_;
  uint32_t address_number_ = 0;
  std::string lost_;
  const char* command_ = "scan";
  std::string range_;  // the range's setting, as Check sent it
  std::string setUp_;  // the run's settings, as StartRun sent them
  uint64_t runs_ = 0;  // runs started
  bool reopening_ = false;
  std::string reopenFailure_;
};

}  // namespace

std::unique_ptr<CommandBoard> MakeRemoteBoard(const std::string& remote) {
  return std::make_unique<RemoteBoard>(remote);
}
