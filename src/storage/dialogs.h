// The dialogs the scripts open: a line of text, a yes or no, a message, a
// user name and password, and files to open or save. Each is one of the
// desktop's dialog programs run as a child process (platform/file_dialog.h).
//
// The modal dialogs wait for their answer. The asynchronous ones are
// records of the request list (core/async_request.h), kept in a queue and
// shown one at a time, the oldest first: the record shown polls its
// program every step; the answer completes the request (status 7), the
// step's asynchronous stage performs the dialog event (Other 63) with the
// answer's map and the next dialog is shown. Each asynchronous dialog keeps
// its own state, so a modal dialog opened meanwhile leaves it alone.
//
// Without a display or a dialog program, and in a "-headless" run, every
// dialog is cancelled at once. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/async_request.h"

namespace dialog {
class Session;
}

// The dialog event: Other 63.
constexpr int32_t ASYNC_EVENT_DIALOG = 63;

// Kinds of the asynchronous dialogs.
constexpr int32_t DIALOG_INPUT = 0;
constexpr int32_t DIALOG_QUESTION = 1;
constexpr int32_t DIALOG_MESSAGE = 2;
constexpr int32_t DIALOG_LOGIN = 3;

// One asynchronous dialog: a request without a URL or a data buffer, whose
// result handler builds the kind's event map.
class DIALOG_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
 public:
  // Copies of the texts (null stays null); put at the head of the request
  // list with the next request id.
  DIALOG_REQ_CONTEXT(int32_t kind, const char* text1, const char* text2, const char* text3);
  ~DIALOG_REQ_CONTEXT() override;

  DIALOG_REQ_CONTEXT* m_queueNext = nullptr;  // the next (older) record of the queue
  char* m_text1 = nullptr;  // the caption; the login's user name default
  char* m_text2 = nullptr;  // the prompt or message; the login's password default
  char* m_text3 = nullptr;  // the input's default text
  int32_t m_kind = DIALOG_INPUT;
  dialog::Session* m_session = nullptr;  // while shown
};

// What the dialogs take from the program, defined by the built-ins: the
// window shown (and a pending display reset done) before a dialog opens;
// the window's messages served while a modal dialog waits, so that it keeps
// answering the desktop.
void Dialog_EnsureShown();
void Dialog_PumpMessages();

// Modal dialogs. InputQuery_Show: true and a new copy of the answer (engine
// allocator) in *outText, whose old text is freed first, after "OK"; false
// after "Cancel" or when no dialog can be shown. The default is cut to 8193
// bytes; the answer to 4096 characters.
bool InputQuery_Show(const char* caption, const char* prompt, const char* defaultText, char** outText);
// True for "Yes".
bool InputQuery_ShowQuestion(const char* caption, const char* prompt);

// Asynchronous dialogs; each returns the request id.
int32_t InputQuery_StartAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t InputQuery_StartQuestionAsync(const char* caption, const char* prompt);
int32_t InputQuery_StartMessageAsync(const char* caption, const char* message);
int32_t InputQuery_StartLoginAsync(const char* userName, const char* password);

// The request with the id (if still listed) becomes done with the value as
// its status field and a copy of the text (with its zero) as its data.
void Dialog_CompleteRequest(int32_t id, int32_t value, const char* text);
// The same for a login answer "name#password": with a length of 0 the
// value is 0; otherwise the "#" at the length becomes a zero, the value
// length + 1 and the data length the length.
void Dialog_CompleteLoginRequest(int32_t id, int32_t length, const char* text);

// The file dialogs. The filter is "description|patterns|description|..."
// (null: none), the name the initial file (at most 259 bytes), the
// directory the initial folder and the title the dialog's (null: none).
// The chosen path (a buffer the next call reuses), or null when the player
// cancelled. The save dialog adds the first pattern's extension to a name
// typed without one.
const char* Dialog_GetOpenFileName(const char* filter, const char* name, const char* directory, const char* title);
const char* Dialog_GetSaveFileName(const char* filter, const char* name, const char* directory, const char* title);
// The save dialog's default extension: the text after the first "." that
// follows the first "|" of the filter, up to the next ";" or "|" ("" when
// there is none, or the pattern takes every extension).
const char* Dialog_DefaultExtension(const char* filter, char* out, size_t capacity);

// The number of asynchronous dialogs not yet delivered. A record destroyed
// undelivered (at the end of a run) leaves the queue.
int32_t Dialog_QueueLength();
