/*
 * Runs RTKLIB's rnx2rtkp as a child process and measures how far our fixes lie from its own.
 * RunRtklibSingle writes the configuration, runs the command and parses the status file through
 * ReadStatus. AgreementOf pairs those epochs with ours by time and gathers counts and extremes,
 * which Shortfall judges against fixed limits and Describe prints.
 */
#include "tests/support/rtklib_single.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kelvra::testing {

// Adjacent literals join into one string, so each option needs its own newline. The mask and delay
// models must match the settings our solver is run with, or AgreementOf measures the difference in
// settings.
const char kRtklibSingleConfiguration[] =
    "pos1-posmode       =single\n"
    "pos1-frequency     =l1\n"
    "pos1-soltype       =forward\n"
    "pos1-elmask        =15\n"
    "pos1-snrmask_r     =off\n"
    "pos1-dynamics      =off\n"
    "pos1-tidecorr      =off\n"
    "pos1-ionoopt       =brdc\n"
    "pos1-tropopt       =saas\n"
    "pos1-sateph        =brdc\n"
    "pos1-posopt1       =off\n"
    "pos1-posopt2       =off\n"
    "pos1-posopt3       =off\n"
    "pos1-posopt4       =off\n"
    "pos1-posopt5       =off\n"
    "pos1-posopt6       =off\n"
    "pos1-exclsats      =\n"
    "pos1-navsys        =1\n"
    "pos2-rejgdop       =30\n"
    "out-solformat      =xyz\n"
    "out-timesys        =gpst\n"
    "misc-timeinterp    =off\n"
    "misc-rnxopt1       =-GL1C\n";

namespace {

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// An empty field between commas is kept, so later positions do not shift. An empty line gives no
// fields at all, which is why ReadStatus checks the size before it indexes.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  return fields;
}

// The $POS, $CLK and $SAT lines of the status file into epochs.
std::vector<RtklibEpoch> ReadStatus(std::istream& in) {
  std::vector<RtklibEpoch> epochs;
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Fields(line);
    // $POS opens an epoch, and the $CLK and $SAT lines after it go to the latest one, so the order
    // in the file matters and those before the first $POS are dropped.
    if (f.size() >= 7 && f[0] == "$POS") {
      RtklibEpoch e;
      e.time = {std::stoi(f[1]), std::stod(f[2])};
      e.position = {std::stod(f[4]), std::stod(f[5]), std::stod(f[6])};
      epochs.push_back(e);
    } else if (f.size() >= 6 && f[0] == "$CLK" && !epochs.empty()) {
      epochs.back().clock_ns = std::stod(f[5]);
    } else if (f.size() >= 8 && f[0] == "$SAT" && !epochs.empty() && f[3].size() == 3 &&
               f[3][0] == 'G') {
      // The system letter is cut off, so "G05" gives PRN 5.
      epochs.back().satellites.push_back(
          {std::stoi(f[3].substr(1)), std::stod(f[5]), std::stod(f[6]), std::stod(f[7])});
    }
  }
  return epochs;
}

}  // namespace

bool RtklibInstalled() { return std::system("command -v rnx2rtkp >/dev/null 2>&1") == 0; }

std::optional<std::vector<RtklibEpoch>> RunRtklibSingle(
    const std::filesystem::path& dir, const std::filesystem::path& observations,
    const std::vector<std::filesystem::path>& navigation) {
  const std::filesystem::path conf = dir / "single.conf";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // rnx2rtkp reads it.
  std::ofstream(conf) << kRtklibSingleConfiguration;
  const std::filesystem::path out = dir / "single.pos";
  std::string command =
      "rnx2rtkp -k " + Quoted(conf) + " -y 2 -o " + Quoted(out) + " " + Quoted(observations);
  for (const std::filesystem::path& nav : navigation) command += " " + Quoted(nav);
  command += " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  // The status file has the solution file's name plus ".stat": single.pos.stat.
  std::ifstream status(out.string() + ".stat");
  if (!status) return std::nullopt;
  return ReadStatus(status);
}

