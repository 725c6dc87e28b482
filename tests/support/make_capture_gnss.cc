/*
 * Runs the two make_capture modes that build a capture from GPS data: one converts a RINEX
 * observation file, the other computes epochs from navigation files and a plan. RunGnssCapture
 * picks the mode from the first argument and passes the rest to FromRinex or Orbit, which parse
 * their option texts, read the inputs, build the capture in memory and write it last. Parsers
 * return nullopt or false for text they refuse, and the modes turn that into the usage status; a
 * file that cannot be read or written gives the failure status.
 */
#include "tests/support/make_capture_gnss.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "nav/ephemeris_set.h"
#include "nav/navigation_file.h"
#include "rinex/time_text.h"
#include "solve/delay_models.h"
#include "tests/support/orbit_capture.h"
#include "tests/support/rinex_capture.h"
#include "tests/support/slip_injection.h"

namespace kelvra::testing {

// The lines continue a "usage:" message begun by the caller, hence the indent. The header's extern
// declaration gives this const array external linkage, which make_capture's main program needs to
// print it.
const char kGnssCaptureUsage[] =
    "       make_capture from-rinex OUT OBS [--slips PRN:EPOCH:CYCLES,...]\n"
    "       make_capture orbit OUT NAV... --position X,Y,Z --start YYYY-MM-DDTHH:MM:SS\n"
    "                    [--span SECONDS] [--interval SECONDS] [--mask DEGREES]\n"
    "                    [--code-noise M] [--phase-noise M] [--seed N]\n"
    "                    [--clock-offset S] [--clock-drift S_PER_S] [--sampling-offset S]\n"
    "                    [--slips PRN:EPOCH:CYCLES,...] [--gaps PRN:EPOCH:COUNT,...]\n"
    "                    [--clock-jumps SECONDS:MS,...]\n"
    "         EPOCH counts the epochs from 0; a slip adds CYCLES to the phase of PRN\n"
    "         from there on, a gap leaves PRN out of COUNT epochs, a clock jump\n"
    "         steps the receiver clock by MS from SECONDS after the start\n";

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr std::int64_t kSecondsPerWeek = 604800;

int Usage() {
  std::fprintf(stderr, "usage: make_capture ...\n%s", kGnssCaptureUsage);
  return kExitUsage;
}

std::optional<std::string> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "make_capture: cannot read %s\n", path.c_str());
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the test flushes the buffer, so a write that fails only then still makes the
  // result false.
  out.close();
  if (!out) std::fprintf(stderr, "make_capture: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

// The whole text must be a number: from_chars takes no leading blank or plus sign, and the end
// test refuses "12x". It does read "nan" and "inf", so range checks on the result have to allow
// for them.
std::optional<double> Number(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "A:B:C,A:B:C": each item three numbers; nothing for anything else.
std::optional<std::vector<std::array<double, 3>>> Triples(std::string_view text, int count) {
  // Fields past `count` stay 0: with a count of 2, "60:1" gives {60, 1, 0}. A missing field fails
  // as an empty number, a surplus one as a rest left over, and an empty text gives an empty list.
  std::vector<std::array<double, 3>> items;
  while (!text.empty()) {
    const std::string_view item = text.substr(0, text.find(','));
    // The comma goes with the item; the last item has none, and min keeps remove_prefix within the
    // text.
    text.remove_prefix(std::min(text.size(), item.size() + 1));
    std::array<double, 3> values{};
    std::string_view rest = item;
    for (int i = 0; i < count; ++i) {
      const std::string_view field = rest.substr(0, rest.find(':'));
      const std::optional<double> v = Number(field);
      if (!v) return std::nullopt;
      values[static_cast<std::size_t>(i)] = *v;
      rest.remove_prefix(std::min(rest.size(), field.size() + 1));
    }
    if (!rest.empty()) return std::nullopt;
    items.push_back(values);
  }
  return items;
}

// True for whole numbers from 0 to 1e9, which convert to size_t exactly; a NaN fails the first
// comparison.
bool IsIndex(double v) { return v >= 0 && v <= 1e9 && v == std::floor(v); }

// "5:120:1" adds one cycle to PRN 5 from epoch 120 on. PRN must be whole and from 1 to 32, while
// the cycles may be negative or a fraction.
std::optional<std::vector<InjectedSlip>> SlipsOf(std::string_view text) {
  const auto items = Triples(text, 3);
  if (!items) return std::nullopt;
  std::vector<InjectedSlip> slips;
  for (const auto& [prn, epoch, cycles] : *items) {
    if (!(prn >= 1 && prn <= 32 && prn == std::floor(prn)) || !IsIndex(epoch)) return std::nullopt;
    slips.push_back({static_cast<std::size_t>(epoch), static_cast<std::int32_t>(prn), cycles});
  }
  return slips;
}

// A gap is written in the same shape as a slip, so SlipsOf does the reading and its third number
// is taken as the count of epochs, which must then be whole and not negative.
std::optional<std::vector<InjectedGap>> GapsOf(std::string_view text) {
  const auto slips = SlipsOf(text);
  if (!slips) return std::nullopt;
  std::vector<InjectedGap> gaps;
  for (const InjectedSlip& s : *slips) {
    if (!IsIndex(s.cycles)) return std::nullopt;
    gaps.push_back({s.epoch, s.prn, static_cast<std::size_t>(s.cycles)});
  }
  return gaps;
}

std::optional<std::vector<ReceiverClockPlan::Jump>> JumpsOf(std::string_view text) {
  const auto items = Triples(text, 2);
  if (!items) return std::nullopt;
  std::vector<ReceiverClockPlan::Jump> jumps;
  for (const auto& [seconds, ms, unused] : *items) {
    // Written as negated comparisons so that a NaN is refused too. A step may be up to 1000 ms
    // either way, and is kept in seconds: "600:1" becomes {600, 0.001}.
    if (!(std::fabs(ms) <= 1e3) || !(seconds >= 0)) return std::nullopt;
    jumps.push_back({seconds, ms * 1e-3});
  }
  return jumps;
}

int FromRinex(const std::string& out, const std::string& obs, std::string_view slip_text) {
  const std::optional<std::string> text = ReadAll(obs);
  if (!text) return kExitFailure;
  const std::optional<std::vector<InjectedSlip>> slips = SlipsOf(slip_text);
  if (!slips) return kExitUsage;
  const RinexCapture made = CaptureFromRinex(*text, *slips);
  if (!made.capture) {
    std::fprintf(stderr, "make_capture: %s: %s\n", obs.c_str(), made.error.c_str());
    return kExitFailure;
  }
  const RinexCaptureTally& t = made.tally;
  // The tally goes to stderr before the capture is written, so it appears even when the writing
  // fails.
  std::fprintf(stderr,
               "make_capture: %llu records in %llu epochs; left out: %llu events, %llu without "
               "C1, %llu of other systems, %llu beyond 12 channels; %llu without L1\n",
               static_cast<unsigned long long>(t.records),
               static_cast<unsigned long long>(t.epochs), static_cast<unsigned long long>(t.events),
               static_cast<unsigned long long>(t.without_c1),
               static_cast<unsigned long long>(t.other_systems),
               static_cast<unsigned long long>(t.beyond_channels),
               static_cast<unsigned long long>(t.without_l1));
  return WriteAll(out, *made.capture) ? kExitSuccess : kExitFailure;
}

// X,Y,Z in metres.
std::optional<Ecef> Position(std::string_view text) {
  Ecef r{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t comma = text.find(',');
    // The first two numbers must be followed by a comma and the third must not: "1,2" fails at its
    // second number, "1,2,3,4" at its third.
    if ((comma == std::string_view::npos) != (i == 2)) return std::nullopt;
    const std::optional<double> v = Number(text.substr(0, comma));
    if (!v) return std::nullopt;
    r[i] = *v;
    if (comma != std::string_view::npos) text.remove_prefix(comma + 1);
  }
  return r;
}

// The options of `orbit` into the plan; false for one it does not know or
// a value that does not read.
bool ReadOrbitOptions(const std::map<std::string, std::string>& options, OrbitPlan& plan) {
  for (const auto& [name, value] : options) {
    if (name == "--position") {
      const std::optional<Ecef> r = Position(value);
      if (!r) return false;
      plan.receiver = *r;
      continue;
    }
    if (name == "--start") {
      const std::optional<std::int64_t> t = GpsSecondsOfTime(value);
      // Refusing a negative time keeps both the quotient and the remainder below from going
      // negative. A count of 1209605 s becomes week 2, second 5.
      if (!t || *t < 0) return false;
      plan.start = {static_cast<std::int32_t>(*t / kSecondsPerWeek),
                    static_cast<double>(*t % kSecondsPerWeek)};
      continue;
    }
    // Position and start are texts of their own form and were handled above; every other option
    // takes one number.
    const std::optional<double> v = Number(value);
    if (!v) return false;
    // The range is part of each condition, so a value outside it matches no later name either and
    // ends at the final `return false`: "--interval 0.5" is refused like an unknown option. The
    // casts drop a fraction, so 2.5 becomes 2.
    if (name == "--span" && *v >= 1 && *v <= 1e8)
      plan.span = static_cast<std::int64_t>(*v);
    else if (name == "--interval" && *v >= 1 && *v <= 86400)
      plan.interval = static_cast<std::int32_t>(*v);
    else if (name == "--mask")
      plan.mask = *v;
    else if (name == "--code-noise")
      plan.noise.code_sigma = *v;
    else if (name == "--phase-noise")
      plan.noise.phase_sigma = *v;
    else if (name == "--seed" && *v >= 1 && *v <= 1e15)
      plan.noise.seed = static_cast<std::uint64_t>(*v);
    else if (name == "--clock-offset")
      plan.clock.offset = *v;
    else if (name == "--clock-drift")
      plan.clock.drift = *v;
    else if (name == "--sampling-offset" && *v >= 0 && *v < 1e-3)
      plan.min_sampling_offset = plan.max_sampling_offset = *v;
    else
      return false;
  }
  // Only these two options are required; the others keep the plan's defaults.
  return options.count("--position") == 1 && options.count("--start") == 1;
}

int Orbit(const std::vector<std::string>& args) {
  std::vector<std::string> navs;
  std::map<std::string, std::string> options;
  // args[0] is the mode and args[1] the output, so files and options start at 2 and may come in
  // any order.
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i].rfind("--", 0) != 0) {
      navs.push_back(args[i]);
    } else if (i + 1 < args.size() && options.count(args[i]) == 0) {
      // The next argument is the value whatever it looks like, so a negative number needs no
      // special form. An option given twice, or last without a value, leads to the usage message.
      options[args[i]] = args[i + 1];
      ++i;
    } else {
      return Usage();
    }
  }
  // The edits of the epochs, and the clock's extra steps, apart from the
  // plan's numbers.
  std::optional<std::vector<InjectedSlip>> slips = std::vector<InjectedSlip>{};
  std::optional<std::vector<InjectedGap>> gaps = std::vector<InjectedGap>{};
  std::optional<std::vector<ReceiverClockPlan::Jump>> jumps =
      std::vector<ReceiverClockPlan::Jump>{};
  if (const auto it = options.find("--slips"); it != options.end()) slips = SlipsOf(it->second);
  if (const auto it = options.find("--gaps"); it != options.end()) gaps = GapsOf(it->second);
  if (const auto it = options.find("--clock-jumps"); it != options.end()) {
    jumps = JumpsOf(it->second);
  }
  // ReadOrbitOptions refuses names it does not know, so the lists already read must leave the map
  // first.
  for (const char* edit : {"--slips", "--gaps", "--clock-jumps"}) options.erase(edit);
  OrbitPlan plan;
  // This test must come before the lists are dereferenced and before files.front() below, which
  // needs at least one navigation file.
  if (navs.empty() || !slips || !gaps || !jumps || !ReadOrbitOptions(options, plan)) {
    return Usage();
  }
  plan.clock.jumps = *jumps;
  std::vector<NavigationFile> files;
  for (const std::string& path : navs) {
    const std::optional<std::string> bytes = ReadAll(path);
    if (!bytes) return kExitFailure;
    NavigationReading reading = ReadNavigationFile(*bytes);
    if (!reading.file) {
      std::fprintf(stderr, "make_capture: %s: %s\n", path.c_str(), reading.error.c_str());
      return kExitFailure;
    }
    files.push_back(std::move(*reading.file));
  }
  const EphemerisSet set(AllEphemerides(files));
  // Ephemerides come from all the files, but the ionosphere's coefficients from the first alone,
  // so the order of the NAV arguments matters.
  std::vector<OrbitEpoch> epochs = OrbitEpochs(set, IonosphereOf(files.front().klobuchar), plan);
  // The edits are made on the finished epochs, before OrbitCapture turns them into bytes.
  Inject(epochs, *slips);
  Inject(epochs, *gaps);
  std::fprintf(stderr, "make_capture: %zu epochs from GPS week %d second %.0f\n", epochs.size(),
               static_cast<int>(plan.start.week), plan.start.seconds);
  return WriteAll(args[1], OrbitCapture(epochs)) ? kExitSuccess : kExitFailure;
}

}  // namespace

// A nullopt leaves the arguments to make_capture's own modes; a known mode with the wrong number
// of arguments is answered here with the usage status.
std::optional<int> RunGnssCapture(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  if (args[0] == "from-rinex") {
    // The empty slip text parses to an empty list, so this form shares the path of the one with
    // --slips.
    if (args.size() == 3) return FromRinex(args[1], args[2], "");
    if (args.size() == 5 && args[3] == "--slips") return FromRinex(args[1], args[2], args[4]);
    return Usage();
  }
  // Three arguments guarantee the args[1] that Orbit writes to; whether one of the rest is a
  // navigation file is checked there.
  if (args[0] == "orbit") return args.size() >= 3 ? Orbit(args) : Usage();
  return std::nullopt;
}

}  // namespace kelvra::testing
