// Cloud files, the single-file publish and workshop items through the
// steam_* rows over the local service, whose workshop items are real folders
// under its root.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "builtins/blackbox_calls.h"
#include "core/async_request.h"
#include "core/value.h"
#include "data/object.h"
#include "platform/steam/steam_service.h"
#include "run/runner.h"
#include "steam_fixture.h"
#include "storage/ds_functions.h"
#include "storage/ds_tables.h"
#include "storage/load_save.h"
#include "support/runner_process.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace steam_workshop_test {

namespace {

using namespace steam_fixture;

// Passing a null buffer makes realpath allocate the result, so it is freed here. A path that does
// not exist gives an empty string, so a folder has to be created before its canonical form is
// asked for. The whitelist tests compare with this form because a temporary directory can be
// reached through a symbolic link.
std::string Canonical(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  std::string text = resolved != nullptr ? resolved : "";
  std::free(resolved);
  return text;
}

// The keys are taken from the kind map and returned as a set, so a comparison does not depend on
// the order in which they were stored, and a surplus key fails it just as a missing one does.
std::set<std::string> KeysOf(const SteamEvent& event) {
  std::set<std::string> keys;
  for (const auto& [key, kind] : event.kind) keys.insert(key);
  return keys;
}

// An array value whose row 0 holds the values (and row 1 one string, which
// no row reads).
SValue Array(std::vector<SValue> values) {
  // The value starts undefined and becomes an array through the elements set on it. The element at
  // ARRAY_ROW_STRIDE is column 0 of row 1 and is set whatever the argument holds, so even an empty
  // vector gives an array.
  SValue array = MakeKind(VALUE_UNDEFINED);
  for (size_t i = 0; i < values.size(); ++i) {
    Value_ArraySetElement(&array, &values[i], static_cast<int32_t>(i));
    Value_Free(&values[i]);
  }
  SValue other = Text("row one");
  Value_ArraySetElement(&array, &other, ARRAY_ROW_STRIDE);
  Value_Free(&other);
  return array;
}

// The layer over the local service with a game folder and a save area.
class SteamCloud : public SteamEvents {
 protected:
  // Both folders are members, so they exist before this body runs. The paths are process-wide
  // runner state and are set before a test starts the layer, which the rows that look up local
  // files depend on.
  SteamCloud() {
    Runner_SetGameDirectory(m_game.path().c_str());
    Runner_SetSavePrePend(m_save.path().c_str());
  }
  // A destructor's body runs before the members are destroyed, so the runner lets go of both paths
  // while the temporary folders still exist. The whitelist is a global list too; entries left in
  // it would show up in the next test's comparison.
  ~SteamCloud() override {
    Runner_SetGameDirectory(nullptr);
    Runner_ResetSavePrePend();
    LoadSave_ClearWhitelists();
  }
  // Puts a file straight into the service's cloud folder without going through a row, so no write
  // appears in the call log. The result of mkdir is ignored because a second call finds the folder
  // already there.
  void Cloud(const std::string& name, const std::string& bytes) {
    mkdir(m_root.File("cloud").c_str(), 0755);
    WriteFile(m_root.File("cloud/" + name), bytes);
  }
  // Starts the layer and lets the statistics arrive, so that later ticks
  // log only what the test does.
  void Begin(const steam::Faults& faults = {}) {
    // Only the runner log is emptied at the end. The service's call log is kept, so a test that
    // counts calls made after the start clears that one itself.
    Start(480, steam::Backend::Local, faults);
    Step();
    m_log.text.clear();
  }
  // Runs a tick and an asynchronous stage; the runner log of the tick.
  std::string TickLog(std::vector<SteamEvent>* events = nullptr) {
    // The log is emptied first, so text logged by a row call just before the tick is not returned;
    // a test that wants it must read m_log.text before calling this. The events replace whatever
    // the caller's vector held, and are dropped when no vector is given.
    m_log.text.clear();
    std::vector<SteamEvent> delivered = Step();
    if (events != nullptr) *events = std::move(delivered);
    return m_log.text;
  }

  TempDir m_game, m_save;

