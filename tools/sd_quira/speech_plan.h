// SPDX-License-Identifier: GPL-3.0-or-later
// How one message is spoken: its text, marks and breaks become pieces of MBROLA input, made one
// at a time while the sound of the one before plays, so that a message of any length takes a
// bounded amount of memory. A text of ordinary length is one piece, spoken as one utterance
// with its marks inside it; a long text is cut at sentence ends, and each cut is joined with the
// pause the whole text would have had there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sd_quira/module_text.h"

namespace falare::sdquira {

// MBROLA's Brazilian voices speak 16000 samples per second.
inline constexpr std::uint32_t kPlanRate = 16000;

struct PlannedMark {
  std::uint64_t sample = 0;  // where its sound is reached, from the start of the piece's sound
  std::string name;
  bool operator==(const PlannedMark&) const = default;
};

struct Piece {
  std::vector<std::string> lines;  // phoneme lines for MBROLA (no comments, no mark lines)
  std::vector<PlannedMark> marks;  // in order
  std::uint64_t samples = 0;       // the length of its sound: the sum of the lines' durations
};

class SpeechPlan {
 public:
  // A piece ends at the first sentence end (. ! ?) once it holds `pieceBytes` bytes of text (the
  // first piece, whose sound is awaited, once it holds a few words), and is cut at its last
  // sentence end, comma or blank once it holds `longestPiece`.
  explicit SpeechPlan(const std::vector<Segment>& segments, std::size_t pieceBytes = 600,
                      std::size_t longestPiece = 2400);
  // Makes the next piece; false when the message has no more.
  bool Next(Piece& piece);
  // Whether a mark of the daemon's (__spd_...) is still to come in pieces not made yet.
  bool DaemonMarkAhead() const;

 private:
  // A mark or a break at the place of a kQuiraMark byte in the piece's text.
  struct Place {
    bool isBreak = false;
    std::string name;  // a mark's name
    int ms = 0;        // a break's silence
  };
  bool AtEnd() const;
  // Whether what is left of the message is shorter than this (a short last sentence stays with
  // the piece before it rather than be said alone, as a lone word is said).
  bool RestShorterThan(std::size_t bytes) const;
  // Makes a piece of what comes next; false when that was only blanks.
  bool Make(Piece& piece);

  const std::vector<Segment>& segments_;
  std::size_t pieceBytes_, longestPiece_;
  std::size_t segment_ = 0, offset_ = 0;  // the next unread byte of the message
  std::string carryText_;                 // what a forced cut left for the next piece
  std::vector<Place> carryPlaces_;
  bool first_ = true;
  std::size_t lastDaemonMark_ = 0;  // one past the segment of the last __spd_ mark (0: none)
};

// The duration in milliseconds of a phoneme line ("a 101 80 248" -> 101); a negative number for
// comments, empty lines and lines that are not phonemes.
double PhonemeLineMs(std::string_view line);

}  // namespace falare::sdquira
