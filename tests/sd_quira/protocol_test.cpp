// sd_quira driven through its standard input as Speech Dispatcher drives it: tables of
// exchanges (bad commands included), then speech with events, stopping and pausing. Sound goes
// to SDL's dummy driver, which takes samples at the pace of a real card, so no sound server is
// needed.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sd_quira/module_process.h"
#include "tools/sd_quira/quira_synth.h"

namespace {

namespace fs = std::filesystem;

using falare::sdquira::test::Module;

// The tests that need speech skip when this list is empty. The table exchanges need a voice even
// for their INIT replies.
bool VoiceInstalled() { return !falare::sdquira::InstalledBrazilianVoices().empty(); }

// The reply to INIT. A "299-" line continues the reply and "299 " ends it, as with the other
// multi-line replies below.
const std::vector<std::string> kInit = {"299-quira: Quira pronta", "299 OK LOADED SUCCESSFULLY"};
// An AUDIO block with no settings, closed by the "." line. The module then uses its own output
// (SDL's dummy driver in these tests).
const std::vector<std::string> kAudio = {"AUDIO", ".", };
// The fastest speech: the events are what these exchanges look at.
const std::vector<std::string> kFast = {"SET", "rate=100", "."};
const std::vector<std::string> kFastReply = {"203 OK RECEIVING SETTINGS", "203 OK SETTINGS RECEIVED"};

// The lines of `send` go out in one write. The lines of `want` are then read and compared one by
// one, in order.
struct Step {
  std::vector<std::string> send;
  std::vector<std::string> want;
};
struct Exchange {
  const char* name;
  bool init;  // INIT (and its reply) first
  std::vector<Step> steps;
};

// Each exchange runs in a fresh module process, so no settings or speaking state carry over from
// one exchange to the next.
TEST(SdQuiraProtocol, ExchangesGetTheirReplies) {
  if (!VoiceInstalled()) GTEST_SKIP() << "no Brazilian MBROLA voice installed";
  // Some rows rest on points that are easy to miss. LIST VOICES is answered before INIT, while
  // SPEAK and CHAR first take their body (202) and then refuse (401). A text line of ".." stands
  // for a line holding one dot. Each control character in an echoed method or mark name becomes
  // one blank: "b&#13;&#x0A;703 STOP" is reported as "b  703 STOP". A 5000-byte mark name is
  // reported cut to 1024 bytes.
  const Exchange table[] = {
      {"unknown commands",
       false,
       {{{"HELLO"}, {"300 ERR UNKNOWN COMMAND"}},
        {{""}, {"300 ERR UNKNOWN COMMAND"}},
        {{"speak"}, {"300 ERR UNKNOWN COMMAND"}},
        {{"SPEAK NOW"}, {"300 ERR UNKNOWN COMMAND"}},
        {{"\x01\xff\xfe garbage"}, {"300 ERR UNKNOWN COMMAND"}},
        {{std::string(100000, 'x')}, {"300 ERR UNKNOWN COMMAND"}}}},
      {"nothing speaks before INIT and AUDIO",
       false,
       {{{"LIST VOICES"}, {"200 OK VOICE LIST SENT"}},
        {{"AUDIO", "audio_output_method=pulse", "."},
         {"207 OK RECEIVING AUDIO SETTINGS", "300-quira: o módulo não foi iniciado (INIT)",
          "300 ERR NOT INITIALIZED"}},
        {{"SPEAK", "Olá", "."}, {"202 OK RECEIVING MESSAGE", "401 ERR NOT READY"}},
        {{"INIT"}, kInit},
        {{"CHAR", "a", "."}, {"202 OK RECEIVING MESSAGE", "401 ERR NOT READY"}}}},
      {"settings",
       true,
       {{{"SET", "rate=20", "pitch=-10", "pitch_range=50", "volume=0", "punctuation_mode=all",
          "spelling_mode=off", "cap_let_recogn=spell", "voice=male1", "language=pt-BR",
          "synthesis_voice=NULL", "punctuation_some=NULL", "."},
         {"203 OK RECEIVING SETTINGS", "203 OK SETTINGS RECEIVED"}},
        {{"SET", "rate=depressa", "."}, {"203 OK RECEIVING SETTINGS", "303 ERR INVALID PARAMETER"}},
        {{"SET", "pitch", "."}, {"203 OK RECEIVING SETTINGS", "303 ERR INVALID PARAMETER"}},
        {{"SET", "=5", "."}, {"203 OK RECEIVING SETTINGS", "303 ERR INVALID PARAMETER"}},
        {{"SET", "punctuation_mode=algumas", "."},
         {"203 OK RECEIVING SETTINGS", "303 ERR INVALID PARAMETER"}},
        {{"SET", "spelling_mode=talvez", "."},
         {"203 OK RECEIVING SETTINGS", "303 ERR INVALID PARAMETER"}},
        // Numbers are on the daemon's -100..100 scale: the ends are taken, beyond them (or
        // past what an int holds) is refused rather than wrapped.
        {{"SET", "rate=-100", "pitch=100", "volume=-100", "pitch_range=100", "."}, kFastReply},
        {{"SET", "rate=99999999999", "."}, {"203 OK RECEIVING SETTINGS", "303 ERR INVALID PARAMETER"}},
        {{"SET", "rate=4294967296", "."}, {"203 OK RECEIVING SETTINGS", "303 ERR INVALID PARAMETER"}},
        {{"SET", "pitch=-200", "."}, {"203 OK RECEIVING SETTINGS", "303 ERR INVALID PARAMETER"}},
        {{"SET", "volume=101", "."}, {"203 OK RECEIVING SETTINGS", "303 ERR INVALID PARAMETER"}},
        {{"SET", "rate=-101", "."}, {"203 OK RECEIVING SETTINGS", "303 ERR INVALID PARAMETER"}},
        {{"SET", "pitch_range=1000", "."}, {"203 OK RECEIVING SETTINGS", "303 ERR INVALID PARAMETER"}},
        {{"SET", "rate=5x", "."}, {"203 OK RECEIVING SETTINGS", "303 ERR INVALID PARAMETER"}},
        {{"LOGLEVEL", "log_level=4", "."},
         {"207 OK RECEIVING LOGLEVEL SETTINGS", "203 OK SETTINGS RECEIVED"}},
        {{"DEBUG", "DEBUGGING=1", "."},
         {"207 OK RECEIVING DEBUG SETTINGS", "203 OK SETTINGS RECEIVED"}}}},
      {"audio methods the module cannot use",
       true,
       {{{"AUDIO", "audio_output_method=server", "."},
         {"207 OK RECEIVING AUDIO SETTINGS", "300-quira: saída de som não suportada: server",
          "300 ERR CANT INIT AUDIO"}},
        {{"AUDIO", "audio_output_method=nas", "."},
         {"207 OK RECEIVING AUDIO SETTINGS", "300-quira: saída de som não suportada: nas",
          "300 ERR CANT INIT AUDIO"}},
        // What is echoed back stays on its line.
        {{"AUDIO", "audio_output_method=n\ras\x01\x7f", "."},
         {"207 OK RECEIVING AUDIO SETTINGS", "300-quira: saída de som não suportada: n as  ",
          "300 ERR CANT INIT AUDIO"}}}},
      {"one-line messages",
       true,
       {{kAudio, {"207 OK RECEIVING AUDIO SETTINGS", "203 OK AUDIO INITIALIZED"}},
        {kFast, kFastReply},
        {{"CHAR", "a", "b", "."}, {"202 OK RECEIVING MESSAGE", "305 ERR BAD MESSAGE"}},
        {{"KEY", "."}, {"202 OK RECEIVING MESSAGE", "305 ERR BAD MESSAGE"}},
        {{"SOUND_ICON", "", "."}, {"202 OK RECEIVING MESSAGE", "305 ERR BAD MESSAGE"}},
        {{"CHAR", "a", "."}, {"202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN", "702 END"}},
        {{"KEY", "space", "."}, {"202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN", "702 END"}},
        {{"SOUND_ICON", "message", "."},
         {"202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN", "702 END"}}}},
      {"marks are reported in order, a dot line is text",
       true,
       {{kAudio, {"207 OK RECEIVING AUDIO SETTINGS", "203 OK AUDIO INITIALIZED"}},
        {kFast, kFastReply},
        {{"SPEAK", "<speak><mark name=\"zero\"/>Bom dia.<mark name=\"um\"/>", "..",
          "Tudo bem?<mark name=\"dois\"/></speak>", "."},
         {"202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN", "700-zero",
          "700 INDEX MARK", "700-um", "700 INDEX MARK", "700-dois", "700 INDEX MARK", "702 END"}},
        // Only marks, or nothing at all: still a begin and an end.
        {{"SPEAK", "<speak><mark name=\"so\"/></speak>", "."},
         {"202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN", "700-so", "700 INDEX MARK",
          "702 END"}},
        {{"SPEAK", "", "."}, {"202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN", "702 END"}},
        // A mark's name cannot forge a line: line ends and other controls become blanks.
        {{"SPEAK",
          "<speak><mark name=\"a&#10;702 END\"/>um<mark name=\"b&#13;&#x0A;703 STOP\"/>",
          std::string("<mark name=\"c\r\x01") + '\0' + "d\"/>dois</speak>", "."},
         {"202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN", "700-a 702 END",
          "700 INDEX MARK", "700-b  703 STOP", "700 INDEX MARK", "700-c   d", "700 INDEX MARK",
          "702 END"}},
        {{"SPEAK", "<speak><mark name=\"" + std::string(5000, 'n') + "\"/>x</speak>", "."},
         {"202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN",
          "700-" + std::string(1024, 'n'), "700 INDEX MARK", "702 END"}},
        // A lone "<" is text, a pause is no text: both messages are spoken to their end.
        {{"SPEAK", "<speak>tres < quatro<mark name=\"fim\"/></speak>", "."},
         {"202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN", "700-fim",
          "700 INDEX MARK", "702 END"}},
        {{"SPEAK", "<speak>a<break time=\"20ms\"/>b<mark name=\"m\"/></speak>", "."},
         {"202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN", "700-m", "700 INDEX MARK",
          "702 END"}},
        // STOP with nothing to stop has no answer: the next command's reply comes next.
        {{"STOP", "PAUSE", "QUIT"}, {"210 OK QUIT"}}}},
  };
  for (const Exchange& e : table) {
    SCOPED_TRACE(e.name);
    // The default config, with standard error left on the test's own, because no row reads the
    // log.
    Module m;
    // A child that failed to start would block every read below, so the whole test stops here.
    ASSERT_TRUE(m.Started());
    if (e.init) {
      m.SendLines({"INIT"});
      // ReadLine gives nullopt on timeout or end of output, which compares unequal to any expected
      // line.
      for (const std::string& w : kInit) ASSERT_EQ(m.ReadLine(), w);
    }
    for (const Step& s : e.steps) {
      m.SendLines(s.send);
      // Each expected line gets ReadLine's default 15 s bound. A missing line ends this exchange
      // through the ASSERT instead of misaligning every comparison after it.
      for (const std::string& w : s.want) {
        std::optional<std::string> got = m.ReadLine();
        ASSERT_TRUE(got.has_value()) << "no reply, expected: " << w;
        // Naming the first line sent (the command) tells which step gave the wrong reply.
        EXPECT_EQ(*got, w) << "after sending " << s.send.front();
      }
    }
    // Closing standard input after QUIT lets the module end even if it ignored the QUIT. Exit also
    // drains standard output while it waits, so unread replies cannot keep the child blocked on a
    // full pipe.
    m.SendLines({"QUIT"});
    m.CloseInput();
    // Whatever was still to come ends with the QUIT's reply, and the module exits.
    EXPECT_EQ(m.Exit(), 0);
  }
}

// For every installed voice, the list holds one "200-" line in the order InstalledBrazilianVoices
// returns them, followed by the closing line.
TEST(SdQuiraProtocol, VoiceListHasOneBrazilianVoicePerMbrolaVoice) {
  auto installed = falare::sdquira::InstalledBrazilianVoices();
  if (installed.empty()) GTEST_SKIP() << "no Brazilian MBROLA voice installed";
  Module m;
  // Both commands go out at once. Their replies arrive in command order, so the INIT reply is read
  // past first.
  m.SendLines({"INIT", "LIST VOICES"});
  m.ReadUntil("299 OK LOADED SUCCESSFULLY");
  std::vector<std::string> lines = m.ReadUntil("200 OK VOICE LIST SENT");
  // One line per voice plus the final "200 OK VOICE LIST SENT".
  ASSERT_EQ(lines.size(), installed.size() + 1);
  for (std::size_t i = 0; i < installed.size(); ++i) {
    EXPECT_EQ(lines[i], "200-" + installed[i].first + "\tpt-BR\tnone");
    // The second member of each installed pair must name an existing regular file.
    EXPECT_TRUE(fs::is_regular_file(installed[i].second)) << installed[i].second;
  }
}

// A long text: many sentences, speech for far longer than any bound below.
std::string LongText(int sentences, bool marks) {
  // With `marks`, mark i follows sentence i + 1 and is named __spd_id_i, counting from 0. The
  // pause test relies on this numbering.
  std::string text = "<speak>";
  for (int i = 0; i < sentences; ++i) {
    text += "Esta é a frase número " + std::to_string(i + 1) +
            " de um texto comprido, que a voz lê devagar, palavra por palavra, sem pressa. ";
    if (marks) text += "<mark name=\"__spd_id_" + std::to_string(i) + "\"/>";
  }
  return text + "</speak>";
}

// No kFast here: at the default rate, 60 sentences are still being spoken while the commands below
// are sent.
TEST(SdQuiraProtocol, StopEndsALongTextAndTheModuleTakesTheNext) {
  if (!VoiceInstalled()) GTEST_SKIP() << "no Brazilian MBROLA voice installed";
  Module m;
  m.SendLines({"INIT", "AUDIO", "."});
  m.ReadUntil("203 OK AUDIO INITIALIZED");
  m.SendLines({"SPEAK", LongText(60, false), "."});
  // ReadUntil returns every line up to and including "701 BEGIN", so this also checks that nothing
  // came before it.
  EXPECT_EQ(m.ReadUntil("701 BEGIN"),
            (std::vector<std::string>{"202 OK RECEIVING MESSAGE", "200 OK SPEAKING", "701 BEGIN"}));
  // Speaking: a second message is refused until this one has ended.
  m.SendLines({"SPEAK", "outra", "."});
  // The second message's body is still taken (202) before it is refused, and the first message
  // goes on speaking.
  EXPECT_EQ(m.ReadLine(), "202 OK RECEIVING MESSAGE");
  EXPECT_EQ(m.ReadLine(), "401 ERR ALREADY SPEAKING");
  m.SendLines({"STOP"});
  // STOP while speaking has only the 703 event as its answer, and the module is then free for the
  // next SPEAK.
  EXPECT_EQ(m.ReadLine(), "703 STOP");
  m.SendLines({"SPEAK", "Pronto.", "."});
  EXPECT_EQ(m.ReadUntil("702 END"), (std::vector<std::string>{"202 OK RECEIVING MESSAGE",
                                                               "200 OK SPEAKING", "701 BEGIN",
                                                               "702 END"}));
  m.SendLines({"QUIT"});
  // QUIT is answered before the module exits, and the exit status must be 0.
  EXPECT_EQ(m.ReadLine(), "210 OK QUIT");
  EXPECT_EQ(m.Exit(), 0);
}

// PAUSE takes effect only after a daemon mark has been reported, so the last three lines are
// always that mark's name, "700 INDEX MARK" and "704 PAUSE".
TEST(SdQuiraProtocol, PauseStopsRightAfterADaemonMark) {
  if (!VoiceInstalled()) GTEST_SKIP() << "no Brazilian MBROLA voice installed";
  Module m;
  m.SendLines({"INIT", "AUDIO", "."});
  m.ReadUntil("203 OK AUDIO INITIALIZED");
  m.SendLines(kFast);
  m.ReadUntil("203 OK SETTINGS RECEIVED");
  m.SendLines({"SPEAK", LongText(40, true), "."});
  m.ReadUntil("701 BEGIN");
  m.SendLines({"PAUSE"});
  std::vector<std::string> lines = m.ReadUntil("704 PAUSE");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.back(), "704 PAUSE");
  EXPECT_EQ(lines[lines.size() - 2], "700 INDEX MARK");
  // rfind with position 0 tests whether the line starts with "700-__spd_id_".
  EXPECT_EQ(lines[lines.size() - 3].rfind("700-__spd_id_", 0), 0u) << lines[lines.size() - 3];
  // Marks came in order and the text was not spoken to its end.
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2)
    EXPECT_EQ(lines[i], "700-__spd_id_" + std::to_string(i / 2));
  // Each mark takes two lines. All 40 would give at least 80 lines, so fewer than 80 shows the
  // speech stopped early.
  EXPECT_LT(lines.size(), 2u * 40);
}

// Standard input is closed mid-speech with no QUIT. The module must still exit, and with status 0.
TEST(SdQuiraProtocol, TheEndOfInputEndsTheModuleEvenWhileSpeaking) {
  if (!VoiceInstalled()) GTEST_SKIP() << "no Brazilian MBROLA voice installed";
  Module m;
  // Everything goes out in one write before any reply is read. The replies then arrive in command
  // order.
  m.SendLines({"INIT", "AUDIO", ".", "SPEAK", LongText(30, false), "."});
  m.ReadUntil("701 BEGIN");
  m.CloseInput();
  EXPECT_EQ(m.Exit(), 0);
}

}  // namespace
