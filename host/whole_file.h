// A small file read whole, such as a broadcast ephemeris file: its bytes,
// or why it could not be read.
#ifndef KELVRA_HOST_WHOLE_FILE_H_
#define KELVRA_HOST_WHOLE_FILE_H_

#include <string>

namespace kelvra {

struct WholeFile {
  std::string bytes;
  std::string error;  // empty when read
};

// A directory, or a file of more than `most` bytes, is refused.
WholeFile ReadWholeFile(const std::string& name, std::size_t most);

}  // namespace kelvra

#endif  // KELVRA_HOST_WHOLE_FILE_H_
