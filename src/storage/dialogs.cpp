// The dialogs: modal ones run their program and wait; asynchronous ones are
// queued request records polled by the step's asynchronous stage.
#include "storage/dialogs.h"

#include <string.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/ds_link.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "platform/file_dialog.h"
#include "platform/os.h"
#include "storage/load_save.h"

namespace {

// Bytes of a default text kept; characters of an answer kept.
constexpr size_t kMaxDefault = 8193;
// Counted in characters, not bytes, so a UTF-8 answer kept whole can take up to four times this
// many bytes.
constexpr size_t kMaxAnswerCharacters = 4096;
// In bytes, and applied to the name alone: the folder is put in front afterwards, so the start
// path may be longer.
constexpr size_t kMaxFileName = 259;
// The most a dialog program may print.
constexpr size_t kMaxOutput = 64 * 1024;
// How often a modal dialog serves the window while it waits.
constexpr int64_t kPumpMilliseconds = 10;

// The queue, newest first; the record shown is the last.
DIALOG_REQ_CONTEXT* s_queue = nullptr;
// Owns the text that FileDialog returns. Only a chosen file replaces it; a cancelled dialog leaves
// the earlier path in place.
std::string s_chosenPath;

// The text cut to at most `bytes` bytes, never inside a character.
std::string CutBytes(const char* text, size_t bytes) {
  std::string out = text != nullptr ? text : "";
  if (out.size() <= bytes) return out;
  // out[end] is the first byte dropped. While it is a UTF-8 continuation byte the cut moves back
  // to the start of that character. With "aé" (61 C3 A9) and 2 bytes allowed, out[2] is A9, so end
  // becomes 1, where C3 starts a character, and "a" is left.
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) --end;
  out.resize(end);
  return out;
}

// The text cut to at most `count` characters.
void CutCharacters(std::string* text, size_t count) {
  size_t characters = 0;
  for (size_t i = 0; i < text->size(); ++i) {
    // Continuation bytes belong to the character already counted, so only first bytes reach the
    // counter.
    if ((static_cast<unsigned char>((*text)[i]) & 0xC0) == 0x80) continue;
    // The count is compared before it grows, so the cut falls on the first byte of character count
    // + 1. For "abc" and 2 it happens at i = 2 and leaves "ab"; a text of exactly `count`
    // characters is left whole.
    if (characters++ == count) {
      text->resize(i);
      return;
    }
  }
}

// Null texts are allowed throughout the interface, but std::string and strlen must not be given
// one.
const char* Or(const char* text) { return text != nullptr ? text : ""; }

// A session of the dialog's program, started; null when no dialog can be
// shown.
dialog::Session* StartSession(const dialog::Request& request) {
  // The window is brought up only once a tool has been found, so a headless run or a desktop
  // without a tool leaves it untouched. The caller owns the session returned and has to delete it.
  if (g_ConsoleSettings.headless) return nullptr;
  dialog::Tool tool;
  std::string program;
  if (!dialog::FindTool(&tool, &program)) return nullptr;
  Dialog_EnsureShown();
  auto* session = new dialog::Session(program, dialog::DialogArguments(tool, request), kMaxOutput);
  if (!session->Start()) {
    delete session;
    return nullptr;
  }
  return session;
}

// A modal dialog's answer: kAnswered with the output, or kCancelled.
int RunModal(const dialog::Request& request, std::string* output) {
  dialog::Session* session = StartSession(request);
  // No dialog at all looks to the callers like one the player cancelled.
  if (session == nullptr) return dialog::Session::kCancelled;
  int state = dialog::Session::kRunning;
  // Poll never blocks the loop's other work: between two polls the window's messages are served,
  // and the sleep keeps the wait from using a whole processor core.
  while ((state = session->Poll()) == dialog::Session::kRunning) {
    Dialog_PumpMessages();
    os::SleepMilliseconds(kPumpMilliseconds);
  }
  // The output belongs to the session, so it is copied before the delete. A question passes null,
  // since its answer is the end state itself.
  if (output != nullptr) *output = session->Output();
  delete session;
  return state;
}

// Each kind maps its stored texts to the request's kind, title, prompt and default text. A login
// has no caption or prompt of its own: the title is fixed and text 1, the user name, is the
// default text. Any kind other than the three named is handled as a login, here as in Complete and
// DeliverDialog.
dialog::Request RequestOf(const DIALOG_REQ_CONTEXT* record) {
  switch (record->m_kind) {
    case DIALOG_INPUT:
      return {dialog::Kind::kEntry, Or(record->m_text1), Or(record->m_text2), Or(record->m_text3)};
    case DIALOG_QUESTION:
      return {dialog::Kind::kQuestion, Or(record->m_text1), Or(record->m_text2), ""};
    case DIALOG_MESSAGE:
      return {dialog::Kind::kMessage, Or(record->m_text1), Or(record->m_text2), ""};
    default:
      return {dialog::Kind::kLogin, "Login", "", Or(record->m_text1)};
  }
}

