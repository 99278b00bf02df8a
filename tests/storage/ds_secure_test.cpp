// Machine-bound map files in a temporary save area: a map saved and loaded
// back, the file's layout (an 80-digit header, then base64 of the JSON
// text with its zero, which json-c's own parser reads), the files a load
// refuses, and the buffer forms.
#include "storage/ds_secure.h"

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/console.h"
#include "core/digest.h"
#include "core/memory_manager.h"
#include "json_fixture.h"
#include "run/runner.h"
#include "storage/buffer.h"
#include "storage/load_save.h"
#include "support/console_capture.h"
#include "support/fake_run.h"
#include "support/temp_dir.h"

namespace {

// The save folder, with a trailing slash because file names are appended to it directly. It lives
// at file scope, like the two values below, so that static helpers and lambdas without captures
// can reach it.
std::string s_save;
// The machine identity handed to the code under test. It is read anew on each call, so a test
// moves to another machine just by assigning to it.
std::string s_identity = "machine-a";
int32_t s_gameId = 42;

class SecureMap : public Json {
 protected:
  // Resolves the temporary folder to its real path, falling back to the plain path when realpath
  // fails, then makes it both the game directory and the save prefix before the test body runs.
  SecureMap() {
    char resolved[PATH_MAX];
    s_save = std::string(realpath(dir.path().c_str(), resolved) != nullptr ? resolved : dir.path().c_str()) + "/save/";
    std::filesystem::create_directories(s_save);
    Runner_SetGameDirectory(s_save.c_str());
    Runner_SetSavePrePend(s_save.c_str());
    FakeRun_SetSecureSave([] { return String_Duplicate(s_identity.c_str()); }, [] { return s_gameId; });
  }
  // Undoes the global setup and puts the identity and game id back to their defaults, since both
  // outlive the fixture and a test may stop early with them changed.
  ~SecureMap() override {
    Runner_SetGameDirectory(nullptr);
    Runner_ResetSavePrePend();
    FakeRun_SetSecureSave(nullptr, nullptr);
    s_identity = "machine-a";
    s_gameId = 42;
    Buffer_DeleteAll();
  }

  // Expects 0 whether or not the file was written, so a test must look at the file or the log to
  // learn how the save went.
  void Save(int32_t map, const char* name) {
    EXPECT_EQ(Number("ds_map_secure_save", {MakeReal(map), Arg(name)}), 0);
  }
  int32_t Load(const char* name) { return static_cast<int32_t>(Number("ds_map_secure_load", {Arg(name)})); }
  static std::string File(const char* name) { return ReadFileBytes(s_save + name); }
  static void WriteFile(const char* name, const std::string& bytes) {
    std::ofstream(s_save + name, std::ios::binary) << bytes;
  }
  // Copies the text before releasing the block, because the header comes back as an allocation the
  // caller must free.
  static std::string Header() {
    char* header = SecureSave_MakeHeader();
    std::string text(header);
    VD_FREE(header);
    return text;
  }
  static std::string WithZero(const std::string& text) { return text + std::string(1, '\0'); }
  // Sizes the output for whole groups of four characters per three bytes plus a terminator, then
  // drops the terminator. For example, "{ }" with its zero is 4 bytes, which makes two groups, or
  // 8 characters.
  static std::string Base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    Base64_Encode(bytes.data(), static_cast<int64_t>(bytes.size()), out.data());
    out.pop_back();
    return out;
  }

  TempDir dir;
};

TEST_F(SecureMap, ASavedMapLoadsBackAsANewMap) {
  const int32_t map = Decode("{\"name\": \"p1\", \"score\": 12.5, \"keys\": [1, {\"jump\": 32}]}");
  Save(map, "slot.dat");
  const std::string file = File("slot.dat");
  ASSERT_GT(file.size(), 80u);
  const std::string header = file.substr(0, 80);
  EXPECT_EQ(header.find_first_not_of("0123456789abcdef"), std::string::npos) << header;
  EXPECT_EQ(header, Header());
  EXPECT_EQ(file.find_first_of("\r\n"), std::string::npos);

  // The tail: base64 of the JSON text and its zero, which json-c reads.
  const std::string json = Encode(map);
  // The extra 1 is the zero after the JSON text and the 2 rounds up to a whole base64 group.
  EXPECT_EQ(file.size(), 80 + 4 * ((json.size() + 1 + 2) / 3));
  std::string decoded(file.size(), '\0');
  // Decoding starts after the 80 header digits, and the returned length counts the zero as well.
  const int64_t n = Base64_Decode(file.c_str() + 80, decoded.data(), static_cast<int64_t>(decoded.size()), false);
  ASSERT_EQ(n, static_cast<int64_t>(json.size() + 1));
  EXPECT_EQ(decoded.substr(0, json.size()), json);
  EXPECT_EQ(decoded[json.size()], '\0');
  json_object* theirs = json_tokener_parse(decoded.c_str());
  ASSERT_TRUE(json_object_is_type(theirs, json_type_object));
  EXPECT_DOUBLE_EQ(json_object_get_double(json_object_object_get(theirs, "score")), 12.5);
  // Releases the whole parsed tree; the "score" object fetched above is only borrowed from it and
  // must not be released on its own.
  json_object_put(theirs);

  const int32_t loaded = Load("slot.dat");
  ASSERT_GE(loaded, 0);
  EXPECT_NE(loaded, map);
  EXPECT_EQ(DescribeMap(loaded), DescribeMap(map));
  EXPECT_TRUE(Reported().empty());
}

