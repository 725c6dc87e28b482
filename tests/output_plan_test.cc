// The rules between the outputs of a run and its capture, decided before
// the run from what each name turned out to be.
#include "host/output_plan.h"

#include <string>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using Kind = OutputPlan::Kind;

// The three differ only in the second number, so a comparison has to take it in to tell them
// apart.
constexpr FileIdentity kCapture{1, 100};
constexpr FileIdentity kTerminal{1, 5};
constexpr FileIdentity kOther{1, 200};

// The target stays empty for outputs that are not files or directories, and the identity stays
// empty where the test means a file that does not exist yet.
OutputPlan Plan(Kind kind, std::string name, std::string target = {},
                std::optional<FileIdentity> identity = std::nullopt) {
  return {kind, std::move(name), std::move(target), identity};
}

TEST(OutputPlanTest, OutputsNeverLandOnEachOtherOrOnTheCapture) {
  const OutputPlan rinex_file = Plan(Kind::kFile, "out.rnx", "/d/out.rnx", kOther);
  // This has the same path as rinex_file but no file there yet, so only the target can show that
  // another output means the same place.
  const OutputPlan new_rinex = Plan(Kind::kFile, "out.rnx", "/d/out.rnx");
  const OutputPlan to_stdout = Plan(Kind::kStandardOutput, "-", {}, kTerminal);
  const OutputPlan dev_null = Plan(Kind::kDevice, "/dev/null", {}, FileIdentity{2, 7});
  const OutputPlan fifo = Plan(Kind::kFifo, "pipe", {}, FileIdentity{1, 300});
  // An empty expected text means the outputs may run together. For the page named as the file, the
  // names differ and there is no identity, yet both targets are /d/out.rnx. For the hard link the
  // targets differ and the identity {1, 200} is the same. Either match is enough to refuse.
  // /dev/null may be used twice although its identity matches too, while one FIFO or standard
  // output may not.
  const struct {
    const char* name;
    std::optional<FileIdentity> standard_output;
    bool capture_is_device;
    OutputPlan rinex;
    std::optional<OutputPlan> report;
    std::string expected;
  } rows[] = {
      {"plain run", kTerminal, false, rinex_file, std::nullopt, ""},
      {"standard output appends to the capture", kCapture, false, to_stdout, std::nullopt,
       "standard output is the capture itself"},
      {"console lines would land in the capture", kCapture, false, rinex_file, std::nullopt,
       "standard output is the capture itself"},
      {"a terminal is both capture and console", kCapture, true, rinex_file, std::nullopt, ""},
      {"standard output closed", std::nullopt, false, rinex_file, std::nullopt, ""},
      {"page beside the file", kTerminal, false, rinex_file,
       Plan(Kind::kFile, "page.html", "/d/page.html"), ""},
      {"page named as the file", kTerminal, false, new_rinex,
       Plan(Kind::kFile, "./out.rnx", "/d/out.rnx"),
       "the report would be written over the RINEX file out.rnx"},
      {"page a hard link of the file", kTerminal, false, rinex_file,
       Plan(Kind::kFile, "hard.html", "/d/hard.html", kOther),
       "the report would be written over the RINEX file out.rnx"},
      {"page into a directory", kTerminal, false, rinex_file,
       Plan(Kind::kDirectory, "pages", "/d/pages"), "cannot open pages: Is a directory"},
      {"both on standard output", kTerminal, false, to_stdout, to_stdout,
       "the report would be written over the RINEX file -"},
      {"page on standard output", kTerminal, false, rinex_file, to_stdout, ""},
      {"both into /dev/null", kTerminal, false, dev_null, dev_null, ""},
      {"both into one FIFO", kTerminal, false, fifo, fifo,
       "the report would be written over the RINEX file pipe"},
  };
  for (const auto& row : rows) {
    RunOutputs outputs{kCapture, row.capture_is_device, row.standard_output, row.rinex, {}};
    // The label given here becomes the subject of the message when the report is in conflict with
    // the RINEX file.
    if (row.report) outputs.reports.push_back({"the report", *row.report});
    EXPECT_EQ(CheckOutputs(outputs), row.expected) << row.name;
  }
  // The JSON summary is a report of its own: neither takes the other's file.
  RunOutputs both{kCapture, false, kTerminal, rinex_file, {}};
  both.reports.push_back({"the report", to_stdout});
  both.reports.push_back({"the JSON summary", to_stdout});
  // Both go to standard output, which the RINEX file does not use, so the conflict is between the
  // two reports, and the later one is named first.
  EXPECT_EQ(CheckOutputs(both), "the JSON summary would be written over the report -");
  both.reports.back().plan = Plan(Kind::kFile, "s.json", "/d/s.json");
  EXPECT_EQ(CheckOutputs(both), "");
}

}  // namespace
}  // namespace kelvra
