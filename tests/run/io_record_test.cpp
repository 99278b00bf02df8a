// Recorded input: the record layout, recording and playing back step by
// step, the end of a playback file and broken files.
#include "run/io_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "run/command_line.h"
#include "run/io_main.h"
#include "run/step_fixture.h"
#include "support/console_capture.h"
#include "support/fifo_peer.h"
#include "support/temp_dir.h"

namespace {

using Record = std::vector<uint8_t>;

// Two input states are compared through their encoded bytes, so padding inside the struct can't
// make equal states look different.
Record Encode(const SIOCommitted& state) {
  Record bytes(IO_RECORD_SIZE);
  IO_RecordEncode(state, bytes.data());
  return bytes;
}

class RecordedInput : public ::testing::Test {
 protected:
  // The whole hook table is copied first, because the stubs below overwrite two of its entries and
  // TearDown must put back what was there. The stubs keep the real keyboard and cursor out of the
  // results.
  void SetUp() override {
    m_system = g_InputSystem;
    g_InputSystem.KeyIsDown = [](uint32_t) { return false; };
    g_InputSystem.CursorScreenPosition = [](int32_t* x, int32_t* y) {
      *x = s_cursor;
      *y = -s_cursor;
    };
  }
  void TearDown() override {
    // A failed ASSERT leaves the test body with a recording or playback still open. TearDown still
    // runs, so the session ends here, before the hooks and options it ran under are reset and
    // before the temporary folder goes.
    IO_End();
    g_InputSystem = m_system;
    CommandLine_Free();
    g_RunnerOptions = SRunnerOptions{};
  }
  // IO_Init under the command line's options.
  static void Start(const std::string& commandLine) {
    // Tests call this twice or more, first to record and then to play back the same file. The
    // earlier session has to end before new options are parsed and the file is opened again.
    IO_End();
    Runner_ParseCommandLine(commandLine.c_str());
    IO_Init();
  }
  // A step of live input: messages, then the commit.
  static void LiveStep(int step) {
    // The stubbed cursor (100 + step) differs from the mouse message (step * 10), so a check can
    // tell which of the two a position came from. Step 3 gives a cursor x of 103 and a mouse x of
    // 30.
    s_cursor = 100 + step;
    IO_MouseMove(step * 10, step * 20);
    // The steps leave state behind on purpose. Key 66 goes down in step 2 and is not released, the
    // text "hi" of step 1 loses its last letter to character 8 in step 3, and from step 4 on key
    // 67 is pressed and released within one step. The checks after the end of a playback depend on
    // these.
    switch (step) {
      case 0: IO_KeyDown(65, false); break;
      case 1: IO_CharInput('h'); IO_CharInput('i'); IO_MouseDown(1, 0, 0); break;
      case 2: IO_KeyDown(66, false); IO_KeyUp(65); IO_OnWheelDown(0, 0, nullptr); break;
      case 3: IO_MouseUp(1, 0, 0); IO_CharInput(8); break;
      default: IO_KeyDown(67, false); IO_KeyUp(67); break;
    }
    IO_Update();
  }

  TempDir dir;
  test_support::ConsoleCapture log;
  // Static, so that the capture-free lambda installed in SetUp can read it.
  static inline int32_t s_cursor = 0;