TEST_F(SecureMap, AMissingMapSavesAnEmptyObject) {
  // No map has the id 77, and the save still writes a complete file that loads as an empty map.
  Save(77, "none.dat");
  const std::string file = File("none.dat");
  EXPECT_EQ(file.substr(80), Base64(WithZero("{ }")));
  const int32_t loaded = Load("none.dat");
  ASSERT_GE(loaded, 0);
  EXPECT_EQ(DescribeMap(loaded), "{}");
}

TEST_F(SecureMap, FilesFromElsewhereOrDamagedLoadAsMinusOne) {
  const int32_t map = Decode("{\"a\": 1}");
  Save(map, "good.dat");
  const std::string good = File("good.dat");
  std::string flipped = good;
  // Picks a digit sure to differ from the old one yet still valid hex, so only the comparison of
  // the header can refuse the file.
  flipped[37] = flipped[37] == '0' ? '1' : '0';
  struct Row {
    const char* what;
    std::string bytes;
  };
  // The first four rows fail on the header or on having nothing after it. The others carry a
  // correct header, so the refusal must come from the content: JSON that is not an object, JSON
  // cut short, or text that is not base64.
  const Row rows[] = {
      {"one header digit changed", flipped},
      {"the header alone", good.substr(0, 80)},
      {"shorter than a header", good.substr(0, 79)},
      {"empty", ""},
      {"an array under a good header", Header() + Base64(WithZero("[1]"))},
      {"a string under a good header", Header() + Base64(WithZero("\"x\""))},
      {"broken JSON under a good header", Header() + Base64(WithZero("{\"a\":"))},
      {"no base64 under a good header", Header() + "!!!!"},
  };
  for (const Row& row : rows) {
    WriteFile("bad.dat", row.bytes);
    EXPECT_EQ(Load("bad.dat"), -1) << row.what;
  }
  EXPECT_EQ(Load("never-written.dat"), -1);
  // The same file read on another machine, or by another game.
  s_identity = "machine-b";
  EXPECT_EQ(Load("good.dat"), -1);
  s_identity = "machine-a";
  s_gameId = 43;
  EXPECT_EQ(Load("good.dat"), -1);
  s_gameId = 42;
  // The same bytes load once both values are back, which shows that the refusals above came from
  // the identity and the game id alone.
  EXPECT_GE(Load("good.dat"), 0);
  // A JSON text edited by hand under a good header loads like any other.
  WriteFile("edited.dat", Header() + Base64(WithZero("{'b': TRUE, /* c */ }")));
  // Single quotes, an upper-case TRUE and a comment are all accepted, and the true arrives as 1.
  EXPECT_EQ(DescribeMap(Load("edited.dat")), "{'b'=1}");
}

TEST_F(SecureMap, AFailedWriteIsLoggedAndStillGivesZero) {
  test_support::ConsoleCapture log(g_RunnerLog);
  std::filesystem::create_directories(s_save + "taken.dat");  // a folder where the file would go
  Save(Decode("{}"), "taken.dat");
  EXPECT_TRUE(log.Has("ds_map_secure_save: could not write \"taken.dat\"")) << log.text;
}

TEST_F(SecureMap, BufferFormsWriteAtThePositionAndReadFromIt) {
  const int32_t map = Decode("{\"lives\": 3}");
  // Starts at one byte, so the save has to grow the buffer to hold the header and the text.
  const int32_t buffer = Buffer_Create(1, eBuffer_Grow, 1);
  EXPECT_EQ(Number("ds_map_secure_save_buffer", {MakeReal(map), MakeReal(buffer)}), 0);
  IBuffer* b = Buffer_Get(buffer);
  const std::string file = std::string(reinterpret_cast<const char*>(b->GetData()), b->GetUsedSize());
  EXPECT_EQ(file.substr(0, 80), Header());
  EXPECT_EQ(file.size(), 80 + Base64(WithZero(Encode(map))).size()) << "no terminator written";
  // The load reads from the current position, so the buffer is rewound first.
  b->Seek(eSeek_Start, 0);
  const int32_t loaded = static_cast<int32_t>(Number("ds_map_secure_load_buffer", {MakeReal(buffer)}));
  EXPECT_EQ(DescribeMap(loaded), "{'lives'=3}");
  // Read from the position: past the content there is no header.
  EXPECT_EQ(Number("ds_map_secure_load_buffer", {MakeReal(buffer)}), -1);
  EXPECT_EQ(Number("ds_map_secure_load_buffer", {MakeReal(99)}), -1);
  // A buffer too small for a header.
  const int32_t small = Buffer_Create(10, eBuffer_Fixed, 1);
  EXPECT_EQ(Number("ds_map_secure_load_buffer", {MakeReal(small)}), -1);
  EXPECT_TRUE(Reported().empty());
}

TEST_F(SecureMap, TheHeaderDependsOnTheMachineAndTheGame) {
  const std::string a = Header();
  EXPECT_EQ(a.size(), 80u);
  EXPECT_EQ(Header(), a) << "the same every time";
  s_identity = "machine-b";
  const std::string b = Header();
  EXPECT_NE(b, a);
  // Without a machine identity every machine shares one header.
  FakeRun_SetSecureSave(nullptr, [] { return s_gameId; });
  const std::string none = Header();
  // The answer "NOT SUPPORTED" must count as no identity at all, giving the same header as a
  // missing callback.
  FakeRun_SetSecureSave([] { return String_Duplicate("NOT SUPPORTED"); }, [] { return s_gameId; });
  EXPECT_EQ(Header(), none);
  uint8_t bytes[80];
  // The check takes the 80 digits as raw bytes without a terminator; changing one bit of the last
  // digit is enough to fail it.
  std::memcpy(bytes, none.data(), 80);
  EXPECT_TRUE(SecureSave_CheckHeader(bytes));
  bytes[79] ^= 1;
  EXPECT_FALSE(SecureSave_CheckHeader(bytes));
}

}  // namespace