 private:
};

// ------------------------------------------------------------ cloud files

TEST_F(SteamCloud, WritesForgetFirstMarkEveryPlatformAndNeverReadPastTheText) {
  Begin();
  steam::ClearCallLog();
  // The size is truncated and not rounded: 3.9 becomes 3, so "hello" is stored as "hel". The
  // expected list also fixes the order of the three service calls.
  EXPECT_EQ(Real("steam_file_write", {Text("a.txt"), Text("hello"), MakeReal(3.9)}), 1);
  EXPECT_EQ(CallsOf("ISteamRemoteStorage::"),
            (std::vector<std::string>{"ISteamRemoteStorage::FileForget a.txt", "ISteamRemoteStorage::FileWrite a.txt 3",
                                      "ISteamRemoteStorage::SetSyncPlatforms a.txt 4294967295"}));
  EXPECT_EQ(ReadFileBytes(m_root.File("cloud/a.txt")), "hel");
  // A size beyond the text is cut to it; a negative one is refused.
  steam::ClearCallLog();
  // 1000 is far beyond the two characters of "hi", so the service is handed a size of 2 and the
  // file holds exactly those two bytes.
  EXPECT_EQ(Real("steam_file_write", {Text("b.txt"), Text("hi"), MakeReal(1000)}), 1);
  EXPECT_EQ(CallsOf("ISteamRemoteStorage::FileWrite"), std::vector<std::string>{"ISteamRemoteStorage::FileWrite b.txt 2"});
  EXPECT_EQ(ReadFileBytes(m_root.File("cloud/b.txt")), "hi");
  steam::ClearCallLog();
  EXPECT_EQ(Real("steam_file_write", {Text("c.txt"), Text("hi"), MakeReal(-1)}), 0);
  // The whole call log is empty, so a negative size is turned down before the forget call as well
  // as before the write.
  EXPECT_TRUE(steam::CallLog().empty());
  // A write the service refuses marks nothing.
  steam::ClearCallLog();
  // The name with a slash is refused by the service and not by the row's own size check, so this
  // covers the path on which the write call has been made and failed.
  EXPECT_EQ(Real("steam_file_write", {Text("a/b"), Text("hi"), MakeReal(2)}), 0);
  EXPECT_EQ(Calls("ISteamRemoteStorage::SetSyncPlatforms"), 0u);

  EXPECT_EQ(Real("steam_file_exists", {Text("a.txt")}), 1);
  EXPECT_EQ(Real("steam_file_persisted", {Text("a.txt")}), 1);
  EXPECT_EQ(Real("steam_file_size", {Text("a.txt")}), 3);
  EXPECT_EQ(Real("steam_is_cloud_enabled_for_app"), 1);
  EXPECT_EQ(Real("steam_is_cloud_enabled_for_account"), 1);
  EXPECT_EQ(Real("steam_get_quota_total"), 100 * 1024 * 1024);
  // Two files are stored by now: a.txt with 3 bytes and b.txt with 2, which makes the 5 taken off
  // the total. The refused writes of c.txt and a/b count for nothing.
  EXPECT_EQ(Real("steam_get_quota_free"), 100 * 1024 * 1024 - 5);
  EXPECT_EQ(Real("steam_file_delete", {Text("a.txt")}), 1);
  // The first delete removed the file, so a repeated one answers 0.
  EXPECT_EQ(Real("steam_file_delete", {Text("a.txt")}), 0);
  EXPECT_EQ(Real("steam_file_exists", {Text("a.txt")}), 0);
}

TEST_F(SteamCloud, ReadsGiveTheTextUpToItsFirstZeroByte) {
  Cloud("empty.txt", "");
  // The length is given because a plain literal would end at its zero byte. The file holds five
  // bytes, and the row is expected to return "ab", the two in front of the zero.
  Cloud("zero.bin", std::string("ab\0cd", 5));
  Cloud("text.txt", "line");
  Begin();
  struct Case {
    const char* name;
    const char* text;
    const char* log;
  };
  const Case cases[] = {
      {"empty.txt", "", ""},
      {"zero.bin", "ab", ""},
      {"text.txt", "line", ""},
      {"none.txt", "", "File read failed: file does not exist\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_log.text.clear();
    const Answer answer = Call("steam_file_read", {Text(c.name)});
    // A missing file answers an empty string and not an undefined value, so a game cannot tell
    // none.txt from empty.txt by the result; just the log line differs.
    EXPECT_EQ(answer.kind, VALUE_STRING);
    EXPECT_EQ(answer.text, c.text);
    EXPECT_EQ(m_log.text, c.log);
  }
}

TEST_F(SteamCloud, WriteFileTakesTheSaveAreaFirstThenTheGameFiles) {
  // The two copies hold different bytes, so the content that reaches the cloud shows which folder
  // was read. own.txt exists in the game folder alone and covers the fallback.
  WriteFile(m_save.File("both.txt"), "saved");
  WriteFile(m_game.File("both.txt"), "game");
  WriteFile(m_game.File("own.txt"), "own");
  Begin();
  EXPECT_EQ(Real("steam_file_write_file", {Text("c1"), Text("both.txt")}), 1);
  EXPECT_EQ(ReadFileBytes(m_root.File("cloud/c1")), "saved");
  EXPECT_EQ(Real("steam_file_write_file", {Text("c2"), Text("own.txt")}), 1);
  EXPECT_EQ(ReadFileBytes(m_root.File("cloud/c2")), "own");
  m_log.text.clear();
  EXPECT_EQ(Real("steam_file_write_file", {Text("c3"), Text("none.txt")}), 0);
  EXPECT_EQ(m_log.text, "Failed to find local file none.txt\n");
  // The failed lookup must not leave an empty cloud file behind under the target name.
  EXPECT_FALSE(FileExists(m_root.File("cloud/c3")));
}

TEST_F(SteamCloud, SharesNeedALoggedOnUserThenACloudFileAndOnlyLogTheirOutcome) {
  Cloud("s.txt", "x");
  steam::Faults offline;
  offline.loggedOff = true;
  Begin(offline);
  m_log.text.clear();
  EXPECT_EQ(Real("steam_file_share", {Text("missing.txt")}), 0);  // logged off: said before the existence test
  EXPECT_EQ(m_log.text, "File share failed: must be logged on\n");
  // Ends the layer so that the next Begin can start it again with other faults. The cloud folder
  // stays on disk, so s.txt is still there for the later parts.
  Steam_Reset();

  Begin();
  steam::ClearCallLog();
  m_log.text.clear();
  EXPECT_EQ(Real("steam_file_share", {Text("missing.txt")}), 0);
  EXPECT_EQ(m_log.text, "File share failed: \"missing.txt\" does not exist, must write first\n");
  EXPECT_EQ(Calls("ISteamRemoteStorage::FileShare"), 0u);
  m_log.text.clear();
  EXPECT_EQ(Real("steam_file_share", {Text("s.txt")}), 1);
  EXPECT_EQ(m_log.text, "Uploading s.txt to cloud...\n");
  std::vector<SteamEvent> events;
  // The row answered 1 when the upload was requested; whether it worked is known one tick later.
  // No asynchronous event comes with it, so a game sees nothing beyond the log.
  EXPECT_EQ(TickLog(&events), "File share success\n");
  EXPECT_TRUE(events.empty());
  Steam_Reset();

  steam::Faults io;
  // With this fault the call is made and the row still answers 1. The failure appears when the
  // answer arrives in the next tick.
  io.ioFailure = true;
  Begin(io);
  EXPECT_EQ(Real("steam_file_share", {Text("s.txt")}), 1);
  EXPECT_EQ(TickLog(), "File share failed : IO Failure\n");
  Steam_Reset();

  // A share the service makes no call for would never be answered.
  steam::Faults zero;
  zero.zeroCallHandles = true;
  Begin(zero);
  EXPECT_EQ(Real("steam_file_share", {Text("s.txt")}), 0);
  // A call result registered for a handle of zero would wait for good, so the row must return 0
  // without leaving one behind.
  EXPECT_TRUE(steam::RegisteredCallResults().empty());
}

// ---------------------------------------------------------------- publish

TEST_F(SteamCloud, APublishIsRefusedInOrderOfItsChecks) {
  Cloud("f.dat", "data");
  steam::Faults offline;
  offline.loggedOff = true;
  Begin(offline);
  struct Case {
    const char* file;
    const char* preview;
    const char* log;
  };
  // The user is logged off in all three cases, yet the log-on message comes last: the file is
  // checked first, then the preview, then the log-on. Each case gets one check further than the
  // one before. The empty preview name skips the preview check, which is how the third case
  // reaches the log-on test. A plain share checks in the opposite order, log-on first.
  const Case cases[] = {
      {"none.dat", "nopic.png", "Write file \"none.dat\" to remote storage first\n"},
      {"f.dat", "nopic.png", "Write file \"nopic.png\" to remote storage first\n"},
      {"f.dat", "", "Workshop publish error - user must be logged on\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    m_log.text.clear();
    steam::ClearCallLog();
    EXPECT_EQ(Real("steam_publish_workshop_file", {Text(c.file), Text(c.preview), Text("T"), Text("D")}), 0);
    EXPECT_EQ(m_log.text, c.log);
    EXPECT_EQ(Calls("ISteamRemoteStorage::FileShare"), 0u);
  }
}

TEST_F(SteamCloud, APublishSharesItsFilesThenPublishesAndFreesTheWay) {
  Cloud("f.dat", "data");
  Cloud("p.png", "pic");
  Begin();
  m_log.text.clear();
  // The answer 1 means that the shares were requested, not that the item is published. The publish
  // then stays in progress over the following ticks.
  EXPECT_EQ(Real("steam_publish_workshop_file", {Text("f.dat"), Text("p.png"), Text("Title"), Text("About")}), 1);
  EXPECT_EQ(m_log.text, "workshop publish - uploading to cloud...\n");
  m_log.text.clear();
  EXPECT_EQ(Real("steam_publish_workshop_file", {Text("f.dat"), Text(""), Text("T"), Text("D")}), 0);
  EXPECT_EQ(m_log.text, "Workshop publish already in progress...\n");
  // The call log has not been cleared since the first publish, so a count of two covers both
  // attempts: file and preview for the first, and no share for the refused second.
  EXPECT_EQ(Calls("ISteamRemoteStorage::FileShare"), 2u);
  steam::ClearCallLog();
  // Both shares are answered in this tick and the publish call is made within the same tick, once
  // the second answer is in. The outcome of that call needs one more tick.
  EXPECT_EQ(TickLog(), "File share success\nFile share success\n");
  EXPECT_EQ(CallsOf("ISteamRemoteStorage::PublishWorkshopFile"),
            std::vector<std::string>{"ISteamRemoteStorage::PublishWorkshopFile f.dat p.png 480 Title About 0 (none) 0"});
  std::vector<SteamEvent> events;
  EXPECT_EQ(TickLog(&events), "workshop publish success\n");
  EXPECT_TRUE(events.empty());  // the outcome is only logged
  // The service made a single-file item of it.
  EXPECT_NE(ReadFileBytes(m_root.File("workshop.json")).find("\"Title\""), std::string::npos);

  // Free again; an empty preview makes one share and is published as "".
  steam::ClearCallLog();
  EXPECT_EQ(Real("steam_publish_workshop_file", {Text("f.dat"), Text(""), Text("T2"), Text("D2")}), 1);
  EXPECT_EQ(Calls("ISteamRemoteStorage::FileShare"), 1u);
  EXPECT_EQ(TickLog(), "File share success\n");
  // The two spaces after f.dat enclose the empty preview name. The call is made after a single
  // answered share, so the number of answers waited for depends on whether a preview was given.
  EXPECT_EQ(CallsOf("ISteamRemoteStorage::PublishWorkshopFile"),
            std::vector<std::string>{"ISteamRemoteStorage::PublishWorkshopFile f.dat  480 T2 D2 0 (none) 0"});
  EXPECT_EQ(TickLog(), "workshop publish success\n");
}

TEST_F(SteamCloud, AFailedShareAbandonsThePublishOnceEveryShareAnswered) {
  Cloud("f.dat", "data");
  Cloud("p.png", "pic");
  steam::Faults faults;
  faults.ioFailureCalls = 1;  // the file's share fails in transport, the preview's succeeds
  Begin(faults);
  EXPECT_EQ(Real("steam_publish_workshop_file", {Text("f.dat"), Text("p.png"), Text("T"), Text("D")}), 1);
  steam::ClearCallLog();
  // The publish writes its failure without a space before the colon, while a plain
  // steam_file_share writes "File share failed : IO Failure". Both texts are compared exactly, so
  // they cannot be exchanged for one another.
  EXPECT_EQ(TickLog(), "File share failed: IO Failure\nFile share success\n");
  // The preview's share succeeded, but one failure is enough to drop the publish. The silent tick
  // after it shows that nothing is pending, and the last call shows that a new publish is
  // accepted.
  EXPECT_EQ(Calls("ISteamRemoteStorage::PublishWorkshopFile"), 0u);
  EXPECT_EQ(TickLog(), "");
  EXPECT_EQ(Real("steam_publish_workshop_file", {Text("f.dat"), Text("p.png"), Text("T"), Text("D")}), 1);
}

TEST_F(SteamCloud, AShareWithoutACallFailsThePublishAtOnce) {
  Cloud("f.dat", "data");
  steam::Faults zero;
  zero.zeroCallHandles = true;
  Begin(zero);
  for (int i = 0; i < 2; ++i) {
    m_log.text.clear();
    EXPECT_EQ(Real("steam_publish_workshop_file", {Text("f.dat"), Text(""), Text("T"), Text("D")}), 0);
    // Not left in progress: the second try is refused for the same reason.
    EXPECT_EQ(m_log.text, "workshop publish - uploading to cloud...\nFile share failed: the share call was not made\n");
  }
  // Neither of the two attempts may leave a call result registered, since no answer would come to
  // clear it away.
  EXPECT_TRUE(steam::RegisteredCallResults().empty());
}

TEST_F(SteamCloud, APublishWhosePreviewShareOrPublishCallIsNotMadeEndsAtOnce) {
  Cloud("f.dat", "data");
  Cloud("p.png", "pic");
  steam::Faults faults;
  faults.answeredCalls = 1;  // the file's share is made, the preview's is not
  Begin(faults);
  m_log.text.clear();
  // The first share did get a call, so its answer would still arrive. The row gives up on the
  // whole publish and must also drop that waiting share, or the tick below would log a success for
  // it.
  EXPECT_EQ(Real("steam_publish_workshop_file", {Text("f.dat"), Text("p.png"), Text("T"), Text("D")}), 0);
  EXPECT_EQ(m_log.text, "workshop publish - uploading to cloud...\nFile share failed: the share call was not made\n");
  EXPECT_EQ(TickLog(), "");  // the file's share is no longer waited for
  Steam_Reset();

  faults.answeredCalls = 1;  // the share is made, the publish call is not
  Begin(faults);
  EXPECT_EQ(Real("steam_publish_workshop_file", {Text("f.dat"), Text(""), Text("T"), Text("D")}), 1);
  // The failure now happens inside the tick: the answered share leads to the publish call, which
  // gets no handle, so the error is logged right after the share's success.
  EXPECT_EQ(TickLog(), "File share success\nError publishing to workshop - the publish call was not made\n");
  m_log.text.clear();
  // The one call that gets an answer is used up, so this attempt fails at its share. That it gets
  // so far, instead of being told that a publish is in progress, shows that the failed publish
  // call freed the way.
  EXPECT_EQ(Real("steam_publish_workshop_file", {Text("f.dat"), Text(""), Text("T"), Text("D")}), 0);
  EXPECT_EQ(m_log.text, "workshop publish - uploading to cloud...\nFile share failed: the share call was not made\n");
}

// ---------------------------------------------------------------- workshop

TEST_F(SteamCloud, TagsAreTheStringsOfRowZero) {
  Begin();
  const Answer handle = Call("steam_ugc_start_item_update", {MakeReal(480), MakeReal(5)});
  ASSERT_EQ(handle.kind, VALUE_INT64);
  struct Case {
    const char* name;
    SValue tags;
    double result;
    std::vector<std::string> calls;
  };
  std::vector<Case> cases;
  // Numbers are skipped and not converted to text. With no string left in row 0 the row answers 0
  // and makes no service call.
  cases.push_back({"numbers only", Array({MakeReal(1), MakeInt64(2)}), 0, {}});
  // The number between the strings is passed over without ending the scan, and the empty string is
  // kept as a tag of its own. The string in row 1 does not appear, so the expected call lists
  // exactly [maps][].
  cases.push_back({"string, number, string", Array({Text("maps"), MakeReal(3), Text("")}), 1,
                   {"ISteamUGC::SetItemTags " + std::to_string(handle.i64) + " [maps][]"}});
  cases.push_back({"not an array", Text("maps"), 0, {}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    steam::ClearCallLog();
    EXPECT_EQ(Real("steam_ugc_set_item_tags", {MakeInt64(handle.i64), c.tags}), c.result);
    EXPECT_EQ(CallsOf("ISteamUGC::SetItemTags"), c.calls);
  }
}

TEST_F(SteamCloud, ContentAndPreviewAreLookedForInTheSaveAreaFirst) {
  // "mod" exists in both areas and "own" in the game folder alone, so the path written to the log
  // shows which area was chosen and that the game folder is the fallback.
  mkdir(m_save.File("mod").c_str(), 0755);
  mkdir(m_game.File("mod").c_str(), 0755);
  mkdir(m_game.File("own").c_str(), 0755);
  WriteFile(m_save.File("pic.png"), "saved");
  WriteFile(m_game.File("pic.png"), "game");
  Begin();
  const int64_t handle = Call("steam_ugc_start_item_update", {MakeReal(480), MakeReal(5)}).i64;
  struct Case {
    const char* row;
    const char* name;
    double result;
    std::string log;
  };
  const Case cases[] = {
      {"steam_ugc_set_item_content", "mod", 1,
       "Found content directory: " + m_save.File("mod") + "\nSetItemContent result=1\n"},
      {"steam_ugc_set_item_content", "own", 1,
       "Found content directory: " + m_game.File("own") + "\nSetItemContent result=1\n"},
      {"steam_ugc_set_item_content", "nomod", 0, "ERROR:failed to find content directory nomod\n"},
      {"steam_ugc_set_item_preview", "pic.png", 1,
       "found preview file: " + m_save.File("pic.png") + "\nSetItemPreview result=1\n"},
      {"steam_ugc_set_item_preview", "none.png", 0, "ERROR:failed to find preview file none.png\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + c.name);
    m_log.text.clear();
    steam::ClearCallLog();
    EXPECT_EQ(Real(c.row, {MakeInt64(handle), Text(c.name)}), c.result);
    EXPECT_EQ(m_log.text, c.log);
    // The name is matched as a prefix, so this one count covers SetItemContent as well as
    // SetItemPreview. It is 0 for a name that is not found: the lookup fails before the service is
    // asked.
    EXPECT_EQ(Calls("ISteamUGC::SetItem"), c.result == 1 ? 1u : 0u);
  }
}

TEST_F(SteamCloud, AnItemIsCreatedUpdatedAndItsProgressFollowed) {
  mkdir(m_save.File("mod").c_str(), 0755);
  // The five bytes written here come back twice below: as bytes_total while the update runs, and
  // as the content of the item's folder after it.
  WriteFile(m_save.File("mod/level.txt"), "12345");
  Begin();
  const double create = Real("steam_ugc_create_item", {MakeReal(480), MakeReal(0)});
  std::vector<SteamEvent> events = Step();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(KeysOf(events[0]),
            (std::set<std::string>{"id", "event_type", "result", "legal_agreement_required", "published_file_id"}));
  // The number the row returned is the one the event carries as its id, which lets a game match an
  // answer to its request. The cast drops the decimals that std::to_string would write for a
  // double.
  EXPECT_EQ(events[0]["id"], std::to_string(static_cast<int>(create)));
  EXPECT_EQ(events[0]["event_type"], "ugc_create_item");
  EXPECT_EQ(events[0]["result"], "1");
  EXPECT_EQ(events[0]["legal_agreement_required"], "0");
  EXPECT_EQ(events[0].kind.at("published_file_id"), VALUE_INT64);
  // The id is kept as a 64-bit value all the way, from the event's text to MakeInt64 below, so no
  // digits are lost through a double.
  const int64_t item = std::stoll(events[0]["published_file_id"]);

  const int64_t handle = Call("steam_ugc_start_item_update", {MakeReal(480), MakeInt64(item)}).i64;
  EXPECT_EQ(Real("steam_ugc_set_item_title", {MakeInt64(handle), Text("Level")}), 1);
  EXPECT_EQ(Real("steam_ugc_set_item_description", {MakeInt64(handle), Text("A level")}), 1);
  EXPECT_EQ(Real("steam_ugc_set_item_visibility", {MakeInt64(handle), MakeReal(0)}), 1);
  // 7 is not an accepted visibility, so the row answers 0. The value 0 set just before stays
  // valid, and the update can go on with the same handle.
  EXPECT_EQ(Real("steam_ugc_set_item_visibility", {MakeInt64(handle), MakeReal(7)}), 0);
  EXPECT_EQ(Real("steam_ugc_set_item_content", {MakeInt64(handle), Text("mod")}), 1);
  const double submit = Real("steam_ugc_submit_item_update", {MakeInt64(handle), Text("first")});
  EXPECT_NE(submit, create);

  const int32_t map = DsMap_Create();
  // The key put in beforehand must be gone afterwards: the exact key set below fails if the row
  // adds to the map without clearing it first.
  DsMap_AddString(map, "stale", "x");
  EXPECT_EQ(Real("steam_ugc_get_item_update_progress", {MakeInt64(handle), MakeReal(map)}), 1);
  const SteamEvent progress = Snapshot(map);
  EXPECT_EQ(KeysOf(progress), (std::set<std::string>{"status_code", "status_string", "bytes_processed", "bytes_total"}));
  // No tick has run since the submit, so the update is still under way and the progress can be
  // seen. After the next Step the same handle reports "Invalid".
  EXPECT_EQ(progress["status_code"], "5");
  EXPECT_EQ(progress["status_string"], "CommittingChanges");
  EXPECT_EQ(progress["bytes_total"], "5");
  // Map -1: still 1, and no map is touched.
  EXPECT_EQ(Real("steam_ugc_get_item_update_progress", {MakeInt64(handle), MakeReal(-1)}), 1);
  EXPECT_EQ(Snapshot(map)["status_code"], "5");

  events = Step();
  ASSERT_EQ(events.size(), 1u);
  // Unlike the event for a created item, the one for an update has no published_file_id, so a game
  // has to tell the item from the request id.
  EXPECT_EQ(KeysOf(events[0]), (std::set<std::string>{"id", "event_type", "result", "legal_agreement_required"}));
  EXPECT_EQ(events[0]["event_type"], "ugc_update_item");
  EXPECT_EQ(events[0]["id"], std::to_string(static_cast<int>(submit)));
  EXPECT_EQ(events[0]["result"], "1");
  EXPECT_EQ(ReadFileBytes(m_root.File("workshop/" + std::to_string(item) + "/level.txt")), "12345");
  Real("steam_ugc_get_item_update_progress", {MakeInt64(handle), MakeReal(map)});
  EXPECT_EQ(Snapshot(map)["status_string"], "Invalid");
  DsMap_Destroy(map);
}

TEST_F(SteamCloud, RequestResultsCarryZeroOnATransportFailureAndIdsComeFromTheSharedCounter) {
  steam::Faults io;
  io.ioFailure = true;
  Begin(io);
  const double first = Real("steam_ugc_create_item", {MakeReal(480), MakeReal(0)});
  // Other asynchronous work draws from the same counter in between.
  Async_PostEvent(DsMap_Create(), 69);
  const double second = Real("steam_ugc_create_item", {MakeReal(480), MakeReal(0)});
  // The event posted in between took one number, so the second request is two above the first.
  // Code that expects consecutive ids for consecutive requests would be wrong.
  EXPECT_EQ(second, first + 2);
  std::vector<SteamEvent> events = Step();
  // The posted event was queued before the tick that brings the two answers, so it comes first and
  // the create results are at 1 and 2.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1]["event_type"], "ugc_create_item");
  EXPECT_EQ(events[1]["result"], "0");
  EXPECT_EQ(events[1].kind.at("published_file_id"), VALUE_INT64);
  EXPECT_NE(events[1]["published_file_id"], "0");  // the record's other fields are read all the same
}

// Two installed items (one a single-file legacy item) and one of another
// application; the first two are subscribed.
class SteamItems : public SteamCloud {
 protected:
  void Items() {
    WriteFile(m_root.File("workshop.json"), R"({"items": [
      {"id": "7001", "title": "Castle", "description": "Big", "tags": ["maps", "hard"], "subscribed": true,
       "votes_up": 3, "votes_down": 1, "owner": "76561197960287930"},
      {"id": "7002", "title": "Old", "file": "old.lvl", "subscribed": true, "visibility": 0},
      {"id": "7003", "title": "Elsewhere", "app_id": 999}]})");
    // mkdir makes one level at a time, so each parent has to be listed before its children. The
    // tests call Items before starting the layer, because start-up already looks at the installed
    // items.
    for (const char* folder : {"workshop", "workshop/7001", "workshop/7001/sub", "workshop/7002", "workshop/7003"})
      mkdir(m_root.File(folder).c_str(), 0755);
    WriteFile(m_root.File("workshop/7001/sub/a.txt"), "castle");
    WriteFile(m_root.File("workshop/7002/old.lvl"), "legacy");
    WriteFile(m_root.File("workshop/7003/x"), "x");
  }
  // Walks the global list from its head and gives each entry with its kind, where a nonzero prefix
  // field marks a folder entry. The order is that of the list, which holds the newest entry first.
  static std::vector<std::string> Whitelist() {
    std::vector<std::string> entries;
    for (const WhitelistEntry* e = g_SaveWhitelist; e != nullptr; e = e->next)
      entries.push_back(std::string(e->prefix != 0 ? "folder " : "file ") + e->text);
    return entries;
  }
};

TEST_F(SteamItems, StartUpWhitelistsEveryInstalledItemsFolder) {
  Items();
  // Start is used here and not Begin, because Begin would clear the log that holds the start-up
  // lines checked below.
  Start(480);
  const std::string castle = Canonical(m_root.File("workshop/7001"));
  const std::string old = Canonical(m_root.File("workshop/7002"));  // the legacy item's file's directory
  // The log names castle first and then old, while the list gives them the other way round: a new
  // entry goes to the head.
  EXPECT_EQ(Whitelist(), (std::vector<std::string>{"folder " + old, "folder " + castle}));
  EXPECT_NE(m_log.text.find("Found 2 subscribed items\nAdding Workshop Item to whitelist: " + castle +
                            "\nAdding Workshop Item to whitelist: " + old + "\n"),
            std::string::npos)
      << m_log.text;
  // The game's file functions may now read the items' files.
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadSaveFile((castle + "/sub/a.txt").c_str(), &size);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(size)), "castle");
  VD_FREE(bytes);
  // A folder a prefix already covers adds nothing and says nothing; a
  // sibling whose name only begins like it is not covered.
  m_log.text.clear();
  Steam_UGC_AddToWhitelist((castle + "/sub").c_str(), 0);
  EXPECT_EQ(m_log.text, "");
  mkdir(m_root.File("workshop/70011").c_str(), 0755);
  Steam_UGC_AddToWhitelist(m_root.File("workshop/70011").c_str(), 0);
  EXPECT_EQ(m_log.text, "Adding Workshop Item to whitelist: " + Canonical(m_root.File("workshop/70011")) + "\n");
}

TEST_F(SteamItems, SubscriptionsPostTheirResultsAndNotificationsOfThisApplicationOnly) {
  Items();
  Begin();
  const double id = Real("steam_ugc_subscribe_item", {MakeInt64(7003)});
  std::vector<SteamEvent> events = Step();
  // The item belongs to application 999: only the request's own result.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event_type"], "ugc_subscribe_item");
  EXPECT_EQ(events[0]["id"], std::to_string(static_cast<int>(id)));
  EXPECT_EQ(events[0]["result"], "1");
  EXPECT_EQ(events[0]["published_file_id"], "7003");
  // These are the two entries from start-up. The subscription to the foreign item adds none,
  // though its folder exists.
  EXPECT_EQ(Whitelist().size(), 2u);

  // An item of this application: subscribed, then installed and whitelisted.
  WriteFile(m_root.File("workshop.json"), R"({"items": [{"id": "7001", "subscribed": false}]})");
  // The item file has been rewritten, so the layer is restarted to work from it. The folder of
  // 7001 is still on disk from Items, which lets the subscription below report an installation at
  // once.
  Steam_Reset();
  LoadSave_ClearWhitelists();
  Begin();
  EXPECT_TRUE(Whitelist().empty());
  Real("steam_ugc_subscribe_item", {MakeInt64(7001)});
  m_log.text.clear();
  events = Step();
  // The request's own result comes first, then the two notifications. Those carry no id key, so
  // they cannot be matched to a request and are told apart by event_type.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["event_type"], "ugc_subscribe_item");
  EXPECT_EQ(KeysOf(events[1]), (std::set<std::string>{"event_type", "published_file_id"}));
  EXPECT_EQ(events[1]["event_type"], "ugc_item_subscribed");
  EXPECT_EQ(events[2]["event_type"], "ugc_item_installed");
  EXPECT_EQ(events[2].kind.at("published_file_id"), VALUE_INT64);
  // The two lines write the same item differently, the first in decimal and the second in
  // hexadecimal: 7001 is 0x1b59. The whitelisting comes after the installation line.
  EXPECT_EQ(m_log.text, "Steam UGC - an item was subscribed (7001)\nSteamUGC - an item was installed (1b59)\n"
                        "Adding Workshop Item to whitelist: " + Canonical(m_root.File("workshop/7001")) + "\n");
  Real("steam_ugc_unsubscribe_item", {MakeInt64(7001)});
  events = Step();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["event_type"], "ugc_unsubscribe_item");
  EXPECT_EQ(events[1]["event_type"], "ugc_item_unsubscribed");

