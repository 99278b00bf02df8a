// Cloud files and the older single-file workshop publish. Writes, reads and
// deletes are immediate; a share is asynchronous and its outcome is only
// logged. A publish shares its file (and preview) first and publishes once
// every share has succeeded; its outcome is only logged as well.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/builtin.h"
#include "core/console.h"
#include "net/steam_modules.h"
#include "storage/load_save.h"

namespace {

// Size of the stack buffer that receives the mapped path of a local file; the mapping calls are
// given it through sizeof.
constexpr size_t kSteamRemotestorageLocalPathCapacity = 1024;

// Follows the interfaces pointer without a test of its own, so Steam must be initialised first;
// the rows check that before they call any operation here.
ISteamRemoteStorage* Cloud() { return g_SteamState.interfaces->remoteStorage; }
// A missing user interface counts as logged off, so sharing and publishing are refused rather than
// reaching a null pointer.
bool SteamRemotestorageLoggedOn() {
  ISteamUser* user = g_SteamState.interfaces->user;
  return user != nullptr && user->BLoggedOn();
}

// The answer to one share: runs its outcome, then deletes itself. Every
// handler alive is known, so that the shut-down frees those still waiting.
class CFileShareResultHandler {
 public:
  using Outcome = void (*)(RemoteStorageFileShareResult_t* record, bool ioFailure);
  // Instances must come from new: both OnResult and the shut-down end them with delete.
  explicit CFileShareResultHandler(Outcome outcome) : m_outcome(outcome) { Live().push_back(this); }
  // Only the constructor adds an entry and copying is disabled, so at most one element matches and
  // carrying on after the erase is harmless.
  ~CFileShareResultHandler() {
    auto& live = Live();
    for (size_t i = 0; i < live.size(); ++i)
      if (live[i] == this) live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // The pending call holds this object's address, and a copy would be missing from the live list.
  CFileShareResultHandler(const CFileShareResultHandler&) = delete;
  CFileShareResultHandler& operator=(const CFileShareResultHandler&) = delete;
  void Bind(SteamAPICall_t call) { m_call.Set(call, this, &CFileShareResultHandler::OnResult); }
  // The outcome must not delete the handler, and no member may be used after the delete.
  void OnResult(RemoteStorageFileShareResult_t* record, bool ioFailure) {
    m_outcome(record, ioFailure);
    delete this;
  }
  // A function-local static is built on first use, so the list exists before any handler
  // registers.
  static std::vector<CFileShareResultHandler*>& Live() {
    static std::vector<CFileShareResultHandler*> live;
    return live;
  }

 private:
  CCallResult<CFileShareResultHandler, RemoteStorageFileShareResult_t> m_call;
  Outcome m_outcome;
};

// The publish's own call result.
class RemoteStorageCallbacks {
 public:
  void OnPublished(RemoteStoragePublishFileResult_t* record, bool ioFailure);
  CCallResult<RemoteStorageCallbacks, RemoteStoragePublishFileResult_t> m_publish;
};

// The one publish of the process.
struct WorkshopPublishState {
  bool inProgress = false;
  // Stays set across both shares, so a success that arrives after a failure cannot start the
  // publish.
  bool shareFailed = false;
  // Answers still awaited: starts at 1, or at 2 with a preview, and OnPublishShare counts it down.
  int32_t pendingShares = 0;
  // The texts are copies because the publish call is made in a later callback, when the caller's
  // pointers may be gone.
  std::string file;
  std::string preview;  // "" for none
  std::string title;
  std::string description;
  // Owned here: made by Steam_RemoteStorage_Init, deleted by the shut-down.
  RemoteStorageCallbacks* publishCall = nullptr;
};
WorkshopPublishState g_Publish;

// Forget (result not consulted), write, then mark for every platform.
bool WriteCloudFile(const char* name, const void* data, int32_t size) {
  ISteamRemoteStorage* cloud = Cloud();
  cloud->FileForget(name);
  // On failure the forget has already been issued and no sync platforms are set.
  if (!cloud->FileWrite(name, data, size)) return false;
  cloud->SetSyncPlatforms(name, 0xFFFFFFFFu);
  return true;
}

// The transport flag is tested first, so the record is read only when an answer really arrived.
void OnFileShared(RemoteStorageFileShareResult_t* record, bool ioFailure) {
  if (ioFailure) {
    g_RunnerLog->Output("File share failed : IO Failure\n");
  } else if (record->result == 1) {
    g_RunnerLog->Output("File share success\n");
  } else {
    g_RunnerLog->Output("File share failed with error: %d\n", record->result);
  }
}

// Runs once for each share of the publish; the last answer to arrive, whichever file it belongs
// to, decides whether the publish goes ahead.
void OnPublishShare(RemoteStorageFileShareResult_t* record, bool ioFailure) {
  WorkshopPublishState& state = g_Publish;
  if (!ioFailure && record->result == 1) {
    g_RunnerLog->Output("File share success\n");
  } else if (ioFailure) {
    g_RunnerLog->Output("File share failed: IO Failure\n");
    state.shareFailed = true;
  } else {
    g_RunnerLog->Output("File share failed with error: %d\n", record->result);
    state.shareFailed = true;
  }
  // With a preview the count goes 2 to 1 on the first answer, which returns here, and 1 to 0 on
  // the second, which carries on. A failed share is counted too. The publish thus stays in
  // progress until both have answered, and a late answer cannot count against a newer publish.
  if (--state.pendingShares > 0) return;
  if (state.shareFailed) {
    state.inProgress = false;
    return;
  }
  // Without the utils interface the application id is passed as 0.
  ISteamUtils* utils = g_SteamState.interfaces->utils;
  const SteamAPICall_t call =
      Cloud()->PublishWorkshopFile(state.file.c_str(), state.preview.c_str(), utils != nullptr ? utils->GetAppID() : 0,
                                   state.title.c_str(), state.description.c_str(), 0, nullptr, 0);
  // No call: nothing would ever answer, so the publish ends here.
  if (call == 0 || state.publishCall == nullptr) {
    g_RunnerLog->Output("Error publishing to workshop - the publish call was not made\n");
    state.inProgress = false;
    return;
  }
  // The publish stays in progress from here until OnPublished clears the flag.
  state.publishCall->m_publish.Set(call, state.publishCall, &RemoteStorageCallbacks::OnPublished);
}

void RemoteStorageCallbacks::OnPublished(RemoteStoragePublishFileResult_t* record, bool ioFailure) {
  if (record->result == 1 && !ioFailure) {
    g_RunnerLog->Output("workshop publish success\n");
  } else {
    g_RunnerLog->Output("Error publishing to workshop - error code %d\n", record->result);
  }
  // Cleared on success and on failure alike, so that another publish can be started.
  g_Publish.inProgress = false;
}

// A share started for the outcome; false (nothing kept) when the service
// made no call, which would never be answered.
bool StartShare(const char* name, CFileShareResultHandler::Outcome outcome, CFileShareResultHandler** out = nullptr) {
  const SteamAPICall_t call = Cloud()->FileShare(name);
  if (call == 0) {
    g_RunnerLog->Output("File share failed: the share call was not made\n");
    return false;
  }
  // Created only once a call exists, so a refused share leaves nothing in the live list.
  auto* handler = new CFileShareResultHandler(outcome);
  handler->Bind(call);
  // The caller only borrows this pointer: the handler deletes itself when its answer comes, so it
  // must not be kept beyond the current call.
  if (out != nullptr) *out = handler;
  return true;
}

}  // namespace

// ------------------------------------------------------------------ rows

#define CLOUD_OFF_MINUS_ONE() \
  if (!Steam_IsInitialised()) return Result_SetReal(result, -1)

void F_SteamIsCloudEnabledForApp(SValue* result, CInstance*, CInstance*, int, SValue*) {
  CLOUD_OFF_MINUS_ONE();
  Result_SetTruth(result, Cloud()->IsCloudEnabledForApp());
}

void F_SteamIsCloudEnabledForAccount(SValue* result, CInstance*, CInstance*, int, SValue*) {
  CLOUD_OFF_MINUS_ONE();
  Result_SetTruth(result, Cloud()->IsCloudEnabledForAccount());
}

void F_SteamFilePersisted(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CLOUD_OFF_MINUS_ONE();
  Result_SetTruth(result, Cloud()->FilePersisted(BuiltinArgs(argc, args).String(0)));
}

// One query fills both figures and the flag picks one; they start at 0 in case the query leaves
// them untouched.
static void Quota(SValue* result, bool total) {
  CLOUD_OFF_MINUS_ONE();
  int32_t quota = 0, available = 0;
  Cloud()->GetQuota(&quota, &available);
  Result_SetReal(result, total ? quota : available);
}
void F_SteamGetQuotaTotal(SValue* result, CInstance*, CInstance*, int, SValue*) { Quota(result, true); }
void F_SteamGetQuotaFree(SValue* result, CInstance*, CInstance*, int, SValue*) { Quota(result, false); }

void F_SteamFileWrite(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // Scripts can tell three cases apart: -1 when Steam is off, 0 for a failed write, 1 for a
  // written file.
  CLOUD_OFF_MINUS_ONE();
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, Steam_RemoteStorage_FileWrite(a.String(0), a.String(1), a.Int32(2)));
}

