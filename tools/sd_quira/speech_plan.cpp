// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sd_quira/speech_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "speech/quira/preprocess.h"
#include "speech/quira/quira.h"
#include "speech/quira/timing.h"

namespace falare::sdquira {
namespace {

// A message's first piece ends at the first sentence end past this many bytes.
constexpr std::size_t kFirstPieceBytes = 160;

bool Blank(char c) { return c == ' '; }

// Line ends, tabs and stray mark bytes of the text itself are blanks to the engine.
char Normalize(char c) {
  if (c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v' || c == kQuiraMark) return ' ';
  return c;
}

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool SomethingToSay(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return !Blank(Normalize(c)) && c != kQuiraMark;
  });
}

std::uint64_t Samples(double ms) {
  return ms <= 0 ? 0 : static_cast<std::uint64_t>(std::llround(ms * kPlanRate / 1000.0));
}

// The fields of a line after its first two (a phoneme line's pitch points).
std::string PitchFields(std::string_view line) {
  std::size_t i = 0;
  for (int field = 0; field < 2; ++field) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return std::string(line.substr(i));
}

// The lines of an edge of a piece (silences and mark lines before its first sound or after its
// last) as they stand where it meets the piece next to it: its silences become one pause of
// `pause` ms with the pitch of the first, after its marks at the piece's start and before them
// at its end (`atEnd`), so that the marks are reached where the pieces meet.
std::vector<std::string> JoinedEdge(std::vector<std::string>::const_iterator from,
                                    std::vector<std::string>::const_iterator to, int pause, bool atEnd) {
  std::vector<std::string> marks;
  std::string pitch;
  bool sawSilence = false;
  for (auto it = from; it != to; ++it) {
    if (*it == kQuiraMarkLine) {
      marks.push_back(*it);
    } else if (IsSilenceLine(*it) && !sawSilence) {
      pitch = PitchFields(*it);
      sawSilence = true;
    }
  }
  std::vector<std::string> out;
  if (!atEnd) out = marks;
  if (pause > 0) out.push_back("_ " + std::to_string(pause) + (pitch.empty() ? "" : " " + pitch));
  if (atEnd) out.insert(out.end(), marks.begin(), marks.end());
  return out;
}

std::string MsText(double ms) {
  const long whole = std::lround(ms);
  return std::to_string(std::max(whole, 1L));
}

}  // namespace

double PhonemeLineMs(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i >= line.size() || line[i] == ';' || line[i] == '#') return -1;
  while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  std::size_t end = i;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
  if (end == i) return -1;
  const std::string number(line.substr(i, end - i));
  char* stop = nullptr;
  const double ms = std::strtod(number.c_str(), &stop);
  if (*stop || !std::isfinite(ms) || ms < 0) return -1;
  return ms;
}

SpeechPlan::SpeechPlan(const std::vector<Segment>& segments, std::size_t pieceBytes,
                       std::size_t longestPiece)
    : segments_(segments), pieceBytes_(std::max<std::size_t>(pieceBytes, 1)),
      longestPiece_(std::max<std::size_t>(longestPiece, 16)) {
  for (std::size_t i = 0; i < segments_.size(); ++i)
    if (segments_[i].kind == Segment::Mark && segments_[i].value.rfind("__spd_", 0) == 0)
      lastDaemonMark_ = i + 1;
}

bool SpeechPlan::AtEnd() const {
  return carryText_.empty() && carryPlaces_.empty() && segment_ >= segments_.size();
}

bool SpeechPlan::DaemonMarkAhead() const {
  if (segment_ < lastDaemonMark_) return true;
  return std::any_of(carryPlaces_.begin(), carryPlaces_.end(), [](const Place& p) {
    return !p.isBreak && p.name.rfind("__spd_", 0) == 0;
  });
}

bool SpeechPlan::RestShorterThan(std::size_t bytes) const {
  std::size_t rest = carryText_.size();
  for (std::size_t i = segment_; i < segments_.size() && rest < bytes; ++i)
    if (segments_[i].kind == Segment::Text)
      rest += segments_[i].value.size() - (i == segment_ ? std::min(offset_, segments_[i].value.size()) : 0);
  return rest < bytes;
}

bool SpeechPlan::Next(Piece& piece) {
  piece = Piece{};
  // Stretches of blanks alone make no piece.
  while (!AtEnd())
    if (Make(piece)) return true;
  return false;
}