 private:
  SInputSystem m_system{};
};

// The expected offsets are written out as numbers instead of being computed from the struct, so
// reordering or resizing a field fails here even if encoder and decoder still agree with each
// other. The values sit mostly at the first or last element of an array, where a wrong length
// shows.
TEST_F(RecordedInput, TheRecordLayoutIsTheDocumentedOne) {
  SIOCommitted state{};
  state.lastChar = 0x1234;
  state.string[0] = 'A';
  // The text has 1025 units, the last at index 1024. It starts at byte 2 and takes 2 * 1025 = 2050
  // bytes, which puts the next field at 2052.
  state.string[1024] = 0xBEEF;
  state.lastKey = 0x01020304;
  state.currentKey = 66;
  state.keyDown[65] = 1;
  state.keyReleased[1] = 1;
  state.keyPressed[255] = 1;
  state.lastButton[9] = 3;
  state.button[0] = -2;
  state.mouseDown[29] = 1;
  state.mouseReleased[0] = 1;
  state.mousePressed[1] = 1;
  state.wheelUp[9] = 1;
  state.wheelDown[0] = 1;
  state.cursorX = -1;
  state.cursorY = 7;
  state.mouseX = 0x7FFFFFFF;
  state.mouseY = 9;
  const Record r = Encode(state);
  // Joins four bytes with the lowest first. The top byte is made unsigned before the shift, since
  // 0xFF << 24 does not fit a signed int; four 0xFF bytes give 0xFFFFFFFF, which the outer cast
  // turns into -1.
  auto i32 = [&](size_t at) {
    return static_cast<int32_t>(r[at] | r[at + 1] << 8 | r[at + 2] << 16 | static_cast<uint32_t>(r[at + 3]) << 24);
  };
  EXPECT_EQ(r[0] | r[1] << 8, 0x1234);
  EXPECT_EQ(r[2], 'A');
  EXPECT_EQ(r[2 + 2 * 1024] | r[3 + 2 * 1024] << 8, 0xBEEF);
  EXPECT_EQ(i32(2052), 0x01020304);
  EXPECT_EQ(i32(2056), 66);
  // Three arrays of 256 key bytes follow one another at 2060, 2316 and 2572, and end at 2828.
  EXPECT_EQ(r[2060 + 65], 1);
  EXPECT_EQ(r[2316 + 1], 1);
  EXPECT_EQ(r[2572 + 255], 1);
  // Element 9 of ten 4-byte values lies 36 bytes in; the next array begins at 2828 + 40 = 2868.
  EXPECT_EQ(i32(2828 + 36), 3);
  EXPECT_EQ(i32(2868), -2);
  EXPECT_EQ(r[2908 + 29], 1);
  EXPECT_EQ(r[2938], 1);
  EXPECT_EQ(r[2968 + 1], 1);
  EXPECT_EQ(r[2998 + 9], 1);
  EXPECT_EQ(r[3008], 1);
  EXPECT_EQ(i32(3018), -1);
  EXPECT_EQ(i32(3022), 7);
  EXPECT_EQ(i32(3026), 0x7FFFFFFF);
  // The last field ends at 3030 + 4 = 3034, the full record size.
  EXPECT_EQ(i32(3030), 9);
  SIOCommitted back{};
  // Decoding and encoding again must give the same bytes. A field the decoder skipped would stay
  // zero in the fresh struct and show up as a difference.
  IO_RecordDecode(r.data(), &back);
  EXPECT_EQ(Encode(back), r);
}

TEST_F(RecordedInput, APlaybackRepeatsTheRecordedStepsThenFreezesWithLiveInputKeptOut) {
  // One more than the number of cases in LiveStep, so its default case runs twice.
  constexpr int kSteps = 6;
  const std::string file = dir.File("run.rec");
  Start("-record \"" + file + "\"");
  ASSERT_TRUE(IO_Recording());
  std::vector<Record> recorded;
  std::vector<int32_t> lengths;
  for (int step = 0; step < kSteps; ++step) {
    LiveStep(step);
    recorded.push_back(Encode(g_IOCommitted));
    // The text length lives outside the committed state and so outside the encoded bytes, which is
    // why it is collected and compared separately.
    lengths.push_back(g_IOStringLength);
    // Each record is on disk once its step has committed: after the header,
    // per step its (here empty) readings and its record.
    EXPECT_EQ(ReadFileBytes(file).size(),
              static_cast<size_t>(IO_RECORD_HEADER_SIZE + (step + 1) * (4 + IO_RECORD_SIZE)));
  }
  IO_End();

  Start("-playback \"" + file + "\"");
  ASSERT_TRUE(IO_PlayingBack());
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step + 1));
    IO_KeyDown(90, false);  // live input: never seen
    IO_CharInput('z');
    IO_Update();
    EXPECT_EQ(Encode(g_IOCommitted), recorded[static_cast<size_t>(step)]);
    EXPECT_EQ(g_IOStringLength, lengths[static_cast<size_t>(step)]);
    // The stubbed cursor still stands at 105 from the last live step, so a position taken from it
    // would not match step * 10.
    EXPECT_EQ(IO_GetRawMouseX(0), step * 10) << "the window position follows the recorded mouse";
  }
  // The state after the sixth and last record, which the steps past the end have to hold on to.
  const SIOCommitted last = g_IOCommitted;
  // Two steps, because the first one runs into the end of the file and the second shows that the
  // frozen state lasts.
  for (int extra = 0; extra < 2; ++extra) {
    IO_KeyDown(91, false);
    IO_Update();
    EXPECT_TRUE(IO_KeyIsDown(66)) << "held keys stay held";
    // Key 67 was pressed and released in the last recorded step. Such one-step events must be
    // cleared once the records run out, or they would fire again in each later step; key 91 is
    // live input and must not appear.
    EXPECT_FALSE(IO_KeyWasPressed(67) || IO_KeyWasReleased(67) || IO_KeyWasPressed(91) || IO_KeyIsDown(91));
    EXPECT_FALSE(IO_WheelDown(0));
    EXPECT_EQ(IO_MouseX(), last.mouseX);
    // What remains of "hi" after character 8 took off the last letter in step 3.
    EXPECT_STREQ(IO_GetKeyboardString(), "h");
  }
  EXPECT_EQ(log.text, "") << "a file of whole records ends without a word";
}

