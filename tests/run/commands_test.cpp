// The instance, motion and file commands: destroy and change with their
// events, snapping and aiming, unpacking an archive into the save area (and
// refusing entry names that would leave it), saving the screen, no writer
// landing outside the save area or leaving half a file when killed, and the
// collision visitors' target rules.
#include <gtest/gtest.h>

#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "data/image_decode.h"
#include "data/save_area.h"
#include "platform/file_dialog.h"
#include "platform/os.h"
#include "run/commands.h"
#include "run/layers.h"
#include "run/runner.h"
#include "run/step_fixture.h"
#include "support/console_capture.h"
#include "support/fake_error_report.h"
#include "storage/load_save.h"
#include "support/temp_dir.h"

using gamedata::Writer;

namespace {

class Commands : public StepTest {
 protected:
  // Object numbers follow the order of the list: 0 is obj_a, 1 is obj_b and 2 is the child, whose
  // parent is 1. The last number of each event is its row, and the rows differ between objects, so
  // a logged row tells both which event ran and for which object.
  void LoadObjects() {
    ASSERT_TRUE(Load([](Writer& w) {
      const std::vector<EventSpec> events = {{EVENT_CREATE, 0, 1}, {EVENT_DESTROY, 0, 2}, {EVENT_CLEANUP, 0, 3},
                                             {EVENT_PRECREATE, 0, 4}};
      w.AddObjt({MakeObject("obj_a", events), MakeObject("obj_b", {{EVENT_CREATE, 0, 5}}),
                 MakeObject("obj_child_of_b", {}, 1)});
    }));
  }
};

TEST_F(Commands, DestroyRunsItsEventsOnceAndChangeRunsNoneForTheSameObject) {
  LoadObjects();
  TestRoom room;
  CInstance* a = room.Create(0);
  // Empties the log so that the comparison below sees the rows of the destroy calls alone.
  ClearLog();
  Command_InstanceDestroy(a);
  // The first call has marked the instance, so the second must add neither rows nor a second
  // count.
  Command_InstanceDestroy(a);
  EXPECT_EQ(Rows(), (std::vector<int>{2, 3}));
  EXPECT_TRUE(a->m_marked);
  EXPECT_EQ(Run_DestroyedInstanceCount, 1);

  CInstance* b = room.Create(0);
  ClearLog();
  Command_InstanceChange(b, 0, true);
  EXPECT_TRUE(s_log.empty()) << "changing into its own object runs nothing";
  Command_InstanceChange(b, 1, true);
  EXPECT_EQ(Rows(), (std::vector<int>{2, 3, 5})) << "destroy and clean up of the old object, create of the new";
  EXPECT_EQ(b->object_index, 1);
  // Object 77 does not exist: the change is reported and the instance stays an obj_b.
  Command_InstanceChange(b, 77, true);
  EXPECT_EQ(errors, (std::vector<std::string>{"Asking to change into non-existing object: 77"}));
  EXPECT_EQ(b->object_index, 1);
  // The loaded image has no sprites, so 5 names none. The error of the failed change is still in
  // the list, hence the look at its last entry.
  Command_InstanceSprite(b, 5);
  EXPECT_EQ(errors.back(), "Setting instance to non-existing sprite: 5");
}

TEST_F(Commands, RoomRequestsFollowTheRoomOrder) {
  // The order differs from the numbering on purpose of the cases below: room 2 is first and room 1
  // last. From room 0 the next is 1 and the previous is 2, and from room 1 there is no next,
  // although a room numbered 2 exists.
  roomOrder = {2, 0, 1};
  ASSERT_TRUE(Load([](Writer& w) {
    gamedata::Room room;
    room.name = "rm";
    w.AddRoom({room, room, room});
  }));
  struct Case {
    int32_t current;
    void (*command)();
    int32_t request;
    const char* error;
  };
  const Case cases[] = {{0, &Command_RoomNext, 1, nullptr},
                        {0, &Command_RoomPrevious, 2, nullptr},
                        {1, &Command_RoomNext, ROOM_REQUEST_QUIT, "fatal: Moving to next room after the last room."},
                        {2, &Command_RoomPrevious, ROOM_REQUEST_QUIT,
                         "fatal: Moving to previous room before the first room."},
                        {1, &Command_RoomRestart, 1, nullptr},
                        {1, &Command_GameEnd, ROOM_REQUEST_END_GAME, nullptr},
                        {1, &Command_GameRestart, ROOM_REQUEST_RESTART, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    errors.clear();
    // The request and the errors are cleared for each case, so a command that does nothing cannot
    // pass on the result of the one before.
    Run_RoomRequest = ROOM_REQUEST_NONE;
    Run_RoomIndex = c.current;
    c.command();
    EXPECT_EQ(Run_RoomRequest, c.request);
    EXPECT_EQ(errors, c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{});
  }
  errors.clear();
  // With three rooms loaded, 9 is no room. That is a fatal error and ends in a quit request, not
  // in a request for room 9.
  Command_RoomGoto(9);
  EXPECT_EQ(Run_RoomRequest, ROOM_REQUEST_QUIT);
  EXPECT_EQ(errors, (std::vector<std::string>{"fatal: Unexisting room number: 9"}));
}

TEST_F(Commands, CreateRunsPreCreateAndCreateInTheCurrentRoom) {
  LoadObjects();
  TestRoom room;
  EXPECT_EQ(Command_InstanceCreate(99, 0.0f, 0.0f), nullptr);
  EXPECT_EQ(errors, (std::vector<std::string>{"Creating instance for non-existing object: 99"}));
  CInstance* made = Command_InstanceCreateDepth(0, 3.0f, 4.0f, -7);
  ASSERT_NE(made, nullptr);
  // Row 4 before row 1 shows that pre-create runs ahead of create, and that the failed creation
  // above logged no row.
  EXPECT_EQ(Rows(), (std::vector<int>{4, 1}));
  EXPECT_EQ(made->depth, -7.0f);
  EXPECT_EQ(Instance_FindById(made->id), made);
  // One active instance in all: the failed creation left nothing behind in the room.
  EXPECT_EQ(room.active.count, 1);
  EXPECT_EQ(made->m_roomStartFlags[INSTANCE_CREATED], 1);
}

// The layer forms of creation find the layer by id or by name (case
// ignored) and put the instance on it at the layer's depth.
TEST_F(Commands, CreateOnALayerByIdOrNameReportsAMissingLayer) {
  LoadObjects();
  // The room is on the heap so that the test can release its layers first and then the room, in
  // that order, at the end.
  auto room = std::make_unique<TestRoom>();
  CLayer* layer = Layer_Create(&room->room, 30, "Instances");
  FakeErrorReport report;
  test_support::ConsoleCapture log(g_RunnerLog);

  // The room has a single layer, so the id after it belongs to none. A missing id is written to
  // the runner's log, whereas a missing name goes to the error report.
  EXPECT_EQ(Command_InstanceCreateLayer(0, 0.0f, 0.0f, layer->m_id + 1), nullptr);
  EXPECT_EQ(log.text, "Specified layer does not exist\n");
  EXPECT_EQ(Command_InstanceCreateLayerName(0, 0.0f, 0.0f, "ghost"), nullptr);
  EXPECT_EQ(report.messages, (std::vector<std::string>{"instance_create_layer :: specified layer \"ghost\" does not exist"}));
  // Here the layer exists and the object does not, so the message is the one of plain creation and
  // no instance is put on the layer.
  EXPECT_EQ(Command_InstanceCreateLayer(99, 0.0f, 0.0f, layer->m_id), nullptr);
  EXPECT_EQ(errors, (std::vector<std::string>{"Creating instance for non-existing object: 99"}));
  EXPECT_EQ(room->active.count, 0);
  EXPECT_TRUE(s_log.empty()) << "no events without an instance";

  CInstance* byId = Command_InstanceCreateLayer(0, 1.0f, 2.0f, layer->m_id);
  // The layer was made as "Instances"; the lower-case name must find the same one.
  CInstance* byName = Command_InstanceCreateLayerName(1, 3.0f, 4.0f, "instances");
  ASSERT_NE(byId, nullptr);
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(Rows(), (std::vector<int>{4, 1, 5})) << "pre-create and create on each";
  EXPECT_EQ(Layer_GetLayerIdOfInstance(&room->room, byId->id), layer->m_id);
  EXPECT_EQ(Layer_GetLayerIdOfInstance(&room->room, byName->id), layer->m_id);
  EXPECT_EQ(byId->depth, 30.0f) << "the layer's depth";
  EXPECT_EQ(byName->object_index, 1);
  EXPECT_EQ(byName->m_roomStartFlags[INSTANCE_CREATED], 1);
  EXPECT_EQ(room->active.count, 2);
  // The layers are freed through the room, so this has to come before the room itself goes.
  Room_FreeLayers(&room->room);
  room.reset();
}

// The open-file dialog without a display, or without a dialog program on
// PATH, chooses nothing and leaves the buffer empty.
TEST(FileDialog, NothingIsChosenWithoutADisplayOrADialogProgram) {
  TempDir empty;
  const char* kept[] = {"DISPLAY", "WAYLAND_DISPLAY", "PATH"};
  // Holds each value with a flag for whether the variable was set at all, because restoring an
  // unset variable as an empty one would not be the same. The values are copied, since the
  // pointers from getenv need not survive the setenv calls below.
  std::vector<std::pair<std::string, bool>> saved;
  for (const char* name : kept) {
    const char* value = std::getenv(name);
    saved.emplace_back(value != nullptr ? value : "", value != nullptr);
  }
  struct Case {
    const char* display;  // null: unset
    std::string path;
  };
  // The first two cases have folders to search but no display, an empty DISPLAY counting as none.
  // The third has a display, but its PATH is an empty folder, so no dialog program can be found
  // there.
  for (const Case& c : {Case{nullptr, "/usr/bin:/bin"}, Case{"", "/usr/bin:/bin"}, Case{":0", empty.path()}}) {
    SCOPED_TRACE(c.display != nullptr ? c.display : "(unset)");
    // A Wayland session on the machine running the test would otherwise offer a display of its
    // own.
    unsetenv("WAYLAND_DISPLAY");
    if (c.display != nullptr) setenv("DISPLAY", c.display, 1);
    else unsetenv("DISPLAY");
    setenv("PATH", c.path.c_str(), 1);
    char buffer[16];
    // Filled with letters first, so that a zero in the first place proves that the call cleared
    // the buffer.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_FALSE(Win32_GetOpenFileName(nullptr, "All Files (*.*)\0*.*\0", buffer, sizeof buffer));
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(Win32_PickGameFile(), nullptr);
  }
  for (size_t i = 0; i < saved.size(); ++i) {
    if (saved[i].second) setenv(kept[i], saved[i].first.c_str(), 1);
    else unsetenv(kept[i]);
  }
}

TEST(FileDialog, ArgumentVectorsCarryTheFiltersFirstOneSelected) {
  // Descriptions and patterns alternate, each ended by a zero byte. The literal's own closing zero
  // follows the last one and forms the empty string that ends the list.
  const char kFilter[] = "Games (*.win;*.dat)\0*.win; *.dat\0All Files (*.*)\0*.*\0";
  // The patterns are split at the semicolon, stripped of blanks and joined by single blanks; *.*
  // becomes *, which also matches names without a dot.
  EXPECT_EQ(dialog::OpenFileArguments(dialog::Tool::kZenity, kFilter),
            (std::vector<std::string>{"zenity", "--file-selection", "--file-filter=Games (*.win;*.dat) | *.win *.dat",
                                      "--file-filter=All Files (*.*) | *"}));
  // This tool takes one argument for all filters, a line for each, with the patterns ahead of the
  // description.
  EXPECT_EQ(dialog::OpenFileArguments(dialog::Tool::kKDialog, kFilter),
            (std::vector<std::string>{"kdialog", "--getopenfilename", ".",
                                      "*.win *.dat|Games (*.win;*.dat)\n*|All Files (*.*)"}));
  // The tools' separators do not split a description; a description
  // without patterns stands for every file and ends the filter.
  EXPECT_EQ(dialog::OpenFileArguments(dialog::Tool::kZenity, "a|b\0*.txt\0last\0"),
            (std::vector<std::string>{"zenity", "--file-selection", "--file-filter=a b | *.txt",
                                      "--file-filter=last | *"}));
  // Without a filter the argument is left out altogether, rather than passed empty.
  EXPECT_EQ(dialog::OpenFileArguments(dialog::Tool::kKDialog, nullptr),
            (std::vector<std::string>{"kdialog", "--getopenfilename", "."}));
}

TEST(FileDialog, ProgramsAreFoundOnlyAsExecutableFilesInAbsoluteFolders) {
  TempDir dir;
  const std::string tool = dir.File("picker");
  // A file made by fopen has no execute permission, so the first lookup must pass over it although
  // the name matches. After the chmod the same lookup succeeds.
  FILE* f = std::fopen(tool.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  const char* previous = std::getenv("PATH");
  const std::string kept = previous != nullptr ? previous : "";
  // A relative folder stands first in PATH, and the expected answer is still the full path in the
  // temporary folder.
  setenv("PATH", ("relative:" + dir.path()).c_str(), 1);
  EXPECT_EQ(dialog::FindOnPath("picker"), "") << "not executable";
  chmod(tool.c_str(), 0755);
  EXPECT_EQ(dialog::FindOnPath("picker"), tool);
  EXPECT_EQ(dialog::FindOnPath("../picker"), "") << "a name, not a path";
  EXPECT_EQ(dialog::FindOnPath("missing"), "");
  setenv("PATH", kept.c_str(), 1);
}

TEST_F(Commands, SnapAndMoveTowardsAPoint) {
  LoadObjects();
  TestRoom room;
  CInstance* a = room.Create(0, 2.5f, 7.0f);
  // On a grid of 1, x = 2.5 lies halfway and goes to 2, not 3; y has a grid of 0 and keeps its 7.
  Command_MoveSnap(a, 1.0f, 0.0f);
  EXPECT_EQ(a->x, 2.0f) << "ties to even";
  EXPECT_EQ(a->y, 7.0f) << "a grid of 0 leaves the axis";
  Command_MoveSnap(a, 0.0f, 5.0f);
  EXPECT_EQ(a->y, 5.0f);
  // x is 2 by now, half a cell of 4, and the tie goes to the even multiple 0. y is 5, or 1.25
  // cells, which rounds to one cell, 4.
  Command_MoveSnap(a, 4.0f, 4.0f);
  EXPECT_EQ(a->x, 0.0f);
  EXPECT_EQ(a->y, 4.0f);
  // From 0, 4 to 30, 44 the offsets are 30 and 40 and the distance is 50. A speed of 5 is a tenth
  // of that, which gives 3 across and 4 down.
  Command_MoveTowardsPoint(a, 30.0f, 44.0f, 5.0f);
  EXPECT_FLOAT_EQ(a->speed, 5.0f);
  EXPECT_NEAR(a->hspeed, 3.0f, 1e-4);
  EXPECT_NEAR(a->vspeed, 4.0f, 1e-4);
}

TEST_F(Commands, VisitorsApplyTheQueryTarget) {
  LoadObjects();
  TestRoom room;
  // Both instances stand on the same point inside the query rectangle, so differences between the
  // cases come from the target alone.
  CInstance* b = room.Create(1, 10.0f, 10.0f);
  CInstance* child = room.Create(2, 10.0f, 10.0f);
  // The query is a global shared by the visitors; resetting it whole drops any self, exclusion or
  // target left by an earlier query.
  g_CollisionQuery = SCollisionQuery{};
  g_CollisionQuery.x1 = g_CollisionQuery.y1 = 0.0f;
  g_CollisionQuery.x2 = g_CollisionQuery.y2 = 20.0f;
  struct Case {
    int32_t target;
    bool hitsB, hitsChild;
  };
  // Target -3 takes any instance. Object 1 takes its own instances and those of its child, but
  // object 2 does not take the parent's. Object 0 exists without instances here, an instance id
  // takes just that instance, and -7 matches nothing.
  const Case cases[] = {{-3, true, true}, {1, true, true}, {2, false, true}, {0, false, false},
                        {b->id, true, false}, {-7, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    g_CollisionQuery.target = c.target;
    for (auto [instance, hits] : {std::pair{b, c.hitsB}, std::pair{child, c.hitsChild}}) {
      // Cleared before each visit, because a visitor that misses leaves it alone and the last hit
      // would still be there.
      g_CollisionFound = nullptr;
      EXPECT_EQ(Collision_VisitRectangle(instance), !hits) << "false stops the search";
      EXPECT_EQ(g_CollisionFound, hits ? instance : nullptr);
    }
  }
  g_CollisionQuery.target = -3;
  // Target -3 hit this instance in the loop above, so the exclusion is what makes the visitor pass
  // over it now.
  g_CollisionQuery.exclude = b;
  EXPECT_TRUE(Collision_VisitRectangle(b)) << "the excluded instance";
  b->m_marked = 1;
  // Starts as true; the check at the end shows that none of the visits in between has cleared it.
  g_CollisionPlaceFree = true;
  g_CollisionQuery.self = child;
  EXPECT_TRUE(Collision_VisitPlaceEmpty(b)) << "marked instances are skipped";
  EXPECT_TRUE(Collision_VisitPlaceEmpty(child)) << "the querying instance itself";
  // The mark is taken off again so that the next visit is decided by solidity and not by the
  // skipping of marked instances.
  b->m_marked = 0;
  EXPECT_TRUE(Collision_VisitPlaceFree(b)) << "not solid";
  EXPECT_TRUE(g_CollisionPlaceFree);
}

// The file commands as the runner sets them up: names are mapped by the
// storage layer into a save area and a game folder of a temporary folder,
// and the data layer writes through the storage layer's whole-file write.
class FileCommands : public Commands {
 protected:
  // The base set-up runs first, then the folders, then the runner's paths and the two hooks of the
  // save area. The folder named outside belongs to neither path and serves as the target for names
  // that try to escape.
  void SetUp() override {
    Commands::SetUp();
    char resolved[PATH_MAX];
    // Links in the temporary folder's own path are resolved, so that paths built from root match
    // those the storage layer reports after resolving. If that fails, the path is used as it is.
    root = realpath(dir.path().c_str(), resolved) != nullptr ? resolved : dir.path();
    s_save = root + "/save/";
    s_game = root + "/game/";
    for (const char* folder : {"save", "game", "outside"}) std::filesystem::create_directories(root + "/" + folder);
    Runner_SetSavePrePend(s_save.c_str());
    Runner_SetGameDirectory(s_game.c_str());
    SaveArea_SetWritePathMapper(&LoadSave_MapWritePath);
    SaveArea_SetFileWriter(&LoadSave_WriteSaveFile);
  }
  // The hooks and folders are process-wide, so they are taken back here before the base class
  // cleans up; a later test would otherwise write into a temporary folder that is gone.
  void TearDown() override {
    SaveArea_SetWritePathMapper(nullptr);
    SaveArea_SetFileWriter(nullptr);
    Runner_SetGameDirectory(nullptr);
    Runner_ResetSavePrePend();
    Commands::TearDown();
  }

  // Writes an archive of the entries (name, bytes) at the path.
  static void MakeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    // Truncation matters because tests write an archive twice under one name; without it the
    // entries of the first would remain.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, bytes] : entries) {
      // A name that ends in a slash is a folder entry, which has no data and needs its own call.
      if (!name.empty() && name.back() == '/') {
        ASSERT_GE(zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_UTF_8), 0) << name;
        continue;
      }
      // The final 0 tells libzip not to free the buffer. It reads the bytes when the archive is
      // closed, so the entries must stay alive until then, which the caller's list does.
      zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
      ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(zip), 0);
  }

  // Every file and link under the folder with what it holds or points at,
  // the save area left out.
  std::map<std::string, std::string> Outside() const {
    std::map<std::string, std::string> tree;
    // The iterator does not follow links to folders by default, so a link is listed as itself and
    // what lies behind it is not listed again under the link's path.
    for (auto at = std::filesystem::recursive_directory_iterator(root); at != decltype(at)(); ++at) {
      const std::string path = at->path().string();
      if (path == root + "/save") {
        // Keeps the walk from entering the save area, where changes are expected; the other
        // folders are still visited.
        at.disable_recursion_pending();
        continue;
      }
      // The link test has to come first, because the test for a regular file follows links and
      // would record the target's content in place of the link.
      if (at->is_symlink()) tree[path] = "-> " + std::filesystem::read_symlink(at->path()).string();
      else if (at->is_regular_file()) tree[path] = ReadFileBytes(path);
      else tree[path] = "/";
    }
    return tree;
  }

  TempDir dir;
  std::string root;
  static inline std::string s_save, s_game;
};

TEST_F(FileCommands, UnzipFindsTheArchiveLikeAnyReadAndWritesEachEntryUnderTheTarget) {
  MakeArchive(root + "/game/pack.zip", {{"a.txt", "alpha"},
                                        {"sub/", ""},
                                        {"sub/b.txt", "beta"},
                                        {"../escape.txt", "no"},
                                        {"sub/../../up.txt", "no"},
                                        {"/abs.txt", "no"},
                                        {"C:/drive.txt", "no"},
                                        {"Case.txt", "upper"},
                                        {"case.txt", "lower"}});
  test_support::ConsoleCapture refusals;
  char names[4][64] = {};
  // The result counts the entries in the archive, refused ones included, so it is 9. The name
  // table has room for four names of 64 bytes, and the entries past the fourth are counted without
  // being stored.
  const int32_t entries = Command_UnzipFile("pack.zip", "out", &names[0][0], 4, 64);
  EXPECT_EQ(entries, 9);
  EXPECT_STREQ(names[0], "out/a.txt");
  EXPECT_STREQ(names[1], "out/sub/");
  EXPECT_STREQ(names[3], "out/../escape.txt") << "listed, but not written";
  const std::string out = root + "/save/out/";
  EXPECT_EQ(ReadFileBytes(out + "a.txt"), "alpha");
  EXPECT_EQ(ReadFileBytes(out + "sub/b.txt"), "beta");
  EXPECT_EQ(ReadFileBytes(out + "Case.txt"), "upper");
  EXPECT_EQ(ReadFileBytes(out + "case.txt"), "lower") << "each entry is read by its place, not by a case-blind name";
  for (const char* gone : {"save/escape.txt", "save/up.txt", "escape.txt", "up.txt", "save/out/abs.txt"})
    EXPECT_FALSE(FileExists(root + "/" + gone)) << gone;

  // The save area's copy of the archive comes first.
  MakeArchive(root + "/save/pack.zip", {{"a.txt", "saved"}});
  // Null and zero sizes ask for no names. The file from the first archive is already there, so
  // this also shows that an existing file is replaced.
  EXPECT_EQ(Command_UnzipFile("pack.zip", "out", nullptr, 0, 0), 1);
  EXPECT_EQ(ReadFileBytes(out + "a.txt"), "saved");

  // A folder that would leave the save area writes nothing.
  test_support::ConsoleCapture log;
  // The result is 1 although nothing was written: it counts the archive's entries, not the files
  // made.
  EXPECT_EQ(Command_UnzipFile("pack.zip", (root + "/save/../outside").c_str(), nullptr, 0, 0), 1);
  EXPECT_FALSE(FileExists(root + "/outside/a.txt"));
  EXPECT_TRUE(log.Has("UNZIP: Failed to write compressed file entry :o\n")) << log.text;
  // An archive that cannot be opened gives 0, and the message names the path in the save area.
  EXPECT_EQ(Command_UnzipFile("missing.zip", "out", nullptr, 0, 0), 0);
  EXPECT_TRUE(log.Has("Unable to open " + root + "/save/missing.zip for decompression\n")) << log.text;
}

TEST_F(FileCommands, UnzipAllocatesNothingForAnEntryClaimingMoreThanItsBound) {
  MakeArchive(root + "/game/claims.zip", {{"big.bin", "0123456789"}, {"small.txt", "s"}});
  // The entry's stated size becomes 300 MB in its local header and in the
  // central directory.
  std::string bytes = ReadFileBytes(root + "/game/claims.zip");
  // 300 shifted by 20 is 314572800 bytes, above the bound of 268435456, while the data really
  // stored is ten bytes.
  const uint32_t claimed = 300u << 20;
  const auto patch = [&](const char* signature, size_t offset) {
    // The first match is enough, because big.bin is the first entry and so owns the first record
    // of each kind. The offsets passed below lead to the uncompressed size, which sits at byte 22
    // of a local header and at byte 24 of a central directory record.
    const size_t at = bytes.find(signature);
    ASSERT_NE(at, std::string::npos);
    std::memcpy(&bytes[at + offset], &claimed, 4);
  };
  patch("PK\x03\x04", 22);
  patch("PK\x01\x02", 24);
  // The stream is a temporary and closes at the end of the statement, so the changed archive is
  // complete on disk before it is opened.
  std::ofstream(root + "/game/claims.zip", std::ios::binary) << bytes;
  test_support::ConsoleCapture log;
  EXPECT_EQ(Command_UnzipFile("claims.zip", "out", nullptr, 0, 0), 2);
  EXPECT_TRUE(log.Has("UNZIP: entry big.bin is larger than 268435456 bytes and is not extracted\n")) << log.text;
  EXPECT_FALSE(FileExists(root + "/save/out/big.bin"));
  // Refusing one entry does not end the extraction; the next one is still written.
  EXPECT_EQ(ReadFileBytes(root + "/save/out/small.txt"), "s");
}

TEST_F(FileCommands, NoWriterLandsOutsideTheSaveArea) {
  // Also creates the folder save/real, which the relative link below needs.
  ASSERT_TRUE(LoadSave_WriteSaveFile((root + "/save/real/keep").c_str(), "k", 1));
  std::filesystem::create_directory_symlink(root + "/outside", root + "/save/linkdir");
  std::filesystem::create_symlink(root + "/outside/victim.png", root + "/save/linkfile.png");
  // A relative link is resolved from the folder that holds it, so two steps up from save/real is
  // the root, and the link ends at the outside folder.
  std::filesystem::create_directory_symlink("../../outside", root + "/save/real/up");
  std::ofstream(root + "/outside/victim.png") << "kept";
  // Taken after the links and the victim file are in place, so that later differences can come
  // from the writers alone.
  const std::map<std::string, std::string> before = Outside();

  // The names go through links to a folder and a file, climb with dots or backslashes, are
  // absolute, carry a drive letter, or are too long as one name or as a whole path. The last one
  // is built with its length, 18, because its zero byte would otherwise end it at a.png.
  const std::string hostile[] = {"linkdir/x.png",
                                 "linkdir/victim.png",
                                 "linkfile.png",
                                 "real/up/x.png",
                                 "../x.png",
                                 "a/../../x.png",
                                 "..\\x.png",
                                 root + "/outside/x.png",
                                 root + "/save/linkdir/x.png",
                                 root + "/save/../x.png",
                                 "/x.png",
                                 "C:/x.png",
                                 "C:\\x.png",
                                 std::string(300, 'n') + ".png",
                                 std::string(5000, 'd') + "/x.png",
                                 std::string("a.png\0/../../x.png", 18)};
  const uint8_t pixel[4] = {};
  int unzipped = 0;
  test_support::ConsoleCapture log;
  // Each name is used four ways: by the save writer, by the picture writer, as an entry name in an
  // archive and as the target folder of an unzip. The results of these calls are not looked at;
  // what counts is that the tree outside is unchanged.
  for (const std::string& name : hostile) {
    SCOPED_TRACE(name.substr(0, 60));
    LoadSave_WriteSaveFile(name.c_str(), "saved", 5);
    write_png_file(name.c_str(), pixel, 1, 1);
    // As an entry name, and as the target folder of an ordinary entry.
    const std::string archive = "pack" + std::to_string(unzipped++) + ".zip";
    // Passing the name as a C string cuts it at a zero byte, as the writers above see it too.
    MakeArchive(root + "/save/" + archive, {{name.c_str(), "entry"}});
    Command_UnzipFile(archive.c_str(), "in", nullptr, 0, 0);
    Command_UnzipFile(archive.c_str(), "linkdir", nullptr, 0, 0);
    MakeArchive(root + "/save/" + archive, {{"e.png", "entry"}});
    Command_UnzipFile(archive.c_str(), name.c_str(), nullptr, 0, 0);
    // Compared after each name, so that a failure is reported with the name that caused it.
    EXPECT_EQ(Outside(), before);
  }
  // Writing to the link's name put a plain file in its place. Writing through the link would have
  // changed the victim, which the comparison in the loop rules out.
  EXPECT_FALSE(std::filesystem::is_symlink(root + "/save/linkfile.png")) << "the link itself was replaced";
  EXPECT_TRUE(FileExists(root + "/save/a.png")) << "the name ends at its zero byte";
  EXPECT_TRUE(FileExists(root + "/save/C:/x.png")) << "a drive letter is an ordinary folder name here";
}

// Writes the two contents in turn, for ever.
[[noreturn]] void WriteForEver(const std::function<void(int)>& write) {
  // There is no way out of the loop, so a forked child cannot run on into the rest of the test; it
  // ends when it is killed.
  for (int k = 0;; ++k) write(k % 2);
}

TEST_F(FileCommands, AKillDuringAWriteLeavesTheOldFileOrTheNewOneWhole) {
  // A saved game, a PNG picture and an unzip, each of two contents of a
  // megabyte; the parent writes both, then children write them in turn
  // until killed at some moment.
  static std::string s_big[2];
  for (int k = 0; k < 2; ++k) {
    // The size is 1048576 bytes, exactly 512 x 512 pixels of four bytes, so the same buffer serves
    // as the picture.
    s_big[k].assign(size_t{1} << 20, static_cast<char>('a' + k));
    for (size_t i = 0; i < s_big[k].size(); i += 4096) s_big[k][i] = static_cast<char>(i * 7 + k);
  }
  MakeArchive(root + "/save/zero.zip", {{"entry.bin", s_big[0]}});
  MakeArchive(root + "/save/one.zip", {{"entry.bin", s_big[1]}});
  const struct {
    const char* what;
    std::string file;
    std::function<void(int)> write;
  } writers[] = {
      {"saved game", "slot.sav",
       [](int k) { LoadSave_WriteSaveFile("slot.sav", s_big[k].data(), static_cast<int32_t>(s_big[k].size())); }},
      {"picture", "shot.png", [](int k) { write_png_file("shot.png", s_big[k].data(), 512, 512); }},
      {"unzip", "out/entry.bin", [](int k) { Command_UnzipFile(k == 0 ? "zero.zip" : "one.zip", "out", nullptr, 0, 0); }},
  };
  // A fixed seed gives the same waits on each run, though the point a child has reached by then
  // still varies.
  std::mt19937 random(20240611);
  for (const auto& w : writers) {
    SCOPED_TRACE(w.what);
    const std::string path = root + "/save/" + w.file;
    std::string whole[2];
    // Content 1 is written first, so content 0 is on disk when the first child starts. The files
    // are read back instead of compared with the buffers, because the bytes of a PNG file are not
    // those of its pixels.
    for (int k : {1, 0}) {
      w.write(k);
      whole[k] = ReadFileBytes(path);
    }
    // If both files were equal, the check after each kill could not tell a mixture of the two from
    // a whole one.
    ASSERT_NE(whole[0], whole[1]);
    for (int kill = 0; kill < 5; ++kill) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) WriteForEver(w.write);
      // Waits of 1 to 30 milliseconds let the kill fall at different stages of a write.
      os::SleepMicroseconds(std::uniform_int_distribution<int>(1000, 30000)(random));
      ::kill(child, SIGKILL);
      int status = 0;
      // The file is read after the child has been collected, so no write can still be going on
      // during the read.
      ASSERT_EQ(waitpid(child, &status, 0), child);
      const std::string now = ReadFileBytes(path);
      EXPECT_TRUE(now == whole[0] || now == whole[1]) << "kill " << kill << ": " << now.size() << " bytes";
    }
    // The next write takes away what the killed ones left.
    w.write(0);
    // Looks in the folder of the written file, which for the unzip is save/out, for names with the
    // temporary mark.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

}  // namespace