  // Ids beyond 32 bits are logged whole.
  RemoteStoragePublishedFileSubscribed_t wide{0x100000001ull, 480};
  // 0x100000001 is 4294967297, one bit more than 32 bits can hold; cut to its low half it would be
  // logged as 1. The broadcast is delivered by the next tick, so nothing is logged before TickLog.
  steam::Broadcast(RemoteStoragePublishedFileSubscribed_t::kCallbackId, &wide, sizeof wide);
  EXPECT_EQ(TickLog(&events), "Steam UGC - an item was subscribed (4294967297)\n");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["published_file_id"], "4294967297");

  // Broadcasts for another application are passed over.
  ItemInstalled_t installed{999, 7001};
  // The two structures take their fields in opposite order: the installation has the application
  // first and the item second, the subscription the item first. With the values exchanged, 7001
  // would be read as the application.
  steam::Broadcast(ItemInstalled_t::kCallbackId, &installed, sizeof installed);
  RemoteStoragePublishedFileSubscribed_t subscribed{7001, 999};
  steam::Broadcast(RemoteStoragePublishedFileSubscribed_t::kCallbackId, &subscribed, sizeof subscribed);
  LoadSave_ClearWhitelists();
  // The whitelist was cleared just before this tick, so its being empty afterwards shows that the
  // passed-over installation did not add the folder of 7001 either.
  EXPECT_EQ(TickLog(&events), "");
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(Whitelist().empty());
}

