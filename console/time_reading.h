// The clock read aloud with recorded words (the line editor's time and date keys), and the
// clock readings the console offers to the rest of the program. Numbers are played with
// SpeakNumberWords, the fixed words ("_hora", "_de", weekday and month names) as message files
// of the letters directory.
#pragma once
#include <cstdint>

namespace falare {

// Today from the machine's local clock; weekday 0 = Sunday.
void CurrentDate(std::uint16_t& year, std::uint16_t& month, std::uint16_t& day, std::uint16_t& weekday);
// Now from the machine's local clock; hundredths = milliseconds div 10.
void CurrentTime(std::uint16_t& hour, std::uint16_t& minute, std::uint16_t& second,
                 std::uint16_t& hundredths);
// Weekday of a date of the Gregorian calendar (extended backwards), 0 = Sunday. A month outside
// 1..12 or a day outside the month still gives some weekday 0..6.
int WeekdayOf(int day, int month, int year);

// Hours in the feminine ("uma", "duas" hora/horas), then the minutes unless the hour is full.
void SpeakTime(std::uint16_t hour, std::uint16_t minute);
void SpeakCurrentTime();
// Weekday, day ("_primeir" for the first), "de", month, "de", year (in full only from 2000 to
// 2099: "dois mil", "e", the last two digits; before 2000 only the last two digits).
void SpeakDate(std::uint16_t day, std::uint16_t month, std::uint16_t year);
void SpeakCurrentDate();

}  // namespace falare
