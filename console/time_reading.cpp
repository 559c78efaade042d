/*
 * Reads the machine's local clock and speaks times and dates with recorded words. LocalNow takes
 * one system_clock reading and yields both the local calendar fields and the millisecond fraction.
 * CurrentDate and CurrentTime turn those fields into plain numbers. SpeakTime and SpeakDate play
 * number words and fixed message files in a set order, and the SpeakCurrent functions feed them
 * today's values. WeekdayOf gives the weekday name for a date by arithmetic alone, with no clock
 * reading.
 */
#include "console/time_reading.h"

#include <chrono>
#include <ctime>
#include <string>

#include "console/numbers.h"
#include "speech/frontend/speech.h"

namespace falare {
namespace {

constexpr const char* kWeekdays[7] = {"Domingo", "Segunda", "Terca", "Quarta",
                                      "Quinta",  "Sexta",   "Sabado"};
constexpr const char* kMonths[12] = {"Janeiro", "Fevereiro", "Marco",    "Abril",
                                     "Maio",    "Junho",     "Julho",    "Agosto",
                                     "Setembro", "Outubro",  "Novembro", "Dezembro"};

// The milliseconds come from the same time point as t, so the seconds and hundredths belong to one
// reading. If localtime gives null, every field of the result is zero.
std::tm LocalNow(int& milliseconds) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  milliseconds = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  if (const std::tm* p = std::localtime(&t)) local = *p;
  return local;
}

}  // namespace

void CurrentDate(std::uint16_t& year, std::uint16_t& month, std::uint16_t& day, std::uint16_t& weekday) {
  int ms;
  std::tm now = LocalNow(ms);
  // tm_year counts from 1900 and tm_mon from 0, so both are shifted here to the usual numbers.
  year = static_cast<std::uint16_t>(now.tm_year + 1900);
  month = static_cast<std::uint16_t>(now.tm_mon + 1);
  day = static_cast<std::uint16_t>(now.tm_mday);
  weekday = static_cast<std::uint16_t>(now.tm_wday);
}

void CurrentTime(std::uint16_t& hour, std::uint16_t& minute, std::uint16_t& second,
                 std::uint16_t& hundredths) {
  int ms;
  std::tm now = LocalNow(ms);
  hour = static_cast<std::uint16_t>(now.tm_hour);
  minute = static_cast<std::uint16_t>(now.tm_min);
  second = static_cast<std::uint16_t>(now.tm_sec);
  // Truncates the milliseconds, so 567 ms gives 56.
  hundredths = static_cast<std::uint16_t>(ms / 10);
}

int WeekdayOf(int day, int month, int year) {
  // Days since 1970-01-01 (a Thursday) by the civil-calendar count; the month is brought into
  // 1..12 first so that the arithmetic stays defined for any input.
  long long y = year, m = month;
  // Carries whole years out of the month. Month 13 of year Y becomes month 1 of Y+1. Month 0 gives
  // (-1)/12 = 0 and a negative remainder, so it becomes month 12 of Y-1.
  y += (m - 1) / 12 - ((m - 1) % 12 < 0 ? 1 : 0);
  m = ((m - 1) % 12 + 12) % 12 + 1;
  // January and February count as the last months of the year before, which puts the leap day at
  // the end of the shifted year.
  y -= m <= 2;
  // Each era is 400 years. Subtracting 399 first makes the division round down for negative years.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // Counts days from March 1. m=3 gives 0, and m=1 gives (153*10+2)/5 = 306.
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long days = era * 146097 + doe - 719468;
  // Adding 4 makes day 0 a Thursday. The double modulo keeps negative counts in 0..6, so days = -1
  // gives 3, a Wednesday.
  return static_cast<int>(((days + 4) % 7 + 7) % 7);
}

void SpeakTime(std::uint16_t hour, std::uint16_t minute) {
  SpeakNumberWords(NumberToWords(hour), true);
  // Only hours above 1 take the plural, so hour 0 also plays "_hora".
  PlayMessageFile(hour > 1 ? "_horas" : "_hora");
  if (minute != 0) {
    SpeakNumberWords(NumberToWords(minute), false);
    PlayMessageFile(minute > 1 ? "_minutos" : "_minuto");
  }
}

void SpeakCurrentTime() {
  std::uint16_t h, m, s, c;
  CurrentTime(h, m, s, c);
  SpeakTime(h, m);
}

void SpeakDate(std::uint16_t day, std::uint16_t month, std::uint16_t year) {
  // The weekday name becomes a message file name, for example "_Domingo".
  PlayMessageFile(std::string("_") + kWeekdays[WeekdayOf(day, month, year)]);
  if (day == 1) PlayMessageFile("_primeir");
  else SpeakNumberWords(NumberToWords(day), false);
  PlayMessageFile("_de");
  // Message names are cut to 8 characters, so "_Fevereiro" plays "_Feverei". A month outside 1..12
  // plays no month name, but both "_de" still play.
  if (month >= 1 && month <= 12) PlayMessageFile(("_" + std::string(kMonths[month - 1])).substr(0, 8));
  PlayMessageFile("_de");
  // For example, 2007 plays 2000, "_e" and then 7, while 1999 plays only 99.
  if (year >= 2000) SpeakNumberWords(NumberToWords(2000), false);
  if (year > 2000) PlayMessageFile("_e");
  if (year % 100 != 0) SpeakNumberWords(NumberToWords(year % 100), false);
}

void SpeakCurrentDate() {
  std::uint16_t y, m, d, w;
  CurrentDate(y, m, d, w);
  // The argument order here is day, month, year, unlike CurrentDate's year, month, day.
  SpeakDate(d, m, y);
}

}  // namespace falare
