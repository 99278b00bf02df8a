// The high-score table: ten places of a name and a score, best first, kept
// for the whole run. It is loaded from "hiscore.dat" in the save area when
// the built-ins register and written back at shutdown when it changed.
//
// The file (little-endian): "HISC", an unsigned 32-bit size of the whole
// file, then ten records {u32 name length n, n bytes of name, 0xF0 filler
// up to the next multiple of 4, s32 score}.
//
// There is no high-score window: the display settings are only stored.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t HIGHSCORE_PLACES = 10;
// A name longer than this ends the loading of a file.
constexpr uint32_t HIGHSCORE_MAX_NAME = 256;

// The settings of the high-score window (stored, drawn by nothing).
struct SHighscoreSettings {
  int32_t windowColour = 15793151;
  int32_t colour1 = 255;
  int32_t colour2 = 0;
  int32_t background = -1;
  bool border = true;
  std::string fontName = "Times New Roman";
  int32_t fontSize = 12;
  std::string caption = "Top Ten Players";
  std::string nobody = "<nobody>";
  std::string closeHint = "press <Escape> to close";
};
extern SHighscoreSettings g_HighscoreSettings;

// Place 1..10: the name (null: the empty text) and the score; the changed
// flag is not touched. Other places are ignored.
void Highscore_Set(int32_t place, const char* name, int32_t score);
// Puts the score at the first place whose score is below it (an equal score
// goes after the existing one), moving the later places down and dropping
// the tenth; marks the table changed. Nothing when the score is not above
// the tenth.
void Highscore_Add(const char* name, int32_t score);
// Place 1..10; 0 and "" outside.
int32_t Highscore_GetValue(int32_t place);
const char* Highscore_GetName(int32_t place);
// Every place gets the nobody text and the score 0; the changed flag is not
// touched (a table only cleared at start is not written).
void Highscore_Clear();
bool Highscore_Changed();
void Highscore_MarkChanged();

// The table as the file holds it.
std::vector<uint8_t> Highscore_Encode();
// Reads a file's bytes into the table: nothing for a file not starting with
// "HISC" or whose size word is above its real size; otherwise the records
// in order until a name is longer than 256 bytes or a record does not fit
// in the bytes left (that place is left without a name, the later ones keep
// what they held). The changed flag is cleared in every case.
void Highscore_Decode(const uint8_t* data, size_t size);
// "hiscore.dat" of the save area into the table (as Highscore_Decode; a
// missing file clears only the changed flag).
void Highscore_Load();
// When changed: the table written to "hiscore.dat" in the save area; a
// failed write is skipped. The changed flag is cleared.
void Highscore_Save();
// Shows nothing: there is no high-score window.
void Highscore_Show();

// At runner initialisation: the table cleared, and the load added to the
// start of the built-in registration ("HighScore..").
void Highscore_Init();