// Three steps that read the clock, the step time, the real frame rate and
// the focus, after a start that read the clock once.
struct ReadingsSeen {
  int64_t start = 0;
  std::vector<std::vector<int64_t>> steps;
  std::vector<double> rates;
};
// The offset shifts the live values handed in, so a run with another offset gives the same results
// only if the recorded values replace them: the first clock value is 1000 live, and a playback
// offering 1100 must still return 1000. The calls come in a fixed order, because a playback
// expects the kinds in the order they were recorded.
ReadingsSeen TakeReadings(int64_t offset, const std::function<void(int)>& step) {
  ReadingsSeen seen;
  seen.start = IO_Reading(EInputReading::kClock, 1000 + offset);
  for (int i = 0; i < 3; ++i) {
    step(i);
    // A braced list is evaluated from left to right, so the step time is asked for before the
    // focus.
    seen.steps.push_back({IO_Reading(EInputReading::kStepTime, 16000 + i + offset),
                          IO_Reading(EInputReading::kFocus, (i + offset) % 2)});
    seen.rates.push_back(IO_RealReading(EInputReading::kRealFrameRate, 59.5 + i + static_cast<double>(offset)));
  }
  return seen;
}

// Drawing advances both generators, so equal lists mean equal starting states and not just equal
// seeds.
std::vector<uint32_t> Draws() {
  std::vector<uint32_t> out;
  for (int i = 0; i < 20; ++i) out.push_back(Random_Next());
  out.push_back(static_cast<uint32_t>(CRandom_Next()));
  return out;
}

TEST_F(RecordedInput, APlaybackGivesTheRecordedReadingsAndStartsTheGeneratorsWhereTheRecordingDid) {
  // The generators are global, so their state is kept here and put back at the end for the tests
  // that follow.
  const SRandomState saved = Random_Save();
  const uint32_t savedC = CRandom_State();
  const std::string file = dir.File("readings.rec");
  // The recording starts from a state that the seed alone doesn't describe: one number has already
  // been drawn and the old version is switched on.
  Random_SetSeed(77);
  Random_Next();
  Random_UseOldVersion(true);
  CRandom_Seed(5);
  Start("-record \"" + file + "\"");
  // Drawn right after the start, at the same point where the playback draws, so both lists begin
  // at the state the recording began with.
  const std::vector<uint32_t> drawn = Draws();
  std::vector<Record> recorded;
  const ReadingsSeen live = TakeReadings(0, [&](int i) {
    LiveStep(i);
    recorded.push_back(Encode(g_IOCommitted));
  });
  IO_End();

  // Sets both generators to something else, so only the file can bring back the recording's state.
  Random_SetSeed(3);
  Random_UseOldVersion(false);
  CRandom_Seed(9);
  Start("-playback \"" + file + "\"");
  EXPECT_EQ(Draws(), drawn) << "both generators start where the recording's did";
  const ReadingsSeen played = TakeReadings(100, [&](int i) {
    IO_Update();
    EXPECT_EQ(Encode(g_IOCommitted), recorded[static_cast<size_t>(i)]);
  });
  EXPECT_EQ(played.start, live.start);
  EXPECT_EQ(played.steps, live.steps);
  EXPECT_EQ(played.rates, live.rates);
  // Three records were written, so this fourth step is the first one past the end.
  IO_Update();
  EXPECT_EQ(IO_Reading(EInputReading::kClock, 42), 42) << "after the last record the clock is live";
  EXPECT_EQ(log.text, "");
  Random_Restore(saved);
  CRandom_Seed(savedC);
}