// Used by the modal and the asynchronous question, so both leave the same line on the log.
void LogQuestion(bool yes) { g_RunnerLog->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n"); }

// Completes the record's request from its dialog's end (answered or not).
void Complete(DIALOG_REQ_CONTEXT* record, int state, std::string* output) {
  // Any end other than kAnswered counts as a cancel. The output is edited in place and wiped at
  // the end, so the caller must not need it afterwards.
  const bool ok = state == dialog::Session::kAnswered;
  switch (record->m_kind) {
    case DIALOG_INPUT:
      if (ok) CutCharacters(output, kMaxAnswerCharacters);
      Dialog_CompleteRequest(record->m_id, ok ? 1 : 0, ok ? output->c_str() : "");
      break;
    case DIALOG_QUESTION:
      LogQuestion(ok);
      // DeliverDialog turns this text into both the map's "result" and its "value": "1" gives 1,
      // and the empty text gives 0.
      Dialog_CompleteRequest(record->m_id, ok ? 1 : 0, ok ? "1" : "");
      break;
    case DIALOG_MESSAGE:
      // The message has only its "OK".
      Dialog_CompleteRequest(record->m_id, 1, "OK");
      break;
    default: {
      if (!ok) {
        // A status of 0 makes DeliverDialog leave the name and the password empty.
        Dialog_CompleteLoginRequest(record->m_id, 0, "");
        break;
      }
      // "name\npassword" from the program; "name#password" for the request.
      const size_t line = output->find('\n');
      // The length is that of the name alone. "ann\npw" gives 3 and becomes "ann#pw"; "ann"
      // without a line end also gives 3 and becomes "ann#", a name with an empty password.
      const size_t length = line == std::string::npos ? output->size() : line;
      if (line == std::string::npos) output->push_back('#');
      else (*output)[line] = '#';
      Dialog_CompleteLoginRequest(record->m_id, static_cast<int32_t>(length), output->c_str());
      break;
    }
  }
  // The record has its own copy by now. The text may hold a password, and explicit_bzero is not
  // optimised away as a memset just before the string's end could be.
  explicit_bzero(output->data(), output->size());
}

// Shows the oldest queued dialog; one that cannot be shown is cancelled at
// once.
void ShowOldest() {
  // Records are added at the head, so the oldest is the tail of the chain.
  DIALOG_REQ_CONTEXT* oldest = s_queue;
  if (oldest == nullptr) return;
  while (oldest->m_queueNext != nullptr) oldest = oldest->m_queueNext;
  // This keeps the dialogs to one at a time. A finished record stays in the queue until it is
  // delivered, and until then it also holds back the next one.
  if (oldest->m_session != nullptr || oldest->m_status == ASYNC_STATUS_FINISHED) return;
  oldest->m_session = StartSession(RequestOf(oldest));
  // The record is completed as cancelled but stays queued. DeliverDialog takes it out and moves on
  // to the next, so a run without dialogs still delivers an event for it.
  if (oldest->m_session == nullptr) {
    std::string none;
    Complete(oldest, dialog::Session::kCancelled, &none);
  }
}

// `at` points at the link that leads to a record, so the head needs no case of its own. A record
// that is not queued is passed over, which lets the destructor call this after DeliverDialog
// already has.
void Unqueue(DIALOG_REQ_CONTEXT* record) {
  for (DIALOG_REQ_CONTEXT** at = &s_queue; *at != nullptr; at = &(*at)->m_queueNext) {
    if (*at == record) {
      *at = record->m_queueNext;
      record->m_queueNext = nullptr;
      return;
    }
  }
}

void PollDialog(HTTP_REQ_CONTEXT* base) {
  auto* record = static_cast<DIALOG_REQ_CONTEXT*>(base);
  // Records still waiting for their turn have no session and are passed over, as are those already
  // finished.
  if (record->m_session == nullptr || record->m_status == ASYNC_STATUS_FINISHED) return;
  const int state = record->m_session->Poll();
  if (state == dialog::Session::kRunning) return;
  // Room for the login's "#" first, so no copy of the answer is left behind
  // in a freed buffer.
  std::string output;
  output.reserve(record->m_session->Output().size() + 2);
  output = record->m_session->Output();
  // The answer has to be copied out before the session is wiped. Clearing m_session keeps the
  // destructor from deleting the session a second time.
  record->m_session->Wipe();
  delete record->m_session;
  record->m_session = nullptr;
  Complete(record, state, &output);
}

// The data of a done record as text (its zero included by the completion).
std::string DataText(const HTTP_REQ_CONTEXT* record) {
  // strnlen is bounded by the capacity, so the read stays inside the buffer even if no zero is
  // found.
  if (record->m_data == nullptr || record->m_dataCapacity <= 0) return "";
  return std::string(reinterpret_cast<const char*>(record->m_data),
                     strnlen(reinterpret_cast<const char*>(record->m_data), record->m_dataCapacity));
}

int32_t MakeMap(int32_t count, const SDsMapPair* pairs) {
  return DsMap_CreateFromPairs(count, pairs);
}

// The last stage of a request: it builds the event map from what the completion stored, takes the
// record off the queue and starts the next dialog.
int32_t DeliverDialog(HTTP_REQ_CONTEXT* base, void*, int32_t* outMap) {
  auto* record = static_cast<DIALOG_REQ_CONTEXT*>(base);
  const double id = record->m_id;
  const int32_t status = record->m_httpStatus;
  switch (record->m_kind) {
    case DIALOG_INPUT:
    case DIALOG_QUESTION: {
      // An input of "12.5" gives the result "12.5", the value 12.5 and the status 1. A text that
      // does not start with a number gives the value 0.
      const std::string result = DataText(record);
      const SDsMapPair pairs[] = {{"id", id, nullptr},
                                  {"result", 0, result.c_str()},
                                  {"value", std::atof(result.c_str()), nullptr},
                                  {"status", static_cast<double>(status), nullptr}};
      *outMap = MakeMap(4, pairs);
      break;
    }
    case DIALOG_MESSAGE: {
      // The message's completion stores 1 whatever ended the dialog, so the status is fixed here
      // too.
      const SDsMapPair pairs[] = {{"id", id, nullptr}, {"status", 1, nullptr}};
      *outMap = MakeMap(2, pairs);
      break;
    }
    default: {
      // The data holds the name, its zero and the password.
      std::string name, password;
      if (status != 0 && record->m_data != nullptr) {
        // Dialog_CompleteLoginRequest left the name's length here and a zero in place of the "#".
        // For "ann#pw" the length is 3 and the capacity 7, so the password starts at byte 4 and at
        // most 7 - 3 - 1 = 3 bytes are searched for its end.
        const auto length = static_cast<size_t>(record->m_dataLength.load());
        const char* data = reinterpret_cast<const char*>(record->m_data);
        name.assign(data, length);
        password.assign(data + length + 1, strnlen(data + length + 1, record->m_dataCapacity - length - 1));
      }
      const SDsMapPair pairs[] = {{"id", id, nullptr},
                                  {"username", 0, name.c_str()},
                                  {"password", 0, password.c_str()},
                                  {"status", static_cast<double>(status), nullptr}};
      *outMap = MakeMap(4, pairs);
      // The answer lives on only in the map, which the stage destroys after
      // the event.
      explicit_bzero(name.data(), name.size());
      explicit_bzero(password.data(), password.size());
      if (record->m_data != nullptr) explicit_bzero(record->m_data, static_cast<size_t>(record->m_dataCapacity));
      break;
    }
  }
  // The order matters: while this finished record is still the oldest, ShowOldest returns without
  // showing anything.
  Unqueue(record);
  ShowOldest();
  return ASYNC_EVENT_DIALOG;
}

char* CopyOrNull(const char* text) { return text != nullptr ? String_Duplicate(text) : nullptr; }

// Wiped before it is freed, because a login's texts hold a user name and a password. The text must
// be zero-terminated and come from the engine's allocator.
void FreeText(char** text) {
  if (*text != nullptr) {
    explicit_bzero(*text, std::strlen(*text));
    VD_FREE(*text);
  }
  *text = nullptr;
}

// With others queued the new record only waits; the delivery of the one before it brings it up. It
// must be linked before ShowOldest, which looks only at the queue. When no dialog can be shown,
// the request is already finished as the id is returned.
int32_t StartAsync(int32_t kind, const char* text1, const char* text2, const char* text3) {
  const bool wasEmpty = s_queue == nullptr;
  auto* record = new DIALOG_REQ_CONTEXT(kind, text1, text2, text3);
  record->m_queueNext = s_queue;
  s_queue = record;
  if (wasEmpty) ShowOldest();
  return record->m_id;
}

// The data of a completion: the text and its zero.
HTTP_REQ_CONTEXT* FindAndFill(int32_t id, int32_t value, const char* text) {
  // Held over both the search and the fill. Dialog_CompleteLoginRequest calls this with the lock
  // already taken, so the mutex must let one thread lock it twice.
  DsMutexGuard lock;
  HTTP_REQ_CONTEXT* record = Async_ListHead();
  while (record != nullptr && record->m_id != id) record = record->m_next;
  if (record == nullptr) return nullptr;
  const size_t length = std::strlen(Or(text));
  // A request may be completed more than once; the earlier data is wiped and replaced. `text` must
  // not point into that data, which is freed before the copy is made.
  if (record->m_data != nullptr) {
    explicit_bzero(record->m_data, static_cast<size_t>(record->m_dataCapacity));
    VD_FREE(record->m_data);
  }
  record->m_data = static_cast<uint8_t*>(VD_MALLOC(length + 1));
  std::memcpy(record->m_data, Or(text), length + 1);
  record->m_dataCapacity = static_cast<int32_t>(length + 1);
  // The zero counts: "OK" is stored with a length of 3. A login corrects this to the length of its
  // name.
  record->m_dataLength = static_cast<int32_t>(length + 1);
  record->m_httpStatus = value;
  // Marked finished only when the data and the value are in place.
  record->m_status = ASYNC_STATUS_FINISHED;
  return record;
}

std::string AbsolutePath(const std::string& path) {
  // An empty path stays empty, so that no start path is made up from the working directory alone.
  if (path.empty() || path[0] == '/') return path;
  char* working = File_GetWorkingDirectory();
  std::string out = working != nullptr ? working : "";
  if (working != nullptr) VD_FREE(working);
  if (!out.empty() && out.back() != '/') out += '/';
  return out + path;
}

const char* FileDialog(bool save, const char* filter, const char* name, const char* directory, const char* title) {
  if (g_ConsoleSettings.headless) return nullptr;
  dialog::Tool tool;
  std::string program;
  if (!dialog::FindTool(&tool, &program)) return nullptr;
  // "a|b|c|d" as the tool layer's pairs of zero-ended texts.
  std::string pairs = Or(filter);
  // "Text|*.txt" becomes "Text", a zero, "*.txt" and a zero. The two zeros appended below end the
  // last text and then the list, which is handed on as a bare pointer without a length.
  for (char& c : pairs) {
    if (c == '|') c = '\0';
  }
  pairs.append(2, '\0');
  std::string start = CutBytes(name, kMaxFileName);
  // The empty text has to be left out, as back() needs at least one character. A directory
  // "saves\a" with the name "x.txt" gives "saves/a/x.txt", which AbsolutePath then puts under the
  // working directory.
  if (directory != nullptr && directory[0] != '\0') {
    std::string folder = directory;
    for (char& c : folder) {
      if (c == '\\') c = '/';
    }
    if (folder.back() != '/') folder += '/';
    start = folder + start;
  }
  if (!start.empty()) start = AbsolutePath(start);
  Dialog_EnsureShown();
  std::string chosen;
  if (!dialog::RunPicker(program, dialog::FileArguments(tool, save, pairs.c_str(), start, Or(title)), &chosen))
    return nullptr;
  if (save) {
    char extension[260];
    Dialog_DefaultExtension(filter, extension, sizeof extension);
    // Only the last part of the path is searched for a dot: "/a.b/level" with the extension "txt"
    // becomes "/a.b/level.txt", while "/a/level.dat" is kept as typed.
    const size_t slash = chosen.rfind('/');
    const std::string last = chosen.substr(slash == std::string::npos ? 0 : slash + 1);
    if (extension[0] != '\0' && last.find('.') == std::string::npos) chosen += std::string(".") + extension;
  }
  s_chosenPath = chosen;
  return s_chosenPath.c_str();
}

}  // namespace