bool SpeechPlan::Make(Piece& piece) {
  std::string text;
  std::vector<Place> places = std::move(carryPlaces_);
  carryPlaces_.clear();
  // The last sentence end, comma and blank seen (the length of the text up to them).
  std::size_t stopAt = 0, commaAt = 0, blankAt = 0;
  auto append = [&](char c, char next) {
    text.push_back(c);
    const bool blankNext = next == '\0' || Blank(next);
    if ((c == '.' || c == '!' || c == '?') && blankNext) stopAt = text.size();
    else if (c == ',' && blankNext) commaAt = text.size();
    else if (Blank(c)) blankAt = text.size();
  };
  {
    const std::string carried = std::move(carryText_);
    carryText_.clear();
    for (std::size_t i = 0; i < carried.size(); ++i)
      append(carried[i], i + 1 < carried.size() ? carried[i + 1] : '\0');
  }

  bool full = false;
  while (!full && segment_ < segments_.size()) {
    const Segment& s = segments_[segment_];
    // A mark or a break stands between words: the text before it ends there ("fim.<mark/>Novo"
    // is two sentences, not one word).
    if (s.kind != Segment::Text && !text.empty() && !Blank(text.back()) && text.back() != kQuiraMark)
      append(' ', '\0');
    if (s.kind == Segment::Mark) {
      text.push_back(kQuiraMark);
      places.push_back({false, s.value, 0});
      ++segment_;
      offset_ = 0;
      continue;
    }
    if (s.kind == Segment::Break) {
      const long ms = std::strtol(s.value.c_str(), nullptr, 10);
      if (ms > 0) {
        text.push_back(kQuiraMark);
        places.push_back({true, {}, static_cast<int>(std::min<long>(ms, kLongestBreakMs))});
      }
      ++segment_;
      offset_ = 0;
      continue;
    }
    const std::string& value = s.value;
    while (offset_ < value.size()) {
      const char c = Normalize(value[offset_]);
      const char next = offset_ + 1 < value.size() ? Normalize(value[offset_ + 1]) : '\0';
      ++offset_;
      append(c, next);
      // The first piece is short (its sound is awaited), the others longer.
      const std::size_t enough = first_ ? std::min(pieceBytes_, kFirstPieceBytes) : pieceBytes_;
      if (stopAt == text.size() && text.size() >= enough && !RestShorterThan(enough / 2)) {
        full = true;
        break;
      }
      if (text.size() >= longestPiece_ && !Continuation(next)) {
        // Too long without a sentence end: cut at the last one, else a comma, else a blank;
        // what follows the cut begins the next piece.
        const std::size_t cut = stopAt ? stopAt : commaAt ? commaAt : blankAt ? blankAt : text.size();
        carryText_ = text.substr(cut);
        text.resize(cut);
        const auto carried = static_cast<std::size_t>(
            std::count(carryText_.begin(), carryText_.end(), kQuiraMark));
        carryPlaces_.assign(places.end() - static_cast<std::ptrdiff_t>(carried), places.end());
        places.resize(places.size() - carried);
        full = true;
        break;
      }
    }
    if (offset_ >= value.size()) {
      ++segment_;
      offset_ = 0;
    }
  }

  if (places.empty() && !SomethingToSay(text)) return false;

  // Whether more speech follows this piece: then its closing silence becomes the pause the
  // whole text has there, and the next piece's opening follows.
  bool more = SomethingToSay(carryText_);
  for (std::size_t i = segment_; !more && i < segments_.size(); ++i)
    if (segments_[i].kind == Segment::Text)
      more = SomethingToSay(std::string_view(segments_[i].value).substr(i == segment_ ? offset_ : 0));

  std::vector<std::string> raw;
  if (SomethingToSay(text)) raw = QuiraTextToMbrolaLines(QuiraInputText(text));
  auto sounding = [](const std::string& l) { return PhonemeLineMs(l) >= 0 && !IsSilenceLine(l); };
  if (more) {
    const auto lastSound = std::find_if(raw.rbegin(), raw.rend(), sounding);
    if (lastSound != raw.rend()) {
      const auto edge = lastSound.base();
      const std::size_t end = text.find_last_not_of(std::string(" ") + kQuiraMark);
      int pause = QuiraPauseAfter(end == std::string::npos ? ' ' : text[end]);
      if (pause <= 0) pause = QuiraPauseAfter(' ');
      std::vector<std::string> joined = JoinedEdge(edge, raw.end(), pause, true);
      raw.erase(edge, raw.end());
      raw.insert(raw.end(), joined.begin(), joined.end());
    }
  }
  if (!first_) {
    // A piece after a cut opens as a sentence inside the text does, not as a text does.
    const auto firstSound = std::find_if(raw.begin(), raw.end(), sounding);
    if (firstSound != raw.end()) {
      std::vector<std::string> joined = JoinedEdge(raw.begin(), firstSound, QuiraPauseAfter(' '), false);
      raw.erase(raw.begin(), firstSound);
      raw.insert(raw.begin(), joined.begin(), joined.end());
    }
  }
  first_ = false;

  double ms = 0;
  std::size_t place = 0;
  auto take = [&](const Place& p) {
    if (p.isBreak) {
      piece.lines.push_back("_ " + MsText(p.ms));
      ms += p.ms;
    } else {
      piece.marks.push_back({Samples(ms), p.name});
    }
  };
  for (const std::string& line : raw) {
    if (line == kQuiraMarkLine) {
      if (place < places.size()) take(places[place++]);
      continue;
    }
    const double d = PhonemeLineMs(line);
    if (d < 0) continue;
    piece.lines.push_back(line);
    ms += d;
  }
  // Marks the engine did not place (a text it reads as nothing) are reached at the end.
  for (; place < places.size(); ++place) take(places[place]);
  piece.samples = Samples(ms);
  return true;
}

}  // namespace falare::sdquira