TEST_F(RecordedInput, AFileOfRecordsWithoutAHeaderStillPlaysWithLiveReadingsAndTheGeneratorsLeftAlone) {
  const std::string file = dir.File("old.rec");
  std::vector<Record> written;
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 2; ++i) {
      SIOCommitted state{};
      state.keyDown[70 + i] = 1;
      state.mouseX = 5 + i;
      written.push_back(Encode(state));
      out.write(reinterpret_cast<const char*>(written.back().data()), IO_RECORD_SIZE);
    }
  }
  const SRandomState saved = Random_Save();
  Random_SetSeed(31);
  Start("-playback \"" + file + "\"");
  // The file carries no generator state, so the seed set before the start must still be there.
  EXPECT_EQ(Random_GetSeed(), 31u);
  for (int i = 0; i < 2; ++i) {
    IO_Update();
    EXPECT_EQ(Encode(g_IOCommitted), written[static_cast<size_t>(i)]);
    EXPECT_EQ(IO_Reading(EInputReading::kClock, 10 + i), 10 + i);
  }
  EXPECT_EQ(log.text, "");
  Random_Restore(saved);
}

TEST_F(RecordedInput, APlaybackThatLeavesTheRecordedRunSaysSoOnceAndReadsLiveFromThere) {
  const std::string file = dir.File("two.rec");
  Start("-record \"" + file + "\"");
  std::vector<Record> recorded;
  for (int step = 0; step < 3; ++step) {
    LiveStep(step);
    recorded.push_back(Encode(g_IOCommitted));
    // Two clock readings follow each commit, 10 and then 20. The cases below leave this pattern in
    // the first step.
    IO_Reading(EInputReading::kClock, 10);
    IO_Reading(EInputReading::kClock, 20);
  }
  IO_End();
  struct LeavingCase {
    const char* name;
    std::vector<EInputReading> read;  // in the first step
    int64_t lastLive;                 // what the last of them gives
    const char* said;
  };
  const EInputReading clock = EInputReading::kClock;
  // The first case gets the recorded 10, then asks for the focus and receives the live 1. The
  // second gets 10 and 20, and the third clock is live. The third gets 10, and its unread second
  // reading is noticed only when the next step reaches the following record.
  const LeavingCase cases[] = {
      {"another kind", {clock, EInputReading::kFocus}, 1, "read the window focus where the recording holds the clock"},
      {"one more", {clock, clock, clock}, 1, "read the clock where the recording holds no more readings"},
      {"one fewer", {clock}, 10, "read 1 of the 2 readings recorded before the next record"},
  };
  for (const LeavingCase& c : cases) {
    SCOPED_TRACE(c.name);
    log.text.clear();
    Start("-playback \"" + file + "\"");
    IO_Update();
    int64_t last = 0;
    for (EInputReading kind : c.read) last = IO_Reading(kind, 1);
    EXPECT_EQ(last, c.lastLive);
    for (int step = 1; step < 3; ++step) {
      IO_Update();
      EXPECT_EQ(Encode(g_IOCommitted), recorded[static_cast<size_t>(step)]) << "the input still plays";
      EXPECT_EQ(IO_Reading(clock, 7), 7) << "the readings are live";
    }
    EXPECT_TRUE(log.Has(c.said)) << log.text;
    // The first and last places of the phrase coincide only if it doesn't occur twice.
    EXPECT_EQ(log.text.find("no longer matches"), log.text.rfind("no longer matches")) << "said once";
  }
}

