// The RINEX observation format versions the program writes: 2.10, the
// default, and 3.04. Their header and epoch records differ only in small
// tables of layouts, kept beside the writers.
#ifndef KELVRA_RINEX_RINEX_VERSION_H_
#define KELVRA_RINEX_RINEX_VERSION_H_

#include <cstdint>

namespace kelvra {

enum class RinexVersion : std::uint8_t { k210, k304 };

}  // namespace kelvra

#endif  // KELVRA_RINEX_RINEX_VERSION_H_