TEST_F(SteamItems, SubscribedListAndInstallAndUpdateInformation) {
  Items();
  Begin();
  EXPECT_EQ(Real("steam_ugc_num_subscribed_items"), 2);
  steam::ClearCallLog();
  // Without a list there is nothing to fill, so the row answers 0, and the check below shows that
  // the service is not even asked.
  EXPECT_EQ(Real("steam_ugc_get_subscribed_items", {MakeReal(-1)}), 0);
  EXPECT_EQ(Calls("ISteamUGC::GetSubscribedItems"), 0u);
  const int32_t list = DsList_Create();
  // The entry put in first must be cleared: the row reports 2, and the size below would be 3 if
  // the items were only appended.
  DsList_AddInt64(list, 1);
  EXPECT_EQ(Real("steam_ugc_get_subscribed_items", {MakeReal(list)}), 2);
  CDS_List* items = DsList_Get(list);
  ASSERT_EQ(items->Size(), 2);
  EXPECT_EQ(Value_Kind(items->GetValue(0)), VALUE_INT64);
  EXPECT_EQ(items->GetValue(0)->v64, 7001);
  EXPECT_EQ(items->GetValue(1)->v64, 7002);

  const int32_t map = DsMap_Create();
  // For the legacy item the "folder" key holds the path of the file itself, whereas the whitelist
  // holds the directory around it. The size of 6 is the length of "legacy".
  EXPECT_EQ(Real("steam_ugc_get_item_install_info", {MakeInt64(7002), MakeReal(map)}), 1);
  SteamEvent info = Snapshot(map);
  EXPECT_EQ(KeysOf(info), (std::set<std::string>{"size_on_disk", "legacy_item", "folder"}));
  EXPECT_EQ(info["size_on_disk"], "6");
  EXPECT_EQ(info["legacy_item"], "1");
  EXPECT_EQ(info["folder"], m_root.File("workshop/7002/old.lvl"));
  // Not installed: cleared and 0.
  EXPECT_EQ(Real("steam_ugc_get_item_install_info", {MakeInt64(7003), MakeReal(map)}), 0);
  EXPECT_TRUE(KeysOf(Snapshot(map)).empty());
  // Map -1 still whitelists.
  LoadSave_ClearWhitelists();
  EXPECT_EQ(Real("steam_ugc_get_item_install_info", {MakeInt64(7001), MakeReal(-1)}), 1);
  EXPECT_EQ(Whitelist(), std::vector<std::string>{"folder " + Canonical(m_root.File("workshop/7001"))});

  EXPECT_EQ(Real("steam_ugc_get_item_update_info", {MakeInt64(7001), MakeReal(map)}), 1);
  info = Snapshot(map);
  EXPECT_EQ(KeysOf(info), (std::set<std::string>{"needs_update", "is_downloading", "bytes_downloaded", "bytes_total",
                                                 "is_legacy", "is_download_pending", "is_installed"}));
  EXPECT_EQ(info["is_installed"], "1");
  EXPECT_EQ(info["is_legacy"], "0");
  // The six bytes are those of "castle" in sub/a.txt, so files in folders below the item's own are
  // counted too.
  EXPECT_EQ(info["bytes_total"], "6");
  EXPECT_EQ(Real("steam_ugc_get_item_update_info", {MakeInt64(7003), MakeReal(map)}), 0);
  EXPECT_TRUE(KeysOf(Snapshot(map)).empty());
  DsMap_Destroy(map);
}