void F_SteamFileWriteFile(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CLOUD_OFF_MINUS_ONE();
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, Steam_RemoteStorage_FileWriteFromLocal(a.String(0), a.String(1)));
}

void F_SteamFileRead(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // This row answers with text, so Steam being off gives an empty string instead of -1.
  if (!Steam_IsInitialised()) return Result_SetString(result, "");
  char* text = Steam_RemoteStorage_FileRead(BuiltinArgs(argc, args).String(0));
  // A missing file, an empty one and a failed read all look the same to the script: an empty
  // string.
  Result_SetString(result, text != nullptr ? text : "");
  delete[] text;
}

void F_SteamFileDelete(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CLOUD_OFF_MINUS_ONE();
  Result_SetTruth(result, Cloud()->FileDelete(BuiltinArgs(argc, args).String(0)));
}

void F_SteamFileExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CLOUD_OFF_MINUS_ONE();
  Result_SetTruth(result, Cloud()->FileExists(BuiltinArgs(argc, args).String(0)));
}

void F_SteamFileSize(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CLOUD_OFF_MINUS_ONE();
  Result_SetReal(result, Cloud()->GetFileSize(BuiltinArgs(argc, args).String(0)));
}

void F_SteamFileShare(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CLOUD_OFF_MINUS_ONE();
  Result_SetReal(result, Steam_RemoteStorage_FileShare(BuiltinArgs(argc, args).String(0)));
}

