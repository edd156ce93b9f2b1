// Every text stands at its fixed place; the values carry blanks that wipe a
// longer value of before.
#include "polled/polled_screen.h"

#include "board/clock_class.h"
#include "board/model786.h"
#include "console/console.h"

void DrawPolledScreen(const Configuration& cfg) {
  const unsigned channel = cfg.channelCode >> 4;
  const unsigned subChannel = cfg.channelCode & kSubChannelBits;

  MoveCursor(15, 1);
  Print("POLLED  MENU   Vorlek Labs Model 786");
  MoveCursor(5, 3);
  // On both lines one blank behind a one-digit value erases the second digit
  // of an earlier one; a channel byte of 160 or more from a settings file
  // shows a two-digit channel until C brings it back to 0 or 1.
  Print(channel < 10 ? "C) A/D input Channel    %u " : "C) A/D input Channel    %u", channel);
  MoveCursor(5, 4);
  Print(subChannel < 10 ? "E) External sub-channel %u " : "E) External sub-channel %u", subChannel);
  MoveCursor(5, 5);
  Print("P) %s", cfg.polarity == kBipolarRange ? "biPolar " : "uniPolar");
  MoveCursor(40, 22);
  // Two blanks wipe what is left of a longer name shown before.
  Print("A/D clock %s  ", ClockClassInfoFor(cfg.calibrationTime).name);
  MoveCursor(43, 3);
  Print("A) Averaging            %-5u", cfg.averaging);
  MoveCursor(43, 4);
  Print("R) Recalibrate");
  MoveCursor(kDigitalInputLabelColumn, kDigitalInputRow);
  Print("%s%s", kDigitalInputLabel, DigitalInputText(cfg));
  MoveCursor(6, 11);
  Print("Millivolts\n");
  MoveCursor(1, kStatusRow);
  Print(" Press ESC for menu%46s", "");
}