TEST_F(SteamItems, DownloadsGoBelowTheSaveAreaUnderTheNameGiven) {
  Items();
  Begin();
  steam::ClearCallLog();
  const double id = Real("steam_ugc_download", {MakeInt64(7002), Text("got/old copy.lvl")});
  // The service is given the full path below the save area, while the event's dest_filename
  // repeats the name as the game passed it. original_filename is the item's own file name and need
  // not match.
  EXPECT_EQ(CallsOf("ISteamRemoteStorage::UGCDownloadToLocation"),
            std::vector<std::string>{"ISteamRemoteStorage::UGCDownloadToLocation 7002 " + m_save.File("got/old copy.lvl") +
                                     " 0"});
  std::vector<SteamEvent> events = Step();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(KeysOf(events[0]), (std::set<std::string>{"id", "event_type", "result", "original_filename",
                                                      "dest_filename", "ugc_handle"}));
  EXPECT_EQ(events[0]["id"], std::to_string(static_cast<int>(id)));
  EXPECT_EQ(events[0]["event_type"], "ugc_download");
  EXPECT_EQ(events[0]["result"], "1");
  EXPECT_EQ(events[0]["original_filename"], "old.lvl");
  EXPECT_EQ(events[0]["dest_filename"], "got/old copy.lvl");
  EXPECT_EQ(events[0]["ugc_handle"], "7002");
  // The test does not create the "got" folder, so the download has to make the folders named in
  // the destination.
  EXPECT_EQ(ReadFileBytes(m_save.File("got/old copy.lvl")), "legacy");

  // Names that would leave the save area are refused before any call.
  for (const char* name : {"/etc/x", "\\x", "C:x", "c:/x", "..", "../x", "a/../../x", "a\\..\\x", ""}) {
    SCOPED_TRACE(name);
    steam::ClearCallLog();
    m_log.text.clear();
    // A refusal answers -1, whereas an accepted request answers an id of 0 or more. The names
    // cover rooted paths, drive letters, upward steps with either slash, and the empty name;
    // "a/../../x" is refused because it climbs one level further than it went down.
    EXPECT_EQ(Real("steam_ugc_download", {MakeInt64(7002), Text(name)}), -1);
    EXPECT_EQ(Calls("ISteamRemoteStorage::UGCDownloadToLocation"), 0u);
    EXPECT_EQ(m_log.text, std::string("steam_ugc_download: refusing destination \"") + name + "\"\n");
  }
  EXPECT_TRUE(Step().empty());
  // A name merely holding dots is fine.
  EXPECT_GE(Real("steam_ugc_download", {MakeInt64(7002), Text("a..b/..c")}), 0);
}