// Delivery is bound through the base's constructor and polling through m_poll. The record joins
// the dialog queue only when StartAsync links it.
DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(int32_t kind, const char* text1, const char* text2, const char* text3)
    : HTTP_REQ_CONTEXT(nullptr, 0, &DeliverDialog, nullptr, nullptr, false),
      m_text1(CopyOrNull(text1)),
      m_text2(CopyOrNull(text2)),
      m_text3(CopyOrNull(text3)),
      m_kind(kind) {
  m_poll = &PollDialog;
}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() {
  // Done first, so that the queue never keeps a pointer to a destroyed record.
  Unqueue(this);
  delete m_session;
  FreeText(&m_text1);
  FreeText(&m_text2);
  FreeText(&m_text3);
  if (m_data != nullptr) explicit_bzero(m_data, static_cast<size_t>(m_dataCapacity));
}

bool InputQuery_Show(const char* caption, const char* prompt, const char* defaultText, char** outText) {
  std::string answer;
  const int state =
      RunModal({dialog::Kind::kEntry, Or(caption), Or(prompt), CutBytes(defaultText, kMaxDefault)}, &answer);
  // After a cancel *outText keeps its old text, as nothing has been freed yet.
  if (state != dialog::Session::kAnswered) return false;
  CutCharacters(&answer, kMaxAnswerCharacters);
  if (outText != nullptr) {
    // The old text must be null or come from the engine's allocator.
    if (*outText != nullptr) VD_FREE(*outText);
    *outText = String_Duplicate(answer.c_str());
  }
  return true;
}

