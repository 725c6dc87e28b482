/*
 * Reads the navigation files of a run into one RunNavigation and answers questions about the times
 * they cover. Reading is all or nothing: one unreadable file, or one without a GPS ephemeris, ends
 * it with a message on the console and no result. The merged ephemeris set then serves to find the
 * week of an epoch known only by its seconds, and the distance from an instant to the nearest
 * record. The texts and facts for the reports come from each file's own records instead.
 */
#include "run/navigation.h"

#include <cmath>
#include <utility>

#include "report/quality_figures.h"
#include "text/printable.h"

namespace kelvra {
namespace {

std::string Plural(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// What was skipped in a file that was read, if anything.
void SaySkipped(std::string_view name, const NavigationCounts& counts, Console& console) {
  if (counts.malformed == 0) return;
  console.Say(Printable(name) + ": " + Plural(counts.malformed, "record", "records") +
              " skipped that did not read or held impossible values (the first at line " +
              std::to_string(counts.first_malformed_line) + ")");
}

std::string InstantText(const GpsInstant& t) { return EpochTimeText(t.week, t.seconds); }

}  // namespace

std::optional<RunNavigation> ReadNavigation(std::span<const NavigationBytes> inputs,
                                            Console& console) {
  RunNavigation navigation;
  // Stays empty until a file gives coefficients, so a file without them leaves the choice to the
  // next one.
  std::optional<KlobucharCoefficients> klobuchar;
  for (const NavigationBytes& input : inputs) {
    NavigationReading reading = ReadNavigationFile(input.bytes);
    if (!reading.file) {
      console.Say(FileMessage("cannot read", input.name, reading.error));
      return std::nullopt;
    }
    if (reading.file->ephemerides.empty()) {
      console.Say(Printable(input.name) + " holds no GPS ephemeris");
      return std::nullopt;
    }
    SaySkipped(input.name, reading.file->counts, console);
    // The first file's coefficients, as a day's file gives its own.
    if (!klobuchar) klobuchar = reading.file->klobuchar;
    navigation.names.push_back(input.name);
    // Names and files grow in step, as CoverageText and FileFacts pair them by index. The move
    // comes last because it empties what the lines above still read.
    navigation.files.push_back(std::move(*reading.file));
  }
  navigation.set = EphemerisSet(AllEphemerides(navigation.files));
  navigation.ionosphere = IonosphereOf(klobuchar);
  if (navigation.ionosphere.source == IonosphereSource::kDefault) {
    console.Say(
        "the navigation files give no ionosphere coefficients: RTKLIB's fixed set stands in");
  }
  return navigation;
}

std::optional<WeekMatch> WeekOfEphemerides(const EphemerisSet& set, double seconds) {
  std::optional<WeekMatch> best;
  for (const Ephemeris& record : set.records()) {
    // The week that puts the epoch within half a week of this toe.
    const double weeks = std::round(SecondsBetween(record.toe, {0, seconds}) / kGpsSecondsPerWeek);
    // Written as a negated test so that NaN is skipped too; what passes fits the cast to int32.
    if (!(std::fabs(weeks) < 1e6)) continue;
    const auto week = static_cast<std::int32_t>(weeks);
    // With a toe at 7200 s of week 2300 and seconds = 601200, the quotient is about 2299.02, so
    // the week is 2299 and the distance 10800 s. On a tie the earlier record stays.
    const double distance = std::fabs(SecondsBetween({week, seconds}, record.toe));
    if (!best || distance < best->distance) best = WeekMatch{week, distance};
  }
  return best;
}

// Looks at the records of all satellites alike; an empty set gives nullopt.
std::optional<double> DistanceToEphemerides(const EphemerisSet& set, const GpsInstant& t) {
  std::optional<double> nearest;
  for (const Ephemeris& record : set.records()) {
    const double distance = std::fabs(SecondsBetween(t, record.toe));
    if (!nearest || distance < *nearest) nearest = distance;
  }
  return nearest;
}

std::string CoverageText(const RunNavigation& navigation, std::size_t file) {
  const std::string name = Printable(navigation.names[file]);
  const std::optional<Coverage> coverage = CoverageOf(navigation.files[file].ephemerides);
  if (!coverage) return name + " has no healthy record";
  return name + " covers " + InstantText(coverage->first) + " to " + InstantText(coverage->last);
}

std::vector<NavigationFileFacts> FileFacts(const RunNavigation& navigation, std::int32_t week) {
  std::vector<NavigationFileFacts> facts;
  for (std::size_t i = 0; i < navigation.files.size(); ++i) {
    const NavigationFile& file = navigation.files[i];
    NavigationFileFacts fact{navigation.names[i], file.version, file.ephemerides.size(),
                             file.counts.malformed, file.counts.other_systems};
    // Counted from the start of `week`, so a time before it is negative: 7200 s earlier gives
    // -7200. Without coverage both fields keep their defaults.
    if (const std::optional<Coverage> coverage = CoverageOf(file.ephemerides)) {
      fact.first = SecondsBetween(coverage->first, {week, 0.0});
      fact.last = SecondsBetween(coverage->last, {week, 0.0});
    }
    facts.push_back(fact);
  }
  return facts;
}

}  // namespace kelvra