TEST_F(SteamItems, QueriesPostTheirKeysAndAListOfTheItemsRead) {
  Items();
  Begin();
  // The plain form passes the user's own account and this application.
  steam::ClearCallLog();
  const Answer user = Call("steam_ugc_create_query_user", {MakeReal(0), MakeReal(1), MakeReal(2), MakeReal(1)});
  // The account id is the low 32 bits of the 64-bit user id: 76561197960287930 less
  // 76561197960265728 is 22202, the first number of the expected call.
  const double ownAccount = static_cast<double>(static_cast<uint32_t>(76561197960287930ull));
  Call("steam_ugc_create_query_user_ex",
       {MakeReal(0), MakeReal(1), MakeReal(2), MakeReal(1), MakeReal(ownAccount), MakeReal(0), MakeReal(480)});
  const std::vector<std::string> created = CallsOf("ISteamUGC::CreateQueryUserUGCRequest");
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0], "ISteamUGC::CreateQueryUserUGCRequest 22202 0 1 2 0 480 1");
  // The long form, given the account and application by hand, must lead to the same service call
  // as the short form, which fills them in itself.
  EXPECT_EQ(created[1], created[0]);
  EXPECT_EQ(user.kind, VALUE_INT64);

  const int64_t query = Call("steam_ugc_create_query_all", {MakeReal(0), MakeReal(0), MakeReal(1)}).i64;
  EXPECT_EQ(Real("steam_ugc_query_set_return_long_description", {MakeInt64(query), MakeReal(1)}), 1);
  EXPECT_EQ(Real("steam_ugc_query_set_allow_cached_response", {MakeInt64(query), MakeReal(60)}), 1);
  const double id = Real("steam_ugc_send_query", {MakeInt64(query)});
  EXPECT_EQ(Real("steam_ugc_query_add_required_tag", {MakeInt64(query), Text("maps")}), 0);  // sent: closed
  // Cleared before the tick, so the release checked at the end must have happened in the tick that
  // delivered the answer. A game therefore gets the handle in the event after it has been
  // released.
  steam::ClearCallLog();
  std::vector<SteamEvent> events = Step();
  ASSERT_EQ(events.size(), 1u);
  const SteamEvent& answer = events[0];
  EXPECT_EQ(KeysOf(answer), (std::set<std::string>{"id", "event_type", "result", "num_results", "total_matching",
                                                   "ugc_query_handle", "cached_data", "results_list"}));
  EXPECT_EQ(answer["id"], std::to_string(static_cast<int>(id)));
  EXPECT_EQ(answer["event_type"], "ugc_query");
  // The file lists three items, but 7003 belongs to application 999 and is not matched, which
  // leaves two.
  EXPECT_EQ(answer["num_results"], "2");
  EXPECT_EQ(answer["total_matching"], "2");
  EXPECT_EQ(answer.kind.at("ugc_query_handle"), VALUE_INT64);
  EXPECT_EQ(answer["ugc_query_handle"], std::to_string(query));
  ASSERT_EQ(answer.list.size(), 2u);
  const SteamEvent& castle = answer.list[0];
  EXPECT_EQ(KeysOf(castle).size(), 27u);
  EXPECT_EQ(castle["published_file_id"], "7001");
  EXPECT_EQ(castle["title"], "Castle");
  EXPECT_EQ(castle["tags"], "maps,hard");
  EXPECT_EQ(castle["votes_up"], "3");
  // Three votes up and one down make 3 / (3 + 1) = 0.75.
  EXPECT_EQ(castle["score"], "0.75");
  EXPECT_EQ(castle.kind.at("steam_id_owner"), VALUE_INT64);
  // The owner's id is given whole under steam_id_owner, and here cut to its low 32 bits as a
  // signed number, 22202 for this owner.
  EXPECT_EQ(castle["account_id_owner"], std::to_string(static_cast<int32_t>(76561197960287930ull & 0xFFFFFFFFu)));
  EXPECT_EQ(answer.list[1]["filename"], "old.lvl");
  EXPECT_EQ(CallsOf("ISteamUGC::ReleaseQueryUGCRequest"),
            std::vector<std::string>{"ISteamUGC::ReleaseQueryUGCRequest " + std::to_string(query)});

  // No result: no list, whatever the total.
  const int64_t totalOnly = Call("steam_ugc_create_query_all", {MakeReal(0), MakeReal(0), MakeReal(1)}).i64;
  Real("steam_ugc_query_set_return_total_only", {MakeInt64(totalOnly), MakeReal(1)});
  Real("steam_ugc_send_query", {MakeInt64(totalOnly)});
  events = Step();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["num_results"], "0");
  EXPECT_EQ(events[0]["total_matching"], "2");
  EXPECT_EQ(events[0].kind.count("results_list"), 0u);
}

