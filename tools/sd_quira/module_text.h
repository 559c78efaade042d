// What the Speech Dispatcher module makes of the text it is given: SSML turned into plain text
// and index marks, characters and keys named in Portuguese,
// punctuation spelled out, and the daemon's -100..100 settings mapped onto Quira's factors.
// Everything here works on UTF-8.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace falare::sdquira {

// A piece of a message: text to speak, an index mark to report once the text before it has
// been heard, or a pause (its length in milliseconds as decimal text, "500").
struct Segment {
  enum Kind { Text, Mark, Break } kind = Text;
  std::string value;
  bool operator==(const Segment&) const = default;
};

// The longest pause a <break> gives, and the longest mark name kept (longer ones are cut).
constexpr int kLongestBreakMs = 10000;
constexpr std::size_t kLongestMarkName = 1024;

// SSML (or plain text) into text, marks and pauses: tags are dropped (a line break or a <p>/<s>
// separates words), entities are decoded, <mark name="..."/> becomes a Mark (its name made safe
// with ProtocolText), <break/> a Break: its time ("500ms", "1.5s", at most kLongestBreakMs), else
// its strength (none, x-weak .. x-strong), else a medium pause; a pause of 0 only separates
// words. A "<" that does not begin a well-formed tag is text; a tag cut short by the end of the
// text is dropped. Adjacent text is joined; text that is only blanks is kept out.
std::vector<Segment> ParseSsml(std::string_view ssml);

// Text from outside made fit to stand inside one line of the module's replies: every control
// character (C0, DEL, C1, and the Unicode line and paragraph separators), which could end the
// line and forge another, becomes a blank, and the text is cut to at most `longest` bytes,
// between characters.
std::string ProtocolText(std::string_view text, std::size_t longest = kLongestMarkName);

enum class Punctuation { None, Some, Most, All };
// "none", "some", "most", "all"; false for anything else.
bool ParsePunctuation(std::string_view value, Punctuation& mode);
// Punctuation spoken by name as the mode asks: "all" every sign, "most" all but . , ? ! ; : ,
// "some" only the signs that are seldom read out (@ # $ % & * + = / \ | < > ^ ~ _).
std::string ExpandPunctuation(std::string_view text, Punctuation mode);

// The Portuguese name of one character ("a", "bê", "espaço", "vírgula", "á" = "a agudo"),
// with " maiúsculo" after a capital letter when `sayCapital`. Empty for an empty string; a
// character without a name is given back as it is.
std::string CharacterName(std::string_view utf8Char, bool sayCapital);
// Every character of the text by its name, separated by commas (spelling mode).
std::string SpellOut(std::string_view text, bool sayCapital);
// The Portuguese name of a key as the daemon names it ("space", "control_alt_delete",
// "shift_kp-enter", "f5", "a").
std::string KeyName(std::string_view key);

// -100..100 (0 natural) onto Quira's factors; values outside the range are clamped.
double RateToDurationFactor(int rate);  // 0 -> 1.0, 100 -> 0.25 (four times faster), -100 -> 2.5
double PitchToFactor(int pitch);        // 0 -> 1.0, 100 -> 2.0, -100 -> 0.5
double VolumeToGain(int volume);        // 0 and above -> 1.0 .. 1.5, -100 -> 0 (silent)

}  // namespace falare::sdquira
