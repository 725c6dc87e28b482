// nav_seeds: writes the navigation reader's fuzz seeds into DIR from the
// real files in DATA (07590920.05n, brdc1820.10n), or where they are not
// there from the two records of 07590920.05n below: each file's header with
// its first records, in RINEX 2 and as RINEX 3, a mixed RINEX 3 file with
// records of other systems, a file shifted across the end of a week, gzip
// members whole, joined, cut short and followed by garbage, and records
// broken as the reader must skip them. Inputs stay below the 64 KiB the
// fuzzer takes.
//
//   nav_seeds DATA DIR

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/nav_text.h"

namespace {

constexpr std::size_t kMaxInput = std::size_t{60} * 1024;

// The header and first two records of 07590920.05n.
constexpr std::string_view kStation =
    "     2.10           N: GPS NAV DATA                         RINEX VERSION / TYPE\n"
    "    1.1180D-08  1.4900D-08 -5.9600D-08 -5.9600D-08          ION ALPHA\n"
    "    8.8060D+04  1.6380D+04 -1.9660D+05 -1.3110D+05          ION BETA\n"
    "    13                                                      LEAP SECONDS\n"
    "                                                            END OF HEADER\n"
    " 1 05  4  2  2  0  0.0 3.966595977540D-04 1.705302565820D-12 0.000000000000D+00\n"
    "    1.400000000000D+02-5.218750000000D+01 4.026596389650D-09 2.871534990340D+00\n"
    "   -2.676621079440D-06 5.957618006510D-03 4.174187779430D-06 5.153636478420D+03\n"
    "    5.256000000000D+05 1.061707735060D-07-2.493184817740D+00-9.313225746150D-08\n"
    "    9.833919144490D-01 3.093750000000D+02-1.650496813270D+00-7.889971342930D-09\n"
    "   -8.571785642400D-12 1.000000000000D+00 1.316000000000D+03 0.000000000000D+00\n"
    "    1.000000000000D+00 0.000000000000D+00-3.259629011150D-09 3.960000000000D+02\n"
    "    5.195760000000D+05\n"
    " 3 05  4  2  0  0  0.0 9.673088788990D-05 3.069544618480D-12 0.000000000000D+00\n"
    "    8.300000000000D+01 1.968750000000D+01 5.376652456590D-09 2.471116819930D+00\n"
    "    1.018866896630D-06 6.735791102980D-03 7.564201951030D-06 5.153730749130D+03\n"
    "    5.184000000000D+05-1.005828380580D-07 5.354931929380D-01-6.519258022310D-08\n"
    "    9.274337998890D-01 2.158750000000D+02 6.038989687590D-01-8.278916219240D-09\n"
    "   -1.525063547670D-10 1.000000000000D+00 1.316000000000D+03 0.000000000000D+00\n"
    "    0.000000000000D+00 0.000000000000D+00-4.190951585770D-09 5.950000000000D+02\n"
    "    5.112180000000D+05\n";

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The header and as many whole records (eight lines) as `records`.
std::string Head(const std::string& text, std::size_t records) {
  const std::size_t body = text.find("END OF HEADER");
  if (body == std::string::npos) return text.substr(0, kMaxInput);
  std::size_t end = text.find('\n', body) + 1;
  for (std::size_t line = 0; line < records * 8 && end < text.size(); ++line) {
    const std::size_t next = text.find('\n', end);
    end = next == std::string::npos ? text.size() : next + 1;
  }
  return text.substr(0, std::min(end, kMaxInput));
}

std::string Gzipped(std::string_view text) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A record's field replaced: line `line` of the record from `at` (0 for
// its epoch line), columns [column, column + 19).
std::string Broken(std::string text, std::size_t line, std::size_t column, std::string_view field) {
  std::size_t at = text.find('\n', text.find("END OF HEADER")) + 1;
  for (std::size_t i = 0; i < line && at < text.size(); ++i) at = text.find('\n', at) + 1;
  if (at + column + field.size() <= text.size()) text.replace(at + column, field.size(), field);
  return text;
}

std::vector<std::pair<std::string, std::string>> Seeds(const std::string& station,
                                                       const std::string& brdc) {
  const std::string small = Head(station, 3);
  const std::string v3 = kelvra::testing::AsRinex3(small).value_or("");
  std::string mixed = v3;
  if (const std::size_t at = mixed.find("G: GPS    "); at != std::string::npos) {
    mixed.replace(at, 10, "M: MIXED  ");
  }
  const std::string glonass =
      "R05 2005 04 02 00 15 00 1.234567890123E-05 0.000000000000E+00 1.800000000000E+03\n"
      "     1.000000000000E+04 0.000000000000E+00 0.000000000000E+00 0.000000000000E+00\n";
  if (const std::size_t at = mixed.rfind("\nG"); at != std::string::npos) {
    mixed.insert(at + 1, glonass);
  }
  const std::string gz = Gzipped(small);
  return {
      {"station_three", small},
      {"station_many", Head(station, 60)},
      {"brdc_many", Head(brdc, 60)},
      {"station_v3", v3},
      {"mixed_v3", mixed},
      {"shifted", kelvra::testing::ShiftedByDays(Head(brdc, 20), 2).value_or("")},
      {"gzip", gz},
      {"gzip_two_members",
       Gzipped(Head(station, 1)) + Gzipped(small.substr(Head(station, 1).size()))},
      {"gzip_cut", gz.substr(0, gz.size() / 2)},
      {"gzip_trailing", gz + "garbage"},
      {"bad_number", Broken(small, 2, 22, "5.9576180065X0D-03")},
      {"eccentricity_one", Broken(small, 2, 22, "1.000000000000D+00")},
      {"cut_record", small.substr(0, small.size() - 100)},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: nav_seeds DATA DIR\n", stderr);
    return 2;
  }
  const std::filesystem::path data = argv[1], dir = argv[2];
  std::string station = ReadAll(data / "07590920.05n");
  std::string brdc = ReadAll(data / "brdc1820.10n");
  if (station.empty() || brdc.empty()) {
    std::fprintf(stderr,
                 "nav_seeds: no 07590920.05n and brdc1820.10n in %s; seeds of two records\n",
                 argv[1]);
    station = brdc = std::string(kStation);
  }
  std::filesystem::create_directories(dir);
  for (const auto& [name, bytes] : Seeds(station, brdc)) {
    std::ofstream out(dir / name, std::ios::binary);
    out << bytes;
    if (!out) {
      std::fprintf(stderr, "nav_seeds: cannot write %s\n", (dir / name).c_str());
      return 1;
    }
  }
  return 0;
}
