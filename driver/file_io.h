// The run's files and console on the host: the capture read through stdio
// in large reads, the RINEX file replaced only when its first line is
// written (so a run that ends at the prompt leaves an earlier file as it
// was), and the console on standard input, output and error.
#ifndef KELVRA_DRIVER_FILE_IO_H_
#define KELVRA_DRIVER_FILE_IO_H_

#include <cstdio>
#include <string>

#include "driver/byte_source.h"
#include "driver/console.h"
#include "rinex/output.h"

namespace kelvra {

class FileReader : public ByteReader {
 public:
  FileReader() = default;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader() override;

  // Opens `path` for reading; false with error() set if it cannot be used.
  bool Open(const std::string& path);
  std::size_t Read(std::span<std::uint8_t> buffer) override;
  // Why opening or reading failed; empty while all is well.
  const std::string& error() const { return error_; }

 private:
  std::FILE* file_ = nullptr;
  std::string error_;
};

class FileSink : public OutputSink {
 public:
  FileSink() = default;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  ~FileSink() override;

  // Checks that `path` can be written, creating it if absent but leaving an
  // existing file's contents alone.
  bool Check(const std::string& path);
  // The first write replaces the file's contents.
  bool Write(std::string_view bytes) override;
  // Closes the file; false if buffered bytes could not be written.
  bool Close();
  const std::string& error() const { return error_; }

 private:
  bool Fail();

  std::string path_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::string error_;
};

class StdConsole : public Console {
 public:
  void Out(std::string_view text) override;
  void Err(std::string_view text) override;
  bool ReadLine(std::string& line) override;
  // Flushes standard output; false if anything written there was lost.
  bool FlushOut();
};

}  // namespace kelvra

#endif  // KELVRA_DRIVER_FILE_IO_H_