TEST_F(RecordedInput, ALastRecordCutShortIsNotPlayedAndSaidSo) {
  const std::string file = dir.File("cut.rec");
  Start("-record \"" + file + "\"");
  for (int step = 0; step < 2; ++step) LiveStep(step);
  // The second step is the last whole record, so its state is what the playback must end on.
  const Record second = Encode(g_IOCommitted);
  IO_End();
  {
    // A third record of which only its first 100 bytes made it: a text and
    // no keys.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << std::string(100, 'Q');
  }
  Start("-playback \"" + file + "\"");
  IO_Update();
  IO_Update();
  EXPECT_EQ(Encode(g_IOCommitted), second);
  // The third step meets the cut record. Button 1 and the letter 'i' both come from step 1 and
  // would be lost if the cut bytes were taken as a state.
  IO_Update();
  EXPECT_TRUE(IO_Button_Down(1, 0)) << "the state of the last whole record, not the cut one";
  EXPECT_EQ(IO_GetLastChar(), 'i');
  EXPECT_TRUE(log.Has("ends in a record cut short: record 3 holds 100 of 3034 bytes and is not played")) << log.text;
}

TEST_F(RecordedInput, PlaybackWinsOverRecordingAndTheLaterOptionNamesTheFile) {
  const std::string a = dir.File("a.rec"), b = dir.File("b.rec");
  {
    std::ofstream out(b, std::ios::binary);
    SIOCommitted state{};
    state.keyDown[77] = 1;
    const Record r = Encode(state);
    out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
  }
  Start("-record \"" + a + "\" -playback \"" + b + "\"");
  EXPECT_TRUE(IO_PlayingBack());
  EXPECT_FALSE(IO_Recording());
  IO_Update();
  EXPECT_TRUE(IO_KeyIsDown(77));
  // The session is closed before looking for the file, so a file made as late as the end of the
  // session would be found too.
  IO_End();
  EXPECT_FALSE(FileExists(a)) << "nothing is recorded";
}

TEST_F(RecordedInput, ATextWithoutItsTerminatorIsCutAt1024Units) {
  const std::string file = dir.File("long.rec");
  {
    SIOCommitted state{};
    // Fills the last unit as well, so the text has no zero to stop at. Reading it must end after
    // 1024 of the 1025 units.
    for (uint16_t& unit : state.string) unit = 'W';
    const Record r = Encode(state);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the playback opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(r.data()),
                                                static_cast<std::streamsize>(r.size()));
  }
  Start("-playback \"" + file + "\"");
  IO_Update();
  EXPECT_EQ(IO_GetKeyboardString(), std::string(1024, 'W'));
  EXPECT_EQ(g_IOStringLength, 1024);
}

TEST_F(RecordedInput, BrokenPlaybackFilesPlayNothingKeepLiveInputOutAndSaySo) {
  const std::string empty = dir.File("empty.rec");
  std::ofstream(empty).close();
  const std::string folder = dir.File("folder.rec");
  mkdir(folder.c_str(), 0700);
  // A FIFO is never opened: a waiting open would hold the start.
  FifoPeer fifo(dir.File("pipe.rec"));
  ASSERT_TRUE(fifo.made());
  struct BrokenCase {
    std::string commandLine;
    const char* said;  // on the runner log; "" for nothing
  };
  // Files with a header: cut short, of an unknown version, with readings
  // that claim more than a step holds.
  uint8_t header[IO_RECORD_HEADER_SIZE];
  IO_RecordHeader(header);
  const std::string whole(reinterpret_cast<const char*>(header), sizeof header);
  std::string version1 = whole;
  version1[8] = 1;
  const std::string cut = dir.File("cut-header.rec"), old = dir.File("version1.rec"), many = dir.File("many.rec");
  std::ofstream(cut, std::ios::binary) << whole.substr(0, 40);
  // What follows the changed byte is well formed, a zero count of readings and one whole record,
  // so only the version can be the reason for refusing it.
  std::ofstream(old, std::ios::binary) << version1 << std::string(4, '\0') << std::string(IO_RECORD_SIZE, '\0');
  std::ofstream(many, std::ios::binary) << whole << std::string(4, '\xFF') << std::string(IO_RECORD_SIZE, '\0');
  // The pipe and /dev/zero would hold up a careless reader, one by waiting for a writer and the
  // other by having no end. Both must be turned down like a missing file.
  const BrokenCase cases[] = {
      {"-playback \"" + cut + "\"", "has a header that cannot be read: nothing is played"},
      {"-playback \"" + old + "\"", "has a header that cannot be read: nothing is played"},
      {"-playback \"" + many + "\"", "has readings after record 0 that cannot be read: the playback ends there"},
      {"-playback \"" + dir.File("missing.rec") + "\"", "Unable to open the input playback file"},
      {"-playback \"" + folder + "\"", "Unable to open the input playback file"},
      {"-playback \"" + dir.File("pipe.rec") + "\"", "Unable to open the input playback file"},
      {"-playback /dev/zero", "Unable to open the input playback file"},
      {"-playback", "-playback names no file"},
      {"-playback \"" + empty + "\"", ""},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.commandLine);
    log.text.clear();
    Start(c.commandLine);
    // A playback that could not start still counts as one. That keeps live input out, so key 65
    // has no effect in either step.
    EXPECT_TRUE(IO_PlayingBack());
    for (int step = 0; step < 2; ++step) {
      IO_KeyDown(65, false);
      IO_Update();
      EXPECT_FALSE(IO_KeyWasPressed(65) || IO_KeyIsDown(65));
    }
    if (c.said[0] != '\0') {
      EXPECT_TRUE(log.Has(c.said)) << log.text;
    } else {
      // An empty file holds no broken record and ends in silence, just like a file of whole
      // records.
      EXPECT_EQ(log.text, "");
    }
  }
  EXPECT_EQ(fifo.opened(), 0);
}