void F_SteamPublishWorkshopFile(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  CLOUD_OFF_MINUS_ONE();
  const BuiltinArgs a(argc, args);
  Result_SetReal(result, Steam_RemoteStorage_PublishWorkshopFile(a.String(0), a.String(1), a.String(2), a.String(3)));
}

double Steam_RemoteStorage_FileWrite(const char* name, const char* data, int32_t size) {
  // Never past the text: a larger size is cut to the text's bytes, a
  // negative one refused.
  if (size < 0) return 0.0;
  // The text ends at its first zero byte, and null counts as empty. For "hello", size 10 is cut to
  // 5, size 3 writes "hel" and size 0 writes no bytes.
  const size_t length = data != nullptr ? std::strlen(data) : 0;
  if (static_cast<size_t>(size) > length) size = static_cast<int32_t>(length);
  return WriteCloudFile(name != nullptr ? name : "", data != nullptr ? data : "", size) ? 1.0 : 0.0;
}

// Uploads the whole file byte for byte, zero bytes included, unlike Steam_RemoteStorage_FileWrite,
// which stops at the end of the text.
double Steam_RemoteStorage_FileWriteFromLocal(const char* cloudName, const char* localName) {
  char path[kSteamRemotestorageLocalPathCapacity];
  // The save area is searched before the bundle, so a saved file hides a bundled one of the same
  // name. Each place has its own mapping, and the path must come from the one where the file was
  // found.
  if (LoadSave_SaveFileExists(localName)) {
    LoadSave_MapWritePath(path, sizeof path, localName);
  } else if (LoadSave_BundleFileExists(localName)) {
    LoadSave_MapReadPath(path, sizeof path, localName);
  } else {
    g_RunnerLog->Output("Failed to find local file %s\n", localName != nullptr ? localName : "");
    return 0.0;
  }
  FILE* file = LoadSave_OpenFile(path, "rb");
  if (file == nullptr) {
    g_RunnerLog->Output("ERROR!!! :: Failed to open file: %s\n", path);
    return 0.0;
  }
  // Stays -1 when the seek fails, and ftell also reports failure as -1, so the one test below
  // catches both.
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  // The cloud interface takes a 32-bit size, so larger files are refused before the narrowing cast
  // further down.
  if (size < 0 || size >= INT32_MAX || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    g_RunnerLog->Output("ERROR!!! :: Failed to read file: %s\n", path);
    return 0.0;
  }
  // The extra byte keeps the buffer non-empty for an empty file; it is not uploaded, since the
  // write is given the file's own size.
  std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
  const size_t read = std::fread(buffer.data(), 1, static_cast<size_t>(size), file);
  std::fclose(file);
  // A short read gives up before the cloud is touched, so a truncated copy never replaces the
  // stored file.
  if (read != static_cast<size_t>(size)) {
    g_RunnerLog->Output("ERROR!!! :: Failed to read file: %s\n", path);
    return 0.0;
  }
  return WriteCloudFile(cloudName != nullptr ? cloudName : "", buffer.data(), static_cast<int32_t>(size)) ? 1.0 : 0.0;
}

