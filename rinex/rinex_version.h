// The RINEX observation format versions the program writes, 2.10 (the
// default) and 3.04, and how each is spelled on the command line. Their
// header and epoch records differ only in small tables of layouts, kept
// beside the writers.
#ifndef KELVRA_RINEX_RINEX_VERSION_H_
#define KELVRA_RINEX_RINEX_VERSION_H_

#include <array>
#include <cstdint>
#include <string_view>

namespace kelvra {

enum class RinexVersion : std::uint8_t { k210, k304 };

struct RinexVersionName {
  RinexVersion version;
  std::string_view text;
};

inline constexpr std::array<RinexVersionName, 2> kRinexVersionNames = {{
    {RinexVersion::k210, "2.10"},
    {RinexVersion::k304, "3.04"},
}};

}  // namespace kelvra

#endif  // KELVRA_RINEX_RINEX_VERSION_H_