bool InputQuery_ShowQuestion(const char* caption, const char* prompt) {
  const bool yes = RunModal({dialog::Kind::kQuestion, Or(caption), Or(prompt), ""}, nullptr) ==
                   dialog::Session::kAnswered;
  LogQuestion(yes);
  return yes;
}

int32_t InputQuery_StartAsync(const char* caption, const char* prompt, const char* defaultText) {
  // The cut copy only has to live until the record's constructor has duplicated it.
  const std::string text = CutBytes(defaultText, kMaxDefault);
  return StartAsync(DIALOG_INPUT, caption, prompt, text.c_str());
}

int32_t InputQuery_StartQuestionAsync(const char* caption, const char* prompt) {
  return StartAsync(DIALOG_QUESTION, caption, prompt, nullptr);
}

int32_t InputQuery_StartMessageAsync(const char* caption, const char* message) {
  return StartAsync(DIALOG_MESSAGE, caption, message, nullptr);
}

int32_t InputQuery_StartLoginAsync(const char* userName, const char* password) {
  // The user name and the password take the places the other kinds use for caption and prompt.
  return StartAsync(DIALOG_LOGIN, userName, password, nullptr);
}

void Dialog_CompleteRequest(int32_t id, int32_t value, const char* text) { FindAndFill(id, value, text); }