TEST_F(SteamItems, AResultThatCannotBeReadIsLeftOutOfTheList) {
  Items();
  steam::Faults faults;
  // The fault names the position of the result whose read fails, here the first one, item 7001.
  faults.failedQueryResult = 0;
  Begin(faults);
  const int64_t query = Call("steam_ugc_create_query_all", {MakeReal(0), MakeReal(0), MakeReal(1)}).i64;
  Real("steam_ugc_send_query", {MakeInt64(query)});
  const std::vector<SteamEvent> events = Step();
  ASSERT_EQ(events.size(), 1u);
  // num_results still counts the result that was left out, so it can be larger than the list. Code
  // that walks the list has to go by the list's own size.
  EXPECT_EQ(events[0]["num_results"], "2");
  ASSERT_EQ(events[0].list.size(), 1u);
  EXPECT_EQ(events[0].list[0]["published_file_id"], "7002");
}

TEST_F(SteamItems, DetailsCarryTheItemKeysOnlyForResultOne) {
  Items();
  Begin();
  Real("steam_ugc_request_item_details", {MakeInt64(7001), MakeReal(0)});
  // No item has this id, so its answer carries result 9 and just four keys. A reader must check
  // "result" before asking for a title or another item key.
  Real("steam_ugc_request_item_details", {MakeInt64(4242), MakeReal(0)});
  const std::vector<SteamEvent> events = Step();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["event_type"], "ugc_item_details");
  EXPECT_EQ(events[0]["result"], "1");
  // "result" is itself one of the 27 item keys, which is why the sum is 30 and not 31.
  EXPECT_EQ(KeysOf(events[0]).size(), 30u);  // id, event_type, cached_data and the 27 item keys
  EXPECT_EQ(events[0]["description"], "Big");
  EXPECT_EQ(events[1]["result"], "9");
  EXPECT_EQ(KeysOf(events[1]), (std::set<std::string>{"id", "event_type", "result", "cached_data"}));
}

}  // namespace

