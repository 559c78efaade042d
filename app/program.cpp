#include "app/program.h"

#include <iostream>

#include "app/mxmsg.h"
#include "app/mxvars.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "speech/frontend/speech.h"
#include "speech/frontend/speech_config.h"

namespace falare {

void StartProgram() {
  ClearScreen();
  std::string directory = ReadSuiteSetting("MIXERFAL2", "DIRMIXERFAL");
  if (directory.empty()) directory = "c:\\falwin\\som\\mixerfal";
  InitSpeech(0, directory);
  SpeakMessage("MXINIC", 0);
  std::cout << " - v " << std::flush;
  WriteLineAndSpeak(kProgramVersion);
  std::cout << '\n' << std::flush;
  while (SpeechActive()) {
  }
  while (KeyWaiting()) GetKey();
}

void FinishProgram() {
  SpeakMessage("MXFIM", 1);
  EndSpeech();
  ConsoleDelay(1000);
  CloseConsole();
}

void RunMixerProgram() {
  StartProgram();
  // The mixer, line and control choices come with the mixer module; until then the first
  // screen stays until a key is pressed.
  GetKey();
  FinishProgram();
}

}  // namespace falare
