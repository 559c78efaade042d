// Telephone touch tones (DTMF) played from the recorded tone files of the letters directory.
#pragma once
#include <string>
#include <string_view>

namespace falare {

// The tone file of a key character ("0".."9", "#", "*"; "*" is dtmf_X.wav); empty for others.
std::string DtmfFileName(char key);
// Plays the tones of the text's characters: digits, "#" and "*" sound with a short gap after
// each, "," waits one second, anything else is skipped. Tones keep their pitch and length; a
// key ends them at once.
void PlayDtmf(std::string_view text);

}  // namespace falare