void Dialog_CompleteLoginRequest(int32_t id, int32_t length, const char* text) {
  // Taken before FindAndFill and kept to the end, so that others under the lock never see the
  // login finished but still in its "name#password" form.
  DsMutexGuard lock;
  HTTP_REQ_CONTEXT* record = FindAndFill(id, length, text);
  if (record == nullptr || length == 0) return;
  if (length < 0 || length >= record->m_dataCapacity) return;
  record->m_data[length] = '\0';
  // For "ann#pw" with length 3, FindAndFill has set the value 3 and the data length 7; they become
  // 4 and 3. The value is above 0 for an accepted login, which is how DeliverDialog tells it from
  // a cancelled one.
  record->m_httpStatus = length + 1;
  record->m_dataLength = length;
}

const char* Dialog_GetOpenFileName(const char* filter, const char* name, const char* directory, const char* title) {
  return FileDialog(false, filter, name, directory, title);
}

const char* Dialog_GetSaveFileName(const char* filter, const char* name, const char* directory, const char* title) {
  return FileDialog(true, filter, name, directory, title);
}

// "Text|*.txt;*.md|All|*.*" gives "txt", since only the first pattern counts. "All|*.*" gives "*",
// which is turned into the empty text.
const char* Dialog_DefaultExtension(const char* filter, char* out, size_t capacity) {
  if (capacity == 0) return out;
  out[0] = '\0';
  const char* bar = filter != nullptr ? std::strchr(filter, '|') : nullptr;
  const char* dot = bar != nullptr ? std::strchr(bar + 1, '.') : nullptr;
  if (dot == nullptr) return out;
  size_t n = 0;
  // n + 1 keeps one byte for the zero, so a long extension is cut to capacity - 1 bytes.
  for (const char* at = dot + 1; *at != '\0' && *at != ';' && *at != '|' && n + 1 < capacity; ++at) out[n++] = *at;
  out[n] = '\0';
  if (std::strcmp(out, "*") == 0) out[0] = '\0';
  return out;
}

// Counts the record shown, those waiting and those finished but not yet delivered.
int32_t Dialog_QueueLength() {
  int32_t n = 0;
  for (const DIALOG_REQ_CONTEXT* at = s_queue; at != nullptr; at = at->m_queueNext) ++n;
  return n;
}
