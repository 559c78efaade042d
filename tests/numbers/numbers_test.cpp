/*
 * Checks how numbers become Portuguese words and then recording names, and how weekdays and the
 * clock are read. It then drives the speech fixture to check what is heard. Spoken times and dates
 * must log the expected recordings in order. Number words are joined into device blocks of at most
 * 30000 bytes, and unreadable recordings are skipped. A key posted during playback stops the later
 * blocks.
 */
#include <gtest/gtest.h>

#include "console/numbers.h"
#include "console/time_reading.h"
#include "platform/text.h"
#include "tests/frontend/speech_fixture.h"

namespace falare::testing {
namespace {

using Items = std::vector<std::string>;

// Round thousands and millions end in a trailing space. After a larger group, a leading "mil" or
// "um mil" is joined with "e", as in 1001000.
TEST(NumberToWords, Table) {
  struct Case {
    std::int32_t value;
    std::string_view words;
  } cases[] = {
      {0, "zero"},
      {1, "um"},
      {17, "dezessete"},
      {21, "vinte e um"},
      {100, "cem"},
      {101, "cento e um"},
      {110, "cento e dez"},
      {999, "novecentos e noventa e nove"},
      {1000, "mil "},
      {1001, "mil e um"},
      {1234, "mil e duzentos e trinta e quatro"},
      {2000, "dois mil "},
      {2024, "dois mil e vinte e quatro"},
      {21000, "vinte e um mil "},
      {100100, "cem mil e cem"},
      {1000000, "um milhão "_w},
      {1001000, "um milhão e um mil "_w},  // only a leading "um mil" loses its "um"
      {1500000, "um milhão e quinhentos mil "_w},
      {2000000, "dois milhões "_w},
      {1000000000, "um bilhão "_w},
      {2147483647,
       "dois bilhões cento e quarenta e sete milhões quatrocentos e oitenta e tres mil e "
       "seiscentos e quarenta e sete"_w},
  };
  // The value is streamed on failure so that a failing row can be told apart from the others.
  for (const auto& c : cases) EXPECT_EQ(NumberToWords(c.value), c.words) << c.value;
}

// File names are cut to eight characters including the underscore, so "dezessete" gives
// "_dezeset". Feminine changes only um/dois (21 gives "_uma", 2 gives "_duas") and leaves
// "_duzento" and "_doze" as they are. A blank string gives no files.
TEST(NumberWordFiles, NamesAndFeminine) {
  struct Case {
    std::string words;
    bool feminine;
    Items files;
  } cases[] = {
      {NumberToWords(17), false, {"_dezeset"}},
      {NumberToWords(16), false, {"_dezesse"}},
      {NumberToWords(21), true, {"_vinte", "_e", "_uma"}},
      {NumberToWords(21), false, {"_vinte", "_e", "_um"}},
      {NumberToWords(21000), true, {"_vinte", "_e", "_um", "_mil"}},
      {NumberToWords(2), true, {"_duas"}},
      {NumberToWords(12), true, {"_doze"}},
      {NumberToWords(200), true, {"_duzento"}},
      {NumberToWords(1000000), true, {"_um", "_milhao"}},
      {NumberToWords(2000000), false, {"_dois", "_milhoes"}},
      {NumberToWords(1400), false, {"_mil", "_e", "_quatroc"}},
      {NumberToWords(50), false, {"_cinquen"}},
      {"dois trilhões "_w.data(), false, {"_dois", "_trilhoe"}},
      {"  ", false, {}},
  };
  // The words are printed through Cp1252ToUtf8, so accented words stay readable in failure output.
  for (const auto& c : cases)
    EXPECT_EQ(NumberWordFiles(c.words, c.feminine), c.files) << Cp1252ToUtf8(c.words);
}

// 0 is Sunday (1 March 2026 is spoken as "_Domingo" below) and 4 is Thursday (1 January 1970). The
// rows reach back to year 1 on the same calendar.
TEST(WeekdayOf, KnownDates) {
  struct Case {
    int d, m, y, weekday;
  } cases[] = {{1, 3, 2026, 0}, {1, 1, 1970, 4}, {1, 1, 2000, 6}, {29, 2, 2024, 4},
               {31, 12, 1999, 5}, {15, 10, 1582, 5}, {16, 12, 2026, 3}, {1, 1, 1, 1}};
  for (const auto& c : cases) EXPECT_EQ(WeekdayOf(c.d, c.m, c.y), c.weekday) << c.d << "/" << c.m << "/" << c.y;
  // Out of range input still gives a weekday.
  for (int m : {-13, 0, 13, 99}) {
    // Day 40 and months outside 1..12 must still give a result in 0..6 rather than fail.
    int w = WeekdayOf(40, m, 2026);
    EXPECT_TRUE(w >= 0 && w <= 6);
  }
}

TEST(Clock, CurrentDateAgreesWithWeekdayOf) {
  std::uint16_t y, m, d, w, h, mi, s, c;
  CurrentDate(y, m, d, w);
  CurrentTime(h, mi, s, c);
  // The weekday reported by CurrentDate must match the one computed from its own day, month and
  // year.
  EXPECT_EQ(w, WeekdayOf(d, m, y));
  EXPECT_LT(h, 24);
  EXPECT_LT(mi, 60);
  EXPECT_LT(c, 100);
}

class SpokenNumbersTest : public SpeechTest {};

// Hours take feminine forms and a plural only above one: 21:05 says "_uma _horas", while 1:01 and
// 0:30 say "_hora".
TEST_F(SpokenNumbersTest, TimesAndDatesPlayTheirWords) {
  MakeAllRecordings();
  SpyOnDevice(false);
  StartSpeech();
  struct Case {
    std::function<void()> speak;
    const char* what;
    Items files;
  } cases[] = {
      {[] { SpeakTime(21, 5); }, "21:05", {"_vinte", "_e", "_uma", "_horas", "_cinco", "_minutos"}},
      {[] { SpeakTime(1, 1); }, "1:01", {"_uma", "_hora", "_um", "_minuto"}},
      {[] { SpeakTime(2, 0); }, "2:00", {"_duas", "_horas"}},
      {[] { SpeakTime(0, 30); }, "0:30", {"_zero", "_hora", "_trinta", "_minutos"}},
      {[] { SpeakDate(1, 3, 2026); }, "1 March 2026",
       {"_Domingo", "_primeir", "_de", "_Marco", "_de", "_dois", "_mil", "_e", "_vinte", "_e", "_seis"}},
      {[] { SpeakDate(9, 9, 2000); }, "9 September 2000",
       {"_Sabado", "_nove", "_de", "_Setembr", "_de", "_dois", "_mil"}},
      {[] { SpeakDate(31, 12, 1999); }, "31 December 1999",
       {"_Sexta", "_trinta", "_e", "_um", "_de", "_Dezembr", "_de", "_noventa", "_e", "_nove"}},
      {[] { SpeakDate(1, 2, 2100); }, "1 February 2100",
       {"_Segunda", "_primeir", "_de", "_Feverei", "_de", "_dois", "_mil", "_e"}},
  };
  for (const auto& c : cases) {
    // Only the log entries added by this call are compared, since the log keeps growing across
    // cases.
    std::size_t before = Logged().size();
    c.speak();
    EXPECT_EQ(Logged(before), Files(c.files)) << c.what;
  }
}

// Words are packed into one block until the next word would pass 30000 bytes. For example,
// 16000+14000 fills one block and the 5000 starts a second, while 16000+14001 splits into two
// blocks.
TEST_F(SpokenNumbersTest, WordsBecomeOneSoundInPartsOfAtMost30000Bytes) {
  struct Case {
    std::vector<std::pair<std::string, std::uint32_t>> files;  // name, data bytes (0: missing)
    std::string words;
    std::vector<std::uint32_t> blocks;
  } cases[] = {
      // Three words fill one buffer: a single block, no gaps between words.
      {{{"_vinte", 1000}, {"_e", 300}, {"_um", 700}}, "vinte e um", {2000}},
      // A missing word leaves a gap, the others still play.
      {{{"_vinte", 1000}, {"_um", 700}}, "vinte e um", {1700}},
      // Exactly 30000 bytes fit; one more byte starts a second part.
      {{{"_cem", 16000}, {"_mil", 14000}, {"_e", 5000}}, "cem mil e", {30000, 5000}},
      {{{"_cem", 16000}, {"_mil", 14001}}, "cem mil", {16000, 14001}},
      // A word longer than the buffer is cut to it; one whose size minus the header does not
      // fit 16 bits is not wrapped around.
      {{{"_dez", 40000}}, "dez", {30000}},
      {{{"_dez", 65536 + 100}}, "dez", {30000}},
  };
  SpyOnDevice(false);
  StartSpeech();
  for (const auto& c : cases) {
    // The letters directory is rebuilt for each case so that a recording written for one case
    // cannot fill a gap in the next.
    std::filesystem::remove_all(letters_);
    std::filesystem::create_directories(letters_);
    for (const auto& [name, bytes] : c.files) WriteWav(letters_ / (name + ".wav"), bytes);
    // Only the blocks from this case's call are compared.
    device_.blocks.clear();
    SpeakNumberWords(c.words, false);
    EXPECT_EQ(device_.blocks, c.blocks) << c.words;
  }
}

TEST_F(SpokenNumbersTest, BrokenWordFilesAddNothing) {
  SpyOnDevice(false);
  StartSpeech();
  // A four-byte file is too short to hold a header.
  std::ofstream(letters_ / "_um.wav") << "RIFF";  // shorter than a header
  std::ofstream(letters_ / "_dois.wav");          // empty
  WriteWav(letters_ / "_e.wav", 300);
  SpeakNumberWords("um e dois", false);
  // Only "_e" yields sound and a log entry; the broken files contribute neither.
  EXPECT_EQ(device_.blocks, (std::vector<std::uint32_t>{300}));
  EXPECT_EQ(Logged(), Files({"_e"}));
}

TEST_F(SpokenNumbersTest, KeyStopsTheNumber) {
  MakeAllRecordings(20000);
  SpyOnDevice(true);
  // The key arrives as soon as the first block reaches the device.
  device_.onFirstWrite = [] { PostToConsole(platform::MsgChar, 'x'); };
  StartSpeech();
  SpeakNumberWords(NumberToWords(123456), false);  // several parts
  // With 20000-byte recordings, 123456 would need several blocks. Only the first block is written,
  // none stay queued, and the key is left waiting for the caller.
  EXPECT_EQ(device_.blocks.size(), 1u);           // the later parts are refused
  EXPECT_EQ(QueuedBlocks, 0);
  EXPECT_TRUE(KeyWaiting());
}

}  // namespace
}  // namespace falare::testing
