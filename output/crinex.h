// Compact RINEX (Hatanaka) encoding of a RINEX observation file: RINEX 2
// becomes CRINEX 1.0 and RINEX 3 (or 4) CRINEX 3.0, byte for byte as
// rnx2crx 4.1.0 writes it by default, but for the CRINEX PROG / DATE line,
// which names this program. The RINEX text comes in pieces of any size,
// CR LF or LF ended; the compact text goes out in whole LF-ended lines, an
// epoch at a time. Malformed text stops the encoder with a message naming
// the line, and nothing of the epoch it was in is written.
#ifndef KELVRA_OUTPUT_CRINEX_H_
#define KELVRA_OUTPUT_CRINEX_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/run_time.h"

namespace kelvra {

// What CRINEX 1.0 and 3.0 do differently, beside where the satellite IDs
// come from (RINEX 2's epoch line, RINEX 3's data lines).
struct CrinexLayout {
  std::string_view version;  // of CRINEX VERS / TYPE
  std::size_t epoch_width;   // epoch columns before the satellite IDs
  std::size_t flag_column;   // index of the epoch flag
  std::size_t count_column;  // index of the 3-column satellite count
  std::size_t clock_column;  // index where a receiver clock offset starts
  std::size_t id_width;      // columns of the satellite ID on a data line
  // Flags of a new satellite have their blanks written as '&'.
  bool new_flags_filled;
  // A field blank in this epoch first clears its flags of the last epoch.
  bool blank_clears_flags;
  // A blank value may carry flags (otherwise they are an error).
  bool blank_may_flag;
};

class CrinexEncoder {
 public:
  // `program_version` follows "kelvra ver." in CRINEX PROG / DATE (cut to
  // its 40 columns); `utc` is the run's time, to the minute.
  CrinexEncoder(std::string_view program_version, const RunTime& utc);

  // Takes the next bytes of the RINEX text. False once the text was found
  // malformed; later writes are then ignored.
  bool Write(std::string_view rinex);

  // Ends the file. False if it was malformed or stops early: its last line
  // has no line end, or the header or the last epoch is incomplete.
  bool Finish();

  // The compact lines completed so far and not yet taken.
  std::string_view lines() const { return lines_; }
  // Hands them out; what follows starts a new text.
  std::string TakeLines();
  // Forgets the lines completed so far, once handed on from lines(); their
  // room is used again.
  void ClearLines() { lines_.clear(); }

  bool ok() const { return error_.empty(); }

  // For encoding on several threads. Whether the header is done and the
  // encoder stands between two epochs.
  bool between_epochs() const { return stage_ == Stage::kEpoch && carry_.empty(); }
  // Between epochs: an encoder that has seen this one's header and, as after
  // an event, no epoch; its compact lines go on from here.
  CrinexEncoder AfterHeader() const;
  // Between epochs, both: whether `other` encodes any text that follows as
  // this one does (the same last epoch, its satellites' arcs and flags, the
  // clock's arc), whatever came before.
  bool SameContinuation(const CrinexEncoder& other) const;
  // Between epochs: where in `text`, RINEX that this encoder's header
  // heads, an encoder may start reading to know the last `tail` bytes' arcs:
  // the first line at or after that many bytes from its end that looks like
  // the start of an epoch, or 0 when none does. A guess: a wrong one only
  // makes a continuation that SameContinuation refuses.
  std::size_t EpochNear(std::string_view text, std::size_t tail) const;
  // "line 17: ..." when not ok().
  const std::string& error() const { return error_; }

 private:
  // Observation types are counted in 3 columns (RINEX 3) or 6 (RINEX 2);
  // more than this is not an observation file anyone writes.
  static constexpr std::size_t kMaxTypes = 999;

  // One observation type of one satellite (or the clock): its arc's last
  // values, newest first, and their high parts for the limit rule.
  struct Arc {
    std::array<std::int64_t, 3> values{};
    std::array<std::int64_t, 3> highs{};
    std::uint8_t depth = 0;  // earlier epochs in the arc, up to 3; 0: none
  };
  struct Satellite {
    std::uint64_t listed = 0;  // serial of the last normal epoch listing it
    std::uint32_t key = 0;     // its ID's IdKey
    std::uint32_t first = 0;   // of its arcs in arcs_, and of its flags (twice)
    std::uint32_t types = 0;
  };
  // One parsed observation field.
  struct Field {
    std::int64_t value = 0;
    bool present = false;
    char lli = ' ';
    char ssi = ' ';
  };
  struct Listed {
    std::uint32_t slot;
    bool is_new;  // not in the last epoch's list
  };
  enum class Stage : std::uint8_t {
    kFirstLine,
    kHeader,
    kEpoch,
    kMoreSatellites,  // RINEX 2 continuation lines of the satellite list
    kData,
    kEventLines,
    kStopped
  };

  bool Line(std::string_view line);
  bool FirstLine(std::string_view line);
  bool HeaderLine(std::string_view line);
  bool EpochLine(std::string_view line);
  bool EventLine(std::string_view line);
  bool SatelliteIds(std::string_view line);
  bool DataLine(std::string_view line);
  bool List(const char* id);
  void EncodeSatellite(const Listed& satellite);
  bool EndEpoch();
  char* BlockRoom(std::size_t bytes);
  void Reset();
  bool Fail(std::string_view what);

  const CrinexLayout* layout_ = nullptr;
  Stage stage_ = Stage::kFirstLine;
  std::string header_lines_;  // CRINEX lines 1 and 2
  std::string carry_;         // a line begun in an earlier write
  std::uint64_t line_number_ = 0;
  std::string error_;
  std::string lines_;  // compact text not yet taken

  // Observation types of RINEX 2 (under ' ') or of each RINEX 3 system.
  std::array<std::uint32_t, 128> types_{};
  // Satellite ID to slot + 1 (0: never seen); the key is IdKey's.
  std::vector<std::uint32_t> slot_of_id_;
  std::vector<Satellite> satellites_;
  std::vector<Arc> arcs_;
  std::string flags_;  // each satellite's flags of its last epoch
  std::uint64_t serial_ = 1;

  // The epoch being read.
  std::string previous_text_;  // the epoch text of the last epoch, or "&"
  std::string text_;
  std::vector<Listed> listed_;
  std::size_t satellite_count_ = 0;
  std::size_t satellite_at_ = 0;  // satellites complete
  std::size_t field_at_ = 0;      // fields of the current satellite read
  std::size_t more_lines_ = 0;    // continuation or event lines to come
  std::vector<Field> fields_;     // of the current satellite
  std::string current_flags_;
  bool has_clock_ = false;
  std::int64_t clock_ = 0;
  Arc clock_arc_;
  // The epoch's data lines, which follow its epoch line once it is whole;
  // its size grows to the longest epoch and stays.
  std::string block_;
  std::size_t block_size_ = 0;
};

}  // namespace kelvra

#endif  // KELVRA_OUTPUT_CRINEX_H_
