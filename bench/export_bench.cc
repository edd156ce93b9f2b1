// Speed of the scan export: 10^6 scans of 8 data points, in both input
// ranges, written once through the export's own writer (WriteScanFile: the
// block-buffered formatter, the temporary file and the rename) and once by
// fprintf with the formats "%-5ld ", " %8.3lf" and "\n". The two files must
// be byte-identical; both times are printed. A benchmark, not a test.
//
//   cmake --build build -j 4 --target export_bench && build/export_bench [folder]
//
// The files go to folder (default $TMPDIR or /tmp) and are removed after.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "measure/scan_text.h"
#include "scan/scan_file.h"

namespace {

constexpr uint32_t kScans = 1000000;
constexpr uint32_t kPoints = 8;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The reference: the C library's own formats, through stdio's buffer.
bool WriteWithFprintf(const std::string& path, const std::vector<uint32_t>& codes, uint32_t polarity) {
  FILE* file = std::fopen(path.c_str(), "wt");
  if (file == nullptr) return false;
  for (uint32_t s = 0; s < kScans; ++s) {
    std::fprintf(file, "%-5ld ", static_cast<long>(s) + 1);
    for (uint32_t p = 0; p < kPoints; ++p) {
      std::fprintf(file, " %8.3lf", ScanMillivolts(codes[static_cast<size_t>(s) * kPoints + p], polarity));
    }
    std::fprintf(file, "\n");
  }
  const bool flushed = std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
  return std::fclose(file) == 0 && flushed;
}

// Compares two files in blocks; the first differing offset, or -1 when equal.
long long FirstDifference(const std::string& a, const std::string& b, long long& size) {
  FILE* fa = std::fopen(a.c_str(), "rb");
  FILE* fb = std::fopen(b.c_str(), "rb");
  long long offset = 0;
  long long result = -1;
  if (fa == nullptr || fb == nullptr) {
    result = 0;
  } else {
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (;;) {
      const size_t na = std::fread(ba.data(), 1, ba.size(), fa);
      const size_t nb = std::fread(bb.data(), 1, bb.size(), fb);
      const size_t n = na < nb ? na : nb;
      for (size_t i = 0; i < n; ++i) {
        if (ba[i] != bb[i]) {
          result = offset + static_cast<long long>(i);
          break;
        }
      }
      if (result >= 0) break;
      if (na != nb) {
        result = offset + static_cast<long long>(n);
        break;
      }
      offset += static_cast<long long>(n);
      if (na == 0) break;
    }
  }
  size = offset;
  if (fa != nullptr) std::fclose(fa);
  if (fb != nullptr) std::fclose(fb);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = argc > 1 ? argv[1] : (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
  // Codes over the whole 20-bit range, so every digit count and sign appears.
  std::vector<uint32_t> codes(static_cast<size_t>(kScans) * kPoints);
  std::mt19937 random(786);
  for (uint32_t& code : codes) code = random() & 0xFFFFF;

  std::printf("export of %u scans x %u points\n", kScans, kPoints);
  bool allSame = true;
  for (uint32_t polarity : {128u, 0u}) {
    const std::string ours = folder + "/export_bench_" + std::to_string(::getpid()) + "_writer.txt";
    const std::string reference = folder + "/export_bench_" + std::to_string(::getpid()) + "_fprintf.txt";

    auto start = std::chrono::steady_clock::now();
    const ScanFileStatus status = WriteScanFile(ours.c_str(), {codes.data(), kPoints, kScans, polarity});
    const double writerSeconds = Seconds(start);

    start = std::chrono::steady_clock::now();
    const bool printed = WriteWithFprintf(reference, codes, polarity);
    const double printfSeconds = Seconds(start);

    long long bytes = 0;
    const long long difference =
        status == ScanFileStatus::kSaved && printed ? FirstDifference(ours, reference, bytes) : 0;
    const bool same = status == ScanFileStatus::kSaved && printed && difference < 0;
    allSame = allSame && same;
    std::printf("%s: %lld bytes, writer %.3f s, fprintf %.3f s, %.1fx, %s\n",
                polarity != 0 ? "bipolar " : "unipolar", bytes, writerSeconds, printfSeconds,
                printfSeconds / writerSeconds,
                same ? "byte-identical" : ("DIFFERENT at byte " + std::to_string(difference)).c_str());
    std::remove(ours.c_str());
    std::remove(reference.c_str());
  }
  return allSame ? 0 : 1;
}
