// Numbers read aloud with recorded words: a whole number becomes its Brazilian Portuguese words
// (the unaccented forms "tres" and "cinquenta", which double as file names), and a text of such
// words is played as one continuous sound made of the word recordings of the letters directory.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace falare {

// Words of a value from 0 to 2147483647 (Windows-1252). "e " always stands before the last
// group of three digits: 1234 is "mil e duzentos e trinta e quatro", 1000 is "mil ".
// A negative value gives the words of its magnitude (callers pass none).
std::string NumberToWords(std::int32_t value);

// The recordings SpeakNumberWords plays for the words, in order: 8.3 base names without ".wav"
// ("_vinte", "_e", "_uma"). "dezessete" uses "_dezeset"; "ã" and "õ" lose their marks; with
// feminine set a last "um" or "dois" becomes "_uma" or "_duas".
std::vector<std::string> NumberWordFiles(std::string_view words, bool feminine);

// Plays the words as one sound: the data of each word file (after its 44-byte header) is
// gathered in a 30000-byte buffer, played whenever the next word would not fit and at the end.
// A missing file leaves a gap; a word longer than the buffer is cut to it. Returns when the
// sound has been played or a waiting key stopped it. Each word played is logged as a file.
void SpeakNumberWords(std::string_view words, bool feminine);

}  // namespace falare