TEST_F(RecordedInput, ARecordFileThatCannotBeMadeIsSaidAndRecordsNothing) {
  Start("-record \"" + dir.File("no/such/folder/x.rec") + "\"");
  // A step without any input, to show that stepping works with no file behind the recording.
  IO_Update();
  LiveStep(0);
  EXPECT_TRUE(log.Has("Unable to open the input record file")) << log.text;
  EXPECT_TRUE(IO_KeyIsDown(65)) << "live input still plays";
}

class RecordedPlaythrough : public StepTest {
 protected:
  void TearDown() override {
    IO_End();
    CommandLine_Free();
    g_RunnerOptions = SRunnerOptions{};
    // The base class goes last, after the input session has ended and the options are back at
    // their defaults.
    StepTest::TearDown();
  }
  // The rows each of the steps ran, with the messages of each step sent
  // before it.
  std::vector<std::vector<int>> Play(const std::string& commandLine, bool live) {
    IO_End();
    Runner_ParseCommandLine(commandLine.c_str());
    IO_Init();
    std::vector<std::vector<int>> rows;
    for (int step = 0; step < 5; ++step) {
      // Key 65 is held during steps 1 and 2, the mouse is pressed in step 2 and the key is
      // released in step 3. The expected rows follow from this.
      if (live && step == 1) IO_KeyDown(65, false);
      if (live && step == 2) IO_MouseDown(1, 3, 4);
      if (live && step == 3) IO_KeyUp(65);
      // Key 66 has an event of its own, row 4, so live input that leaked into a playback would
      // show up in the rows.
      if (!live) IO_KeyDown(66, false);  // never seen during playback
      // Cleared per step, so that the rows read afterwards belong to this step alone.
      ClearLog();
      Run_GameStep();
      rows.push_back(Rows());
    }
    return rows;
  }
  TempDir dir;
};

TEST_F(RecordedPlaythrough, APlaybackRunsTheGameThroughTheSameEventsAsItsRecording) {
  ASSERT_TRUE(Load([](gamedata::Writer& w) {
    w.AddObjt({MakeObject("obj_player", {{EVENT_KEYPRESS, 65, 1},
                                         {EVENT_KEYBOARD, 65, 2},
                                         {EVENT_KEYRELEASE, 65, 3},
                                         {EVENT_KEYBOARD, 66, 4},
                                         {EVENT_MOUSE, EV_MOUSE_GLOBAL_LEFT_PRESS, 5}})});
  }));
  TestRoom room;
  room.Create(0);
  const std::string file = dir.File("play.rec");
  const auto recorded = Play("-record \"" + file + "\"", true);
  // In step 1 the held-key row 2 runs before the press row 1. Step 2 still has key 65 held and
  // adds the mouse press, row 5. Step 3 gives only the release row 3, since the key is no longer
  // held, and steps 0 and 4 run nothing.
  EXPECT_EQ(recorded, (std::vector<std::vector<int>>{{}, {2, 1}, {2, 5}, {3}, {}}));
  EXPECT_EQ(Play("-playback \"" + file + "\"", false), recorded);
}

}  // namespace