namespace {

// A run of the runner over the local service: a cloud file written and read
// back, and an item subscribed whose installed folder the game then reads.
TEST(SteamWorkshopBlackBox, CloudFilesAndAnInstalledItemReachTheGame) {
  TempDir root;
  WriteFile(root.File("workshop.json"), R"({"items": [{"id": "7001", "title": "Castle"}]})");
  mkdir(root.File("workshop").c_str(), 0755);
  mkdir(root.File("workshop/7001").c_str(), 0755);
  WriteFile(root.File("workshop/7001/a.txt"), "castle\n");
  using blackbox::Do;
  using blackbox::G;
  using blackbox::N;
  using blackbox::S;
  using blackbox::Show;
  // The path is built on the canonical folder, the same form in which the folder is whitelisted.
  // The game's script prints the type of each event and jumps to "done" unless it is the
  // installation, so the file is opened after the whitelisting and game_end runs just once.
  const std::string file = Canonical(root.File("workshop/7001")) + "/a.txt";
  // Each event's type; the installation's reads the item's file and ends.
  const RunnerRun run = RunSteamGame(
      root.path(),
      Show("steam_file_write", {S("note.txt"), S("hello world"), N(5)}) + Show("steam_file_read", {S("note.txt")}) +
          Show("steam_file_exists", {S("none.txt")}) + Do("steam_ugc_subscribe_item", {N(7001)}),
      "call.i show_debug_message(argc=1)\npopz.v\n" +
          blackbox::Call("ds_map_find_value", {{"push.v self.async_load\n"}, S("event_type")}) +
          "push.s \"ugc_item_installed\"\nset.s.v eq\nbf done\n" +
          blackbox::Store("f", "file_text_open_read", {S(file)}) + Show("file_text_read_string", {G("f")}) +
          Do("game_end", {}) + "done: push.d 0\npopz.d\n");
  EXPECT_EQ(run.status, 0) << run.err << run.log;
  // The first three lines come from the calls: 1 for the write, "hello" for the first 5 characters
  // of "hello world", and 0 for the missing file. Then follow the three event types in order of
  // delivery, and last the line read from the item's file.
  EXPECT_EQ(run.output, "1\nhello\n0\nugc_subscribe_item\nugc_item_subscribed\nugc_item_installed\ncastle\n") << run.log;
  EXPECT_EQ(ReadFileBytes(root.File("cloud/note.txt")), "hello");
  EXPECT_NE(run.log.find("Adding Workshop Item to whitelist: " + Canonical(root.File("workshop/7001"))),
            std::string::npos)
      << run.log;
}

}  // namespace
}  // namespace steam_workshop_test
