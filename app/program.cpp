/*
 * RunMixerProgram runs start-up, then the nested menus. A mixer is chosen once, then destinations
 * are chosen repeatedly until the user gives up. Inside each destination, sources are chosen
 * repeatedly, each choice leading to the control menu. It then closes the mixer and shuts down
 * speech and the console.
 */
#include "app/program.h"

#include <iostream>

#include "app/mxajust.h"
#include "app/mxline.h"
#include "app/mxmsg.h"
#include "app/mxselmix.h"
#include "app/mxvars.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "speech/frontend/speech.h"
#include "speech/frontend/speech_config.h"

namespace falare {

std::string StartupNotice;

void StartProgram() {
  ClearScreen();
  std::string directory = ReadSuiteSetting("MIXERFAL2", "DIRMIXERFAL");
  // The default message directory is used when the suite setting is empty.
  if (directory.empty()) directory = "c:\\falwin\\som\\mixerfal";
  InitSpeech(0, directory);
  SpeakMessage("MXINIC", 0);
  std::cout << " - v " << std::flush;
  WriteLineAndSpeak(kProgramVersion);
  std::cout << '\n' << std::flush;
  if (!StartupNotice.empty()) WriteLineAndSpeak(StartupNotice);
  while (SpeechActive()) WaitMessage();
  while (KeyWaiting()) GetKey();
}

void FinishProgram() {
  SpeakMessage("MXFIM", 1);
  EndSpeech();
  // Waits 1000 before closing the console, after speech has ended.
  ConsoleDelay(1000);
  CloseConsole();
}

void RunMixerProgram() {
  StartProgram();
  if (ChooseMixer()) {
    DestinationChoice = 0;
    do {
      DestinationChoice = ChooseDestinationLine();
      if (DestinationChoice >= 0) {
        do {
          SourceChoice = ChooseSourceLine(DestinationChoice);
          if (SourceChoice >= 0) ChooseAndAdjustControls();
        } while (SourceChoice >= 0);
      }
      // A pause after each destination round, including the one where the user gave up.
      ConsoleDelay(500);
    } while (DestinationChoice >= 0);
  }
  CloseMixer();
  FinishProgram();
}

}  // namespace falare
