// The versions of RINEX observation file kelvra writes, and how each is
// spelled on the command line and in the RINEX VERSION / TYPE line.
#ifndef KELVRA_RINEX_RINEX_VERSION_H_
#define KELVRA_RINEX_RINEX_VERSION_H_

#include <array>
#include <string_view>

namespace kelvra {

enum class RinexVersion { k210, k304 };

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
