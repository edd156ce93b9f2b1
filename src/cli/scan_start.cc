// The format runs on the writer's thread, so the watch costs the run's
// thread nothing; a crossing run asks the run to stop (ScanQueue::AskToStop)
// once it has the scans it wants.
#include "cli/scan_start.h"

#include "board/model786.h"

StartedFormat::StartedFormat(StreamFormat& inner, ScanQueue& queue, const StartedScans& settings)
    : inner_(inner), queue_(queue), settings_(settings) {
  if (settings_.when) {
    watch_.emplace(*settings_.when);
    ring_.assign(settings_.pre * settings_.points, 0);
  } else {
    crossed_ = true;
  }
}

void StartedFormat::Begin(std::string& out) {
  if (settings_.writeBegin) inner_.Begin(out);
  out += settings_.burstLine;
  burstLineDue_ = false;
}

void StartedFormat::Scan(uint64_t number, const uint32_t* codes, std::string& out) {
  // A later burst's output has begun already, and the writer asks for no
  // head: its line comes before its first scan.
  if (burstLineDue_) {
    out += settings_.burstLine;
    burstLineDue_ = false;
  }
  if (!watch_) {
    ++written_;
    inner_.Scan(number, codes, out);
    return;
  }
  if (TookAll()) return;
  if (!crossed_) {
    if (!watch_->Crossed(ScanMillivolts(codes[settings_.point], settings_.polarity))) {
      if (settings_.pre == 0) return;
      std::copy(codes, codes + settings_.points, ring_.begin() + static_cast<ptrdiff_t>(ringNext_ * settings_.points));
      ringNext_ = (ringNext_ + 1) % settings_.pre;
      if (ringHeld_ < settings_.pre) ++ringHeld_;
      return;
    }
    // The crossing scan is scan 1; those kept before it are numbered up to 0.
    crossed_ = true;
    if (settings_.numberShift != nullptr) *settings_.numberShift = static_cast<int64_t>(ringHeld_);
    for (uint64_t i = 0; i < ringHeld_; ++i) {
      const uint64_t slot = (ringNext_ + settings_.pre - ringHeld_ + i) % settings_.pre;
      inner_.Scan(i + 1, ring_.data() + slot * settings_.points, out);
      ++written_;
    }
  }
  ++after_;
  ++written_;
  inner_.Scan(ringHeld_ + after_, codes, out);
  if (TookAll()) queue_.AskToStop();
}

void StartedFormat::End(uint64_t, const std::string& how, std::string& out) {
  if (last_) inner_.End(total_, how, out);
}