Agreement AgreementOf(const std::vector<EpochFix>& ours, const std::vector<RtklibEpoch>& theirs) {
  constexpr double kPairing = 0.5;  // s
  constexpr double kDegree = 3.14159265358979323846 / 180.0;
  Agreement a;
  std::vector<double> distances;
  std::vector<bool> paired(theirs.size(), false);
  for (const EpochFix& fix : ours) {
    const auto it = std::find_if(theirs.begin(), theirs.end(), [&](const RtklibEpoch& e) {
      return std::fabs(SecondsBetween(e.time, fix.time)) < kPairing;
    });
    if (it == theirs.end()) {
      if (fix.solution.solved()) ++a.only_ours;
      continue;
    }
    // Marked before the solved test, so an epoch we failed on is counted once in only_theirs here
    // and not again by the count of unpaired ones below.
    paired[static_cast<std::size_t>(it - theirs.begin())] = true;
    if (!fix.solution.solved()) {
      ++a.only_theirs;
      continue;
    }
    ++a.both;
    const Ecef& p = fix.solution.position;
    distances.push_back(
        std::hypot(p[0] - it->position[0], p[1] - it->position[1], p[2] - it->position[2]));
    for (const RtklibSatellite& sat : it->satellites) {
      ++a.satellites;
      const auto fit = std::find_if(
          fix.solution.satellites.begin(), fix.solution.satellites.end(),
          [&](const SatelliteFit& f) { return f.prn == sat.prn && f.use == SatelliteUse::kUsed; });
      if (fit == fix.solution.satellites.end()) {
        ++a.not_used_by_us;
        continue;
      }
      // Azimuth wraps at 360: 359.98 against 0.0 differs by 359.98, and the min below turns that
      // into 0.02.
      const double az = std::fabs(fit->azimuth / kDegree - sat.azimuth);
      a.max_azimuth = std::max(a.max_azimuth, std::min(az, 360.0 - az));
      a.max_elevation =
          std::max(a.max_elevation, std::fabs(fit->elevation / kDegree - sat.elevation));
    }
  }
  a.only_theirs += static_cast<std::size_t>(std::count(paired.begin(), paired.end(), false));
  if (!distances.empty()) {
    std::sort(distances.begin(), distances.end());
    // The upper middle for an even count: of four distances, the third.
    a.median = distances[distances.size() / 2];
    a.max = distances.back();
  }
  return a;
}

std::string Shortfall(const Agreement& a, std::size_t epochs) {
  std::string why;
  const auto check = [&](bool holds, const char* what) {
    if (!holds) why += std::string(why.empty() ? "" : "; ") + what;
  };
  check(a.both == epochs, "not the epochs expected solved by both");
  check(a.only_ours == 0 && a.only_theirs == 0, "epochs solved by one alone");
  check(a.median < 0.5, "median 0.5 m or more");
  check(a.max < 0.005, "5 mm or more apart");
  // Four satellites are the fewest that fix three coordinates and a clock, so a smaller total
  // points to $SAT lines that were not read.
  check(a.satellites >= 4 * epochs && a.not_used_by_us == 0, "RTKLIB's satellites not ours");
  check(a.max_azimuth <= 0.1 && a.max_elevation <= 0.1, "directions beyond 0.1 degree");
  return why;
}

std::string Describe(const Agreement& a) {
  char text[320];
  // snprintf cuts off what exceeds the buffer and still ends it with a null.
  std::snprintf(text, sizeof text,
                "%zu epochs both, %zu ours alone, %zu RTKLIB's alone; 3D median %.4f m, max %.4f "
                "m; %zu satellites, %zu not used by us; azimuth within %.2f, elevation within "
                "%.2f degrees",
                a.both, a.only_ours, a.only_theirs, a.median, a.max, a.satellites, a.not_used_by_us,
                a.max_azimuth, a.max_elevation);
  return text;
}

}  // namespace kelvra::testing
