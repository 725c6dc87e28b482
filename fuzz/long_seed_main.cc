// long_seed: writes a fuzz input of the longest size the fuzzer takes, whose
// observation file outgrows many of the harness's writes, so that a full
// disk can strike in the middle of a long scan. The input is the five chooser bytes of
// fuzz/pipeline_checks.h and a capture of one-satellite epochs 5 s apart.
//
//   long_seed DIR

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "tests/support/capture_writer.h"

namespace {

// Inputs of at most 64 KiB: chooser, DLE ETX, then whole frames.
constexpr std::size_t kMaxInput = 64 * 1024;

std::string DenseCapture(std::size_t room) {
  std::string capture = "\x10\x03";
  for (int i = 1;; ++i) {
    kelvra::testing::MeasurementFields m =
        kelvra::testing::KeptMeasurement(345600.0 + 5.0 * i + 0.0009765625, 1 + i % 32);
    m.whole_cycles = 100000 + i;
    m.pseudorange = 21000000.0 + i;
    const std::string frame = kelvra::testing::MeasurementFrame(m);
    if (capture.size() + frame.size() > room) return capture;
    capture += frame;
  }
}

bool Write(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: long_seed DIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  // Week 1157, 5 s, the disk full at 4 KiB, one harness write, a stream stopped at
  // half its length. The harness runs every input with a limit or a signal
  // once without them as well, so one seed covers all three.
  const std::string full_disk("\x04\x84\x00\xfd\xe0", 5);
  if (!Write(dir + "/long_session", full_disk + DenseCapture(kMaxInput - full_disk.size()))) {
    std::perror(("long_seed: cannot write in " + dir).c_str());
    return 1;
  }
  return 0;
}
