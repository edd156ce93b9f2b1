// A scripted stand-in for the port I/O driver: it records every read and
// write in order and answers reads from per-port queues, then from a reader
// function (255, an empty bus, by default).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct PortAccess {
  enum Kind : char { kRead = 'R', kWrite = 'W' } kind;
  uint32_t port;
  uint32_t value;
  bool operator==(const PortAccess&) const = default;
};

class PortDouble {
 public:
  // Installs itself as the bound driver; the previous one comes back on destruction.
  PortDouble();
  ~PortDouble();
  PortDouble(const PortDouble&) = delete;
  PortDouble& operator=(const PortDouble&) = delete;

  // Answers for reads of port, used up in order before the reader is asked.
  void QueueReads(uint32_t port, std::vector<uint8_t> values);
  // Answers every read the queues do not.
  void SetReader(std::function<uint8_t(uint32_t port)> reader);
  // Every read call fails (the driver returns 0).
  void FailReads(bool fail) { failReads_ = fail; }
  // Called after every write, so a test can model a board's reaction.
  void SetWriteObserver(std::function<void(uint32_t port, uint32_t value)> observer);
  // Keep the log off for long spins (reads still answered).
  void SetLogging(bool on) { logging_ = on; }

  const std::vector<PortAccess>& Log() const { return log_; }
  std::vector<PortAccess> Writes() const;
  // Log with runs of identical accesses folded, as "W561=1 R563=128x40 ...".
  std::string Describe() const;
  void ClearLog() { log_.clear(); }

  // Entry points (C ABI) while installed.
  unsigned int Read(unsigned int port, unsigned char* value);
  unsigned int Write(unsigned int port, unsigned int value);

 private:
  std::map<uint32_t, std::deque<uint8_t>> queued_;
  std::function<uint8_t(uint32_t)> reader_;
  std::function<void(uint32_t, uint32_t)> writeObserver_;
  std::vector<PortAccess> log_;
  bool failReads_ = false;
  bool logging_ = true;
};
