// The module's text handling: SSML into text, marks and pauses, Portuguese names of
// characters and keys, punctuation, and the settings' mapping.
#include <gtest/gtest.h>

#include "tools/sd_quira/module_text.h"

namespace falare::sdquira {
namespace {

// Builds Segment values of each kind. A break's length is a decimal string of milliseconds, so the
// expectations below compare pauses as strings, for example B("1500").
Segment T(std::string s) { return {Segment::Text, std::move(s)}; }
Segment M(std::string s) { return {Segment::Mark, std::move(s)}; }
Segment B(std::string ms) { return {Segment::Break, std::move(ms)}; }

// Each row parses one SSML input and compares it with the whole list of segments. Adjacent text
// merges into one segment: in "x<mark/>y" the nameless mark leaves a single T("xy"). Some tags
// leave one blank each: "a<br/>b<s>c</s><p>d</p>" gives "a", blank, "b", blank, "c", two blanks,
// "d", blank. Emphasis and prosody tags leave nothing. Text that is only blanks gives no segment
// at all, so "<speak>   </speak>" and "" both give an empty list.
TEST(SsmlText, TagsGoEntitiesComeMarksStay) {
  struct Case {
    const char* ssml;
    std::vector<Segment> want;
  };
  const Case cases[] = {
      {"<speak>Bom dia</speak>", {T("Bom dia")}},
      {"Texto simples", {T("Texto simples")}},
      {"<speak>a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos;</speak>", {T("a <b> & \"c\" 'd'")}},
      {"<speak>&#233;&#xE7;&#XE3;</speak>", {T("éçã")}},
      // Not entities: left as written.
      {"<speak>R&D &bogus; &#0; &#xD800; &</speak>", {T("R&D &bogus; &#0; &#xD800; &")}},
      {"<speak>Um <mark name=\"m1\"/>dois<mark name='m2'/> três</speak>",
       {T("Um "), M("m1"), T("dois"), M("m2"), T(" três")}},
      {"<speak><mark name=\"__spd_id_0\"/>Olá<mark name=\"__spd_id_1\"/></speak>",
       {M("__spd_id_0"), T("Olá"), M("__spd_id_1")}},
      // A mark's name carries entities; a mark without a name is only a tag.
      {"<mark name=\"a&amp;b\"/>x<mark/>y", {M("a&b"), T("xy")}},
      {"<speak>a<br/>b<s>c</s><p>d</p></speak>", {T("a b c  d ")}},
      {"<speak><!-- nada <mark name=\"x\"/> --><?xml x?>fim</speak>", {T("fim")}},
      {"<speak>   </speak>", {}},
      {"", {}},
      // A tag cut short by the end of the text is dropped.
      {"antes <mark name=\"x\"", {T("antes ")}},
      {"antes <mark name=\"x\" /", {T("antes ")}},
      {"antes <!-- sem fim", {T("antes ")}},
      // A "<" that begins no well-formed tag is text, and so is what follows it.
      {"<speak>tres < quatro e o resto...</speak>", {T("tres < quatro e o resto...")}},
      {"<speak>x <y e y> z</speak>", {T("x <y e y> z")}},
      {"<speak>1 <2 e 3<=4 <</speak>", {T("1 <2 e 3<=4 <")}},
      {"<speak>a <b c=\"<\"/> d</speak>", {T("a <b c=\"<\"/> d")}},
      {"<speak>a </ b> <! x> <? y</speak>", {T("a </ b> <! x> <? y")}},
      {"<speak>a<b</speak>", {T("a<b")}},
      // A quoted ">" stays inside its attribute; CDATA is text.
      {"<mark name=\"a>b\"/>c", {M("a>b"), T("c")}},
      {"<speak><![CDATA[x < y & z]]> fim</speak>", {T("x < y & z fim")}},
      {"<emphasis level=\"strong\">forte</emphasis> <prosody rate=\"fast\">rápido</prosody>",
       {T("forte rápido")}},
  };
  // Printing the input with a failure shows which row broke, since all rows share one EXPECT.
  for (const Case& c : cases) EXPECT_EQ(ParseSsml(c.ssml), c.want) << c.ssml;
}

// A time attribute wins over strength: "300ms" with "x-strong" gives 300. A unit is required.
// "1.5s" becomes 1500 and ".25s" becomes 250. "500" with no unit, "1e3ms" and "1.2.3s" are ignored
// and fall back to the 250 ms default. A negative time also falls back, to the strength when one
// is given: "-5s" with "weak" gives 150. Anything over the cap gives 10000, even a number too
// large for any integer. A pause that comes to zero, such as "0ms", "none" or the 0.4 ms of
// "0.0004s", yields no Break. Between words it leaves one blank, and on its own it leaves nothing.
TEST(SsmlText, BreaksArePausesInMilliseconds) {
  struct Case {
    const char* ssml;
    std::vector<Segment> want;
  };
  const Case cases[] = {
      {"a<break time=\"500ms\"/>b", {T("a"), B("500"), T("b")}},
      {"a <break time='1.5s'/> b", {T("a "), B("1500"), T(" b")}},
      {"<break time=\"2s\"></break>fim", {B("2000"), T(" fim")}},
      {"<break time=\" 20MS \"/>", {B("20")}},
      {"<break time=\"0.0004s\"/>", {}},
      {"<break time=\".25s\"/>", {B("250")}},
      // Without a time, the strength; without either, a medium pause.
      {"<break strength=\"x-weak\"/>", {B("100")}},
      {"<break strength=\"weak\"/>", {B("150")}},
      {"<break strength=\"medium\"/>", {B("250")}},
      {"<break/>", {B("250")}},
      {"<break strength=\"strong\"/>", {B("500")}},
      {"<break strength=\"x-strong\"/>", {B("1000")}},
      {"<break time=\"300ms\" strength=\"x-strong\"/>", {B("300")}},
      // No pause: the words are still kept apart.
      {"a<break strength=\"none\"/>b", {T("a b")}},
      {"a<break time=\"0ms\"/>b", {T("a b")}},
      // Absurd times are held to the longest pause; times that are no time are ignored.
      {"<break time=\"99999999999999999999999s\"/>", {B("10000")}},
      {"<break time=\"11s\"/>", {B("10000")}},
      {"<break time=\"-5s\" strength=\"weak\"/>", {B("150")}},
      {"<break time=\"500\"/>", {B("250")}},
      {"<break time=\"1e3ms\"/>", {B("250")}},
      {"<break time=\"1.2.3s\"/>", {B("250")}},
      {"<break time=\"ms\" strength=\"enorme\"/>", {B("250")}},
      // Marks and pauses keep their order.
      {"<mark name=\"m\"/><break time=\"1s\"/>x", {M("m"), B("1000"), T("x")}},
  };
  // Same check as the first table: the parsed list must equal the expected segments in order.
  for (const Case& c : cases) EXPECT_EQ(ParseSsml(c.ssml), c.want) << c.ssml;
}

// Every mark name must come out as a single line. Each line end, control character, NUL, C1
// control and Unicode separator becomes one blank. For example "\x01\x1f\x7f&#9;" becomes four
// blanks. The two-byte NEL (C2 85) becomes a single blank, not two. Names of ordinary non-ASCII
// letters and symbols are kept whole.
TEST(SsmlText, MarkNamesCannotForgeAProtocolLine) {
  // A name far longer than kLongestMarkName, so the last row checks that the name is cut to
  // exactly that many bytes.
  const std::string longName(100000, 'n');
  struct Case {
    std::string ssml;
    std::string want;
  };
  const Case cases[] = {
      {"<mark name=\"a&#10;702 END\"/>", "a 702 END"},
      {"<mark name=\"a&#13;702 END\"/>", "a 702 END"},
      {"<mark name=\"a&#x0A;b&#x0d;c\"/>", "a b c"},
      {"<mark name=\"a\n702 END\r\"/>", "a 702 END "},
      {std::string("<mark name=\"a") + '\0' + "b\"/>", "a b"},
      {"<mark name=\"\x01\x1f\x7f&#9;\"/>", "    "},
      // C1 controls and the Unicode line and paragraph separators end lines for some readers.
      {"<mark name=\"a\xC2\x85" "b&#x2028;c&#8233;d\"/>", "a b c d"},
      {"<mark name=\"ação ✓\"/>", "ação ✓"},
      {"<mark name=\"" + longName + "\"/>", std::string(kLongestMarkName, 'n')},
  };
  for (const Case& c : cases) {
    std::vector<Segment> got = ParseSsml(c.ssml);
    // Each input is only a mark, so any other count means part of the name leaked into text or was
    // split off. The 80-character cut keeps the failure message short for the 100000-byte name.
    ASSERT_EQ(got.size(), 1u) << c.ssml.substr(0, 80);
    EXPECT_EQ(got[0], M(c.want)) << c.ssml.substr(0, 80);
  }
}

// ProtocolText puts text on one line of at most `longest` bytes without splitting a UTF-8
// character. In "a\r\nb" both CR and LF become blanks ("a  b"). A 5-byte bound keeps two 2-byte
// "ã" (4 bytes) and drops the third rather than keeping half of it.
TEST(SsmlText, ProtocolTextIsOneLineCutBetweenCharacters) {
  struct Case {
    std::string text;
    std::size_t longest;
    std::string want;
  };
  const Case cases[] = {
      {"linha\n702 END", 100, "linha 702 END"},
      {"a\r\nb", 100, "a  b"},
      {"caminho: /usr/share/falare", 100, "caminho: /usr/share/falare"},
      {"abcdef", 3, "abc"},
      {"ããã", 5, "ãã"},      // 2 bytes each: the third does not fit whole
      {"a✓b", 3, "a"},        // ✓ is 3 bytes
      {"a\nb", 2, "a "},
      {"", 10, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ProtocolText(c.text, c.longest), c.want) << c.text;
}

// When the flag is set, capitals get "maiúsculo" appended. When it is not, "A" is named like "a".
// Empty input gives empty output.
TEST(SsmlText, CharactersHavePortugueseNames) {
  struct Case {
    const char* c;
    bool capitals;
    const char* want;
  };
  const Case cases[] = {
      {"a", false, "a"},          {"b", false, "bê"},          {"h", false, "agá"},
      {"w", false, "dáblio"},     {"A", false, "a"},           {"A", true, "a maiúsculo"},
      {"Ç", true, "cê cedilha maiúsculo"}, {"ç", true, "cê cedilha"},
      {"á", false, "a agudo"},    {"Ã", true, "a til maiúsculo"}, {"ô", false, "o circunflexo"},
      {" ", false, "espaço"},     {"0", false, "zero"},        {"7", false, "sete"},
      {".", false, "ponto"},      {",", false, "vírgula"},     {"?", false, "interrogação"},
      {"@", false, "arroba"},     {"\\", false, "barra invertida"}, {"€", false, "euro"},
      {"…", false, "reticências"}, {"", false, ""},
      // Without a name (or more than one character): as it is.
      {"ж", false, "ж"},          {"ab", false, "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(CharacterName(c.c, c.capitals), c.want) << c.c;
  // SpellOut names each character and joins the names with ", ". Here the capital A gets
  // "maiúsculo" because the flag is true.
  EXPECT_EQ(SpellOut("Ab1", true), "a maiúsculo, bê, um");
}

// Names joined by "_" are said with blanks between them, each part named on its own
// ("shift_kp-enter" gives "shift enter do teclado numérico"). "f" keys keep their number as
// digits. A "kp-" digit is spoken as a word. "shift_" has nothing after the underscore and is
// returned unchanged.
TEST(SsmlText, KeysHavePortugueseNames) {
  struct Case {
    const char* key;
    const char* want;
  };
  const Case cases[] = {
      {"space", "espaço"},
      {"a", "a"},
      {"A", "a"},
      {"ú", "u agudo"},
      {"$", "cifrão"},
      {"enter", "enter"},
      {"escape", "esc"},
      {"backspace", "retrocesso"},
      {"up", "seta para cima"},
      {"prior", "page up"},
      {"f5", "éfe 5"},
      {"f12", "éfe 12"},
      {"kp-enter", "enter do teclado numérico"},
      {"kp-5", "cinco do teclado numérico"},
      {"shift_a", "shift a"},
      {"control_alt_delete", "control alt delete"},
      {"shift_kp-enter", "shift enter do teclado numérico"},
      {"control", "control"},
      {"underscore", "sublinhado"},
      {"double-quote", "aspas"},
      // Unknown names are said as written.
      {"fantasia", "fantasia"},
      {"shift_", "shift_"},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyName(c.key), c.want) << c.key;
}

// One sentence with five marks is expanded in each mode, and the test checks which names appear.
// Some and Most behave alike on this text: both say "%" and "@", and neither says ",", "!" or ".".
// All says every mark.
TEST(SsmlText, PunctuationIsSpokenAsTheModeAsks) {
  const std::string text = "Olá, mundo! 50% @ casa.";
  struct Case {
    Punctuation mode;
    std::vector<const char*> said, unsaid;
  };
  const Case cases[] = {
      {Punctuation::None, {}, {"vírgula", "exclamação", "por cento", "arroba", "ponto"}},
      {Punctuation::Some, {"por cento", "arroba"}, {"vírgula", "exclamação", "ponto"}},
      {Punctuation::Most, {"por cento", "arroba"}, {"vírgula", "exclamação", "ponto"}},
      {Punctuation::All, {"vírgula", "exclamação", "por cento", "arroba", "ponto"}, {}},
  };
  for (const Case& c : cases) {
    const std::string out = ExpandPunctuation(text, c.mode);
    for (const char* w : c.said) EXPECT_NE(out.find(w), std::string::npos) << out;
    for (const char* w : c.unsaid) EXPECT_EQ(out.find(w), std::string::npos) << out;
  }
  // With None the output must equal the input byte for byte, not merely lack the names.
  EXPECT_EQ(ExpandPunctuation(text, Punctuation::None), text);
  // The parsed value goes into `p`. Only the four lower-case words are accepted, so "ALL" and ""
  // are refused.
  Punctuation p;
  for (const char* ok : {"none", "some", "most", "all"}) EXPECT_TRUE(ParsePunctuation(ok, p));
  for (const char* bad : {"", "ALL", "algumas"}) EXPECT_FALSE(ParsePunctuation(bad, p));
}

// These are the ends of the daemon's -100..100 scale. Values past an end are held to it: rate 500
// gives the same 0.25 as rate 100, and pitch -1000 gives the same 0.5 as pitch -100. Volume -100
// is full silence (gain 0).
TEST(SsmlText, SettingsMapAcrossTheWholeRange) {
  EXPECT_DOUBLE_EQ(RateToDurationFactor(0), 1.0);
  EXPECT_DOUBLE_EQ(RateToDurationFactor(100), 0.25);
  EXPECT_DOUBLE_EQ(RateToDurationFactor(-100), 2.5);
  EXPECT_DOUBLE_EQ(RateToDurationFactor(500), 0.25);
  EXPECT_DOUBLE_EQ(PitchToFactor(0), 1.0);
  EXPECT_DOUBLE_EQ(PitchToFactor(100), 2.0);
  EXPECT_DOUBLE_EQ(PitchToFactor(-100), 0.5);
  EXPECT_DOUBLE_EQ(PitchToFactor(-1000), 0.5);
  EXPECT_DOUBLE_EQ(VolumeToGain(0), 1.0);
  EXPECT_DOUBLE_EQ(VolumeToGain(-100), 0.0);
  EXPECT_DOUBLE_EQ(VolumeToGain(100), 1.5);
  // Each step of the daemon's scale changes the speech: faster is shorter, higher is higher.
  for (int v = -100; v < 100; ++v) {
    // The rate factor must fall strictly and the pitch factor rise strictly at each step. Volume
    // only has to be non-decreasing (EXPECT_LE), so equal gains on neighbouring steps pass.
    EXPECT_GT(RateToDurationFactor(v), RateToDurationFactor(v + 1)) << v;
    EXPECT_LT(PitchToFactor(v), PitchToFactor(v + 1)) << v;
    EXPECT_LE(VolumeToGain(v), VolumeToGain(v + 1)) << v;
  }
}

}  // namespace
}  // namespace falare::sdquira