char* Steam_RemoteStorage_FileRead(const char* name) {
  ISteamRemoteStorage* cloud = Cloud();
  if (!cloud->FileExists(name)) {
    g_RunnerLog->Output("File read failed: file does not exist\n");
    return nullptr;
  }
  const int32_t size = cloud->GetFileSize(name);
  // An empty file gives null just as a missing one does, though without a log line.
  if (size <= 0 || size == INT32_MAX) return nullptr;
  char* buffer = new char[static_cast<size_t>(size) + 1]();
  // Only a complete read counts; a partial one is freed here, so the caller owns a buffer only
  // when the result is not null.
  if (cloud->FileRead(name, buffer, size) != size) {
    delete[] buffer;
    return nullptr;
  }
  buffer[size] = '\0';
  return buffer;
}

// 1.0 means only that the share was started; OnFileShared logs how it ended.
double Steam_RemoteStorage_FileShare(const char* name) {
  if (!SteamRemotestorageLoggedOn()) {
    g_RunnerLog->Output("File share failed: must be logged on\n");
    return 0.0;
  }
  if (!Cloud()->FileExists(name)) {
    g_RunnerLog->Output("File share failed: \"%s\" does not exist, must write first\n", name != nullptr ? name : "");
    return 0.0;
  }
  g_RunnerLog->Output("Uploading %s to cloud...\n", name != nullptr ? name : "");
  return StartShare(name, &OnFileShared) ? 1.0 : 0.0;
}

// All checks come before the first share, so a refused publish uploads nothing and leaves the
// shared state as it was. A result of 1.0 means the shares are under way, not that the item is
// published.
double Steam_RemoteStorage_PublishWorkshopFile(const char* file, const char* preview, const char* title,
                                               const char* description) {
  WorkshopPublishState& state = g_Publish;
  if (file == nullptr) file = "";
  if (preview == nullptr) preview = "";
  // There is a single set of texts and one counter, so a second publish would overwrite those the
  // pending answers rely on.
  if (state.inProgress) {
    g_RunnerLog->Output("Workshop publish already in progress...\n");
    return 0.0;
  }
  ISteamRemoteStorage* cloud = Cloud();
  if (!cloud->FileExists(file)) {
    g_RunnerLog->Output("Write file \"%s\" to remote storage first\n", file);
    return 0.0;
  }
  const bool hasPreview = preview[0] != '\0';
  if (hasPreview && !cloud->FileExists(preview)) {
    g_RunnerLog->Output("Write file \"%s\" to remote storage first\n", preview);
    return 0.0;
  }
  if (!SteamRemotestorageLoggedOn()) {
    g_RunnerLog->Output("Workshop publish error - user must be logged on\n");
    return 0.0;
  }
  g_RunnerLog->Output("workshop publish - uploading to cloud...\n");
  // A share the service makes no call for fails the publish at once; a
  // share already started for it is dropped.
  CFileShareResultHandler* first = nullptr;
  if (!StartShare(file, &OnPublishShare, &first)) return 0.0;
  int32_t shares = 1;
  if (hasPreview) {
    if (!StartShare(preview, &OnPublishShare)) {
      // Deleting the handler takes it off the live list and drops its pending answer, which would
      // otherwise reach OnPublishShare with no publish in progress.
      delete first;
      return 0.0;
    }
    shares = 2;
  }
  // Filling the state after the shares have started relies on Steam delivering call results from a
  // later callback dispatch, not from inside FileShare.
  state.pendingShares = shares;
  state.inProgress = true;
  // An earlier publish that failed leaves this flag set, which would stop the new one after its
  // last share.
  state.shareFailed = false;
  state.file = file;
  state.preview = preview;
  state.title = title != nullptr ? title : "";
  state.description = description != nullptr ? description : "";
  return 1.0;
}

// Must run before any publish, which needs this object to receive its answer, and be paired with
// the shut-down that frees it.
void Steam_RemoteStorage_Init() {
  g_Publish.publishCall = new RemoteStorageCallbacks();
  g_Publish.inProgress = false;
}

void Steam_RemoteStorage_Shutdown() {
  delete g_Publish.publishCall;  // unbinds a publish still waiting
  // Also nulls the deleted pointer and clears the progress flag. The loop after it ends because
  // each handler's destructor removes it from the list; their outcomes are not run.
  g_Publish = WorkshopPublishState{};
  while (!CFileShareResultHandler::Live().empty()) delete CFileShareResultHandler::Live().back();
}

// Its macros end with the file, which shares a translation unit with others.
#undef CLOUD_OFF_MINUS_ONE
