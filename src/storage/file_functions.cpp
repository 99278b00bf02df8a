// The file built-ins: the family's registrar, text, binary and legacy files.
#include "storage/file_functions.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/builtin.h"
#include "core/error_report.h"
#include "core/ibuffer.h"
#include "platform/os.h"
#include "storage/ini_file.h"
#include "storage/json_convert.h"
#include "storage/load_save.h"
#include "storage/load_save_stream.h"

// Script-visible files live in two fixed tables, one for text and one for binary, and the slot
// number is the handle a script passes back. A built-in first turns that handle into a slot
// through TextIn, BinaryArg or LegacyIn, which report a mismatch and give null, and then works on
// the slot's stream. The older built-ins pass no handle and share text slot 0. Reads open the path
// where the file is found, while writes go through the write mapping, which also makes the
// folders. Opening fails quietly for the program: the numbered opens leave -1 as the result and
// write a log line. Registering the family closes whatever is still open before the names are
// added.
void File_ReportError(const char* text, bool fatal) {
  if (g_ErrorReportHooks.reportRuntime != nullptr) {
    g_ErrorReportHooks.reportRuntime(text, fatal);
  } else {
    g_RunnerLog->Output("%s\n", text);
  }
}

namespace {

// Both searches for a free number start at 1, so at most 31 text and 31 binary files are open at
// once. The tables count separately: text file 5 and binary file 5 are different files.
constexpr int32_t kFileSlots = 32;  // numbers 1..31; text number 0 is the legacy file
// The most characters one legacy read returns, counted after CR LF has become a single LF. The
// rest of a longer line stays in the stream for the next call.
constexpr int32_t kLegacyReadLimit = 1024;
constexpr int32_t kFilePathCapacity = 4096;
constexpr const char* kMaximumExceeded = "Cannot open another file (maximum exceeded).";
constexpr const char* kNotForReading = "File is not opened for reading.";
constexpr const char* kNotForWriting = "File not opened for writing.";

// A slot is in exactly one of these states, and the lookups compare for equality, so a file opened
// for writing is refused by the reading functions and a free slot by both kinds.
enum : int32_t { kFree = 0, kReading = 1, kWriting = 2 };

struct STextFile {
  std::string path;  // the mapped path, or "FileFromString"
  // Owned by the slot: an open stores it and CloseText releases it.
  SLoadSaveStream* stream = nullptr;
  int32_t state = kFree;
  // The legacy file only: a read has met the end of the file.
  bool metEnd = false;
};

struct SBinaryFile {
  std::string name;  // as the script gave it
  int32_t mode = 0;  // 0 read, 1 write, 2 (or any other) read and write
  SLoadSaveStream* stream = nullptr;
  // FreeBinaryNumber and BinaryArg go by this flag, not by the stream.
  bool open = false;
};

STextFile s_text[kFileSlots];
SBinaryFile s_binary[kFileSlots];

// Puts the slot back to free whatever it held. The legacy opens and F_FileTextClose call it
// without looking first, so LoadSave_FClose is also handed a null stream here.
void CloseText(STextFile* file) {
  LoadSave_FClose(file->stream);
  file->stream = nullptr;
  file->state = kFree;
  file->metEnd = false;
  file->path.clear();
}

// The mode is left as it was, because the next open sets it again before it sets the open flag.
void CloseBinary(SBinaryFile* file) {
  LoadSave_FClose(file->stream);
  file->stream = nullptr;
  file->open = false;
  file->name.clear();
}

// Runs both at registration and at shutdown. Text slot 0 is part of the walk, so the legacy file
// is closed too.
void CloseAll() {
  for (STextFile& file : s_text) {
    if (file.stream != nullptr || file.state != kFree) CloseText(&file);
  }
  for (SBinaryFile& file : s_binary) {
    if (file.stream != nullptr || file.open) CloseBinary(&file);
  }
}

// The write mapping of the name ("" when it is refused, which the mapping
// logs), with the folders the file needs made below the save area.
std::string WritePathWithFolders(const char* name) {
  char path[kFilePathCapacity];
  if (!LoadSave_MapWritePath(path, sizeof path, name)) return std::string();
  std::string root, relative;
  // Folders are made only when the mapped path can be split into a root and a part below it;
  // otherwise the path is returned without making one.
  if (LoadSave_MapWriteBelow(path, &root, &relative)) {
    // For "a/b/c.txt" the last slash is at index 3, so the folder "a/b" is made. A plain "c.txt"
    // has no slash and needs no folder.
    const size_t cut = relative.rfind('/');
    if (cut != std::string::npos) os::MakeFolderBelow(root.c_str(), relative.substr(0, cut).c_str());
  }
  return path;
}

// ---- text files

int32_t FreeTextNumber() {
  // The lowest free number wins, so with 1 and 3 open the next file gets 2. The number is not
  // reserved here: the slot stays free until OpenText sets its state, and an open that fails in
  // between has nothing to undo.
  for (int32_t n = 1; n < kFileSlots; ++n) {
    if (s_text[n].state == kFree) {
      s_text[n].path.clear();
      return n;
    }
  }
  File_ReportError(kMaximumExceeded);
  return -1;
}

// Takes null because callers pass the script's name argument on unchecked. Nothing is stored in a
// result here: the caller has already put -1 there.
void FailedToOpen(const char* what) {
  g_RunnerLog->Output("ERROR!!! :: Failed to open file: %s\n", what != nullptr ? what : "");
}

// The last step of the numbered text opens. The slot is filled only when there is a stream;
// without one the number stays free and the result keeps the -1 the caller stored first.
int32_t OpenText(SValue* result, int32_t n, const std::string& path, SLoadSaveStream* stream, int32_t state) {
  if (stream == nullptr) {
    FailedToOpen(path.c_str());
    return -1;
  }
  s_text[n].path = path;
  s_text[n].stream = stream;
  s_text[n].state = state;
  s_text[n].metEnd = false;
  Result_SetReal(result, n);
  return n;
}

// The text file of argument 0 in the state, or null after the report.
STextFile* TextIn(const BuiltinArgs& a, int32_t state, const char* message) {
  // Number 0 is refused along with the out-of-range ones, so the numbered functions cannot reach
  // the legacy file's slot.
  const int32_t n = a.Int32(0);
  if (n < 1 || n >= kFileSlots || s_text[n].state != state) {
    File_ReportError(message);
    return nullptr;
  }
  return &s_text[n];
}

void F_FileTextOpenFromString(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // Stored first so that each early return below already answers "not opened".
  Result_SetReal(result, -1);
  const BuiltinArgs a(argc, args);
  // The kind is tested before a number is looked for, and a number given instead of a string is
  // not converted.
  if (!a.Has(0) || Value_Kind(a.At(0)) != VALUE_STRING) {
    g_RunnerLog->Output("ERROR!!! :: wrong type for filename\n");
    return;
  }
  const int32_t n = FreeTextNumber();
  if (n < 0) return;
  const char* text = a.String(0);
  // The length is taken with strlen, so the file's content ends at the first zero byte of the
  // string; a null text counts as length 0.
  const int32_t length = text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0;
  OpenText(result, n, "FileFromString", LoadSave_FOpenMemory(text, length), kReading);
}

void F_FileTextOpenRead(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  const BuiltinArgs a(argc, args);
  // The number is looked for before the file, so with the table full the script gets the maximum
  // report even when the file does not exist.
  const int32_t n = FreeTextNumber();
  if (n < 0) return;
  const char* name = a.String(0);
  const std::string path = LoadSave_FoundPath(name);
  // Nothing was found, so there is no path to show and the log line carries the script's own name.
  if (path.empty()) return FailedToOpen(name);
  OpenText(result, n, path, LoadSave_FOpen(path.c_str(), "rt"), kReading);
}

void F_FileTextOpenWrite(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  const BuiltinArgs a(argc, args);
  const int32_t n = FreeTextNumber();
  if (n < 0) return;
  const char* name = a.String(0);
  // A name the write mapping refuses opens nothing: writing it would fail.
  const std::string path = WritePathWithFolders(name);
  if (path.empty()) return FailedToOpen(name);
  OpenText(result, n, path, LoadSave_FOpen(path.c_str(), "w"), kWriting);
}

// The text of the file as it stands (in the save area, else in the game's
// folder) continued in the save area.
SLoadSaveStream* OpenAppend(const char* name, std::string* path) {
  *path = WritePathWithFolders(name);
  // The emptied path tells the caller that the name was refused, as opposed to a stream that
  // failed to open at a valid path.
  if (path->empty()) return nullptr;
  const std::string from = LoadSave_FoundPath(name);
  return LoadSave_FOpenFrom(from.empty() ? nullptr : from.c_str(), path->c_str(), "a+");
}

void F_FileTextOpenAppend(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  const BuiltinArgs a(argc, args);
  const int32_t n = FreeTextNumber();
  if (n < 0) return;
  const char* name = a.String(0);
  std::string path;
  SLoadSaveStream* stream = OpenAppend(name, &path);
  // A refused name is logged as the script gave it; a null stream with a path goes on to OpenText,
  // which logs the mapped path.
  if (path.empty()) return FailedToOpen(name);
  OpenText(result, n, path, stream, kWriting);
}

void F_FileTextClose(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const int32_t n = BuiltinArgs(argc, args).Int32(0);
  // Only the range is checked here, so closing a number from 1 to 31 a second time gives no
  // report.
  if (n < 1 || n >= kFileSlots) return File_ReportError("Trying to close text file that has not been opened.");
  CloseText(&s_text[n]);
}

// Bytes up to a CR or LF (left unread) or the end.
std::string FileReadString(SLoadSaveStream* stream) {
  std::string text;
  for (;;) {
    const int c = LoadSave_FGetc(stream);
    if (c < 0) break;
    if (c == '\r' || c == '\n') {
      // Steps back over the line end so that file_text_readln can consume it. With "ab\r\n" the
      // first call gives "ab", and further calls give an empty string until the line end has been
      // read.
      LoadSave_FSeek(stream, -1, eSeek_Relative);
      break;
    }
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// Bytes up to and including the next LF, or to the end.
std::string ReadLine(SLoadSaveStream* stream) {
  std::string text;
  for (;;) {
    const int c = LoadSave_FGetc(stream);
    if (c < 0) break;
    text.push_back(static_cast<char>(c));
    // The line end is part of the result: the bytes "ab\r\ncd" give "ab\r\n" first and "cd" on the
    // next call.
    if (c == '\n') break;
  }
  return text;
}

void F_FileTextReadString(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  STextFile* file = TextIn(BuiltinArgs(argc, args), kReading, kNotForReading);
  // The text is handed over as a C string, so a zero byte within the line ends what the script
  // sees, although the stream has moved past the whole line. A refused file gives an empty string.
  Result_SetString(result, file != nullptr ? FileReadString(file->stream).c_str() : "");
}

void F_FileTextReadln(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  STextFile* file = TextIn(BuiltinArgs(argc, args), kReading, kNotForReading);
  Result_SetString(result, file != nullptr ? ReadLine(file->stream).c_str() : "");
}

void F_FileTextReadReal(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  double number = 0.0;
  if (STextFile* file = TextIn(BuiltinArgs(argc, args), kReading, kNotForReading))
    LoadSave_FReadReal(file->stream, &number);
  Result_SetReal(result, number);
}

// A file that cannot be read is at its end, so that a loop reading it
// until the end stops.
void F_FileTextEof(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  STextFile* file = TextIn(BuiltinArgs(argc, args), kReading, kNotForReading);
  Result_SetTruth(result, file == nullptr || LoadSave_FEof(file->stream));
}

// Follows the same rule as F_FileTextEof: a refused file counts as being at a line end, so a loop
// waiting for one stops.
void F_FileTextEoln(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  STextFile* file = TextIn(BuiltinArgs(argc, args), kReading, kNotForReading);
  Result_SetTruth(result, file == nullptr || LoadSave_FEoln(file->stream));
}

void F_FileTextWriteString(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (STextFile* file = TextIn(a, kWriting, kNotForWriting)) LoadSave_FPuts(file->stream, a.String(1));
}

void F_FileTextWriteReal(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  STextFile* file = TextIn(a, kWriting, kNotForWriting);
  if (file == nullptr) return;
  char text[64];
  // Six significant digits and a trailing space that keeps successive numbers apart: 3.14159265 is
  // written as "3.14159 " and 1234567 as "1.23457e+06 ".
  std::snprintf(text, sizeof text, "%g ", a.Real(1));
  LoadSave_FPuts(file->stream, text);
}

void F_FileTextWriteln(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (STextFile* file = TextIn(BuiltinArgs(argc, args), kWriting, kNotForWriting)) LoadSave_FPuts(file->stream, "\n");
}

// ---- binary files

int32_t FreeBinaryNumber() {
  for (int32_t n = 1; n < kFileSlots; ++n) {
    if (!s_binary[n].open) return n;
  }
  File_ReportError(kMaximumExceeded);
  return -1;
}

SBinaryFile* BinaryArg(const BuiltinArgs& a, const char* message) {
  const int32_t n = a.Int32(0);
  // The mode is not looked at here; reading and writing a byte test it themselves.
  if (n < 1 || n >= kFileSlots || !s_binary[n].open) {
    File_ReportError(message);
    return nullptr;
  }
  return &s_binary[n];
}

void F_FileBinOpen(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, -1);
  const BuiltinArgs a(argc, args);
  const int32_t n = FreeBinaryNumber();
  if (n < 0) return;
  SBinaryFile& file = s_binary[n];
  // A number is free by its open flag alone, so a stream the slot still holds is released before a
  // new one takes its place.
  if (file.stream != nullptr) CloseBinary(&file);
  const char* name = a.String(0);
  const int32_t mode = a.Int32(1);
  // Read from the save area, else the game's folder; written into the save
  // area under the same name.
  const std::string from = LoadSave_FoundPath(name);
  const char* readFrom = from.empty() ? nullptr : from.c_str();
  SLoadSaveStream* stream = nullptr;
  // Reading needs a file that exists: with none found the stream stays null and the open fails
  // below.
  if (mode == 0) {
    stream = readFrom != nullptr ? LoadSave_FOpen(readFrom, "rb") : nullptr;
  } else {
    const std::string to = WritePathWithFolders(name);
    // Mode 1 passes no source even when the file exists, so its old bytes are not carried over.
    // Modes such as 2 or 7 start from the file that was found, or from none when there is none.
    if (!to.empty()) stream = LoadSave_FOpenFrom(mode == 1 ? nullptr : readFrom, to.c_str(), mode == 1 ? "wb" : "rw");
  }
  if (stream == nullptr) {
    g_RunnerLog->Output("Error opening binary file %s\n", name != nullptr ? name : "");
    return;
  }
  // The script's name is kept rather than the mapped path, because F_FileBinRewrite maps it again.
  file.name = name != nullptr ? name : "";
  file.mode = mode;
  file.stream = stream;
  file.open = true;
  Result_SetReal(result, n);
}

void F_FileBinRewrite(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  SBinaryFile* file = BinaryArg(BuiltinArgs(argc, args), "Trying to rewrite unopened file.");
  if (file == nullptr) return;
  // The old stream is closed before the same name is opened anew for writing.
  LoadSave_FClose(file->stream);
  const std::string to = WritePathWithFolders(file->name.c_str());
  file->stream = LoadSave_FOpenFrom(nullptr, to.c_str(), "wb+");
  // From here on reading a byte is refused, as for a file opened in mode 1, while writing is
  // accepted even if the file was first opened in mode 0.
  file->mode = 1;
}

void F_FileBinClose(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (SBinaryFile* file = BinaryArg(BuiltinArgs(argc, args), "Trying to close unopened file.")) CloseBinary(file);
}

constexpr const char* kNotOpened = "File is not opened.";

void F_FileBinPosition(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (SBinaryFile* file = BinaryArg(BuiltinArgs(argc, args), kNotOpened))
    Result_SetReal(result, LoadSave_FTell(file->stream));
}

void F_FileBinSize(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  if (SBinaryFile* file = BinaryArg(BuiltinArgs(argc, args), kNotOpened))
    Result_SetReal(result, LoadSave_FSize(file->stream));
}

void F_FileBinSeek(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  if (SBinaryFile* file = BinaryArg(a, kNotOpened)) LoadSave_FSeek(file->stream, a.Int32(1), eSeek_Start);
}

void F_FileBinReadByte(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetReal(result, 0);
  SBinaryFile* file = BinaryArg(BuiltinArgs(argc, args), kNotOpened);
  if (file == nullptr) return;
  uint8_t byte = 0;
  // For mode 1 the read is not attempted, so the position does not move. After a failure the
  // result is still the 0 stored above, which a byte of value 0 gives as well.
  if (file->mode == 1 || LoadSave_FRead(&byte, 1, 1, file->stream) != 1) return File_ReportError("Error reading byte.");
  Result_SetReal(result, byte);
}

void F_FileBinWriteByte(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  SBinaryFile* file = BinaryArg(a, kNotOpened);
  // Writing to a file opened in mode 0 is dropped without a report; an unopened number has already
  // been reported by BinaryArg.
  if (file == nullptr || file->mode == 0) return;
  // Keeps the low eight bits: 300 is written as 44 and -1 as 255.
  const uint8_t byte = static_cast<uint8_t>(a.Int32(1) & 0xFF);
  LoadSave_FWrite(&byte, 1, 1, file->stream);
}

// ---- the legacy file: text number 0, one file at a time. It reads as a
// text-mode C stream does (CR LF read as LF, the end met only by a read
// that finds nothing) and writes CR LF line ends.

STextFile& Legacy() { return s_text[0]; }

// The next character with CR LF read as one LF; -1 at the end.
int LegacyGetc() {
  STextFile& file = Legacy();
  const int c = LoadSave_FGetc(file.stream);
  if (c < 0) {
    LoadSave_FSeek(file.stream, -1, eSeek_Relative);
    file.metEnd = true;
    return -1;
  }
  if (c == '\r') {
    // The LF of a pair is consumed with its CR. When another character follows, the seek below
    // puts it back and the CR itself is returned, so "\rA" reads as CR and then A.
    if (LoadSave_FGetc(file.stream) == '\n') return '\n';
    LoadSave_FSeek(file.stream, -1, eSeek_Relative);
  }
  return c;
}

// Stands in for TextIn, with no number to check: the state alone decides, and a free slot is
// refused for reading and writing alike.
STextFile* LegacyIn(int32_t state, const char* message) {
  if (Legacy().state != state) {
    File_ReportError(message);
    return nullptr;
  }
  return &Legacy();
}

void F_FileOpenRead(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  // The previous file is closed before the new one is looked up, so after a failed open no legacy
  // file is open and the next read is reported.
  CloseText(&Legacy());
  const std::string path = LoadSave_FoundPath(BuiltinArgs(argc, args).String(0));
  if (path.empty()) return;
  if (SLoadSaveStream* stream = LoadSave_FOpen(path.c_str(), "rt")) {
    Legacy().path = path;
    Legacy().stream = stream;
    Legacy().state = kReading;
  }
}

// Fills the slot only once a stream exists. A failure here is not reported; it shows when the next
// write finds the slot free.
void OpenLegacyForWriting(const char* name, bool append) {
  CloseText(&Legacy());
  std::string path;
  SLoadSaveStream* stream = nullptr;
  if (append) {
    stream = OpenAppend(name, &path);
  } else {
    path = WritePathWithFolders(name);
    if (!path.empty()) stream = LoadSave_FOpen(path.c_str(), "w");
  }
  if (stream == nullptr) return;
  Legacy().path = path;
  Legacy().stream = stream;
  Legacy().state = kWriting;
}

void F_FileOpenWrite(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const char* name = BuiltinArgs(argc, args).String(0);
  // Returns before the current legacy file is touched, so a null name leaves that file open.
  if (name == nullptr) return File_ReportError("Error opening file for writing.");
  OpenLegacyForWriting(name, false);
}

void F_FileOpenAppend(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const char* name = BuiltinArgs(argc, args).String(0);
  if (name == nullptr) return File_ReportError("Error opening file for appending.");
  OpenLegacyForWriting(name, true);
}

void F_FileClose(SValue*, CInstance*, CInstance*, int, SValue*) { CloseText(&Legacy()); }

void F_FileEof(SValue* result, CInstance*, CInstance*, int, SValue*) {
  STextFile* file = LegacyIn(kReading, kNotForReading);
  // The flag is set by a read, not by the position. After file_readln on "ab" it is true, because
  // the read ran into the end; on "ab\n" the read stops at the LF, and only one more read, which
  // gives an empty string, sets it.
  Result_SetTruth(result, file == nullptr || file->metEnd);
}

void F_FileReadString(SValue* result, CInstance*, CInstance*, int, SValue*) {
  std::string text;
  if (LegacyIn(kReading, "File not opened for reading.") != nullptr) {
    while (static_cast<int32_t>(text.size()) < kLegacyReadLimit) {
      const int c = LegacyGetc();
      // The line end that stops the loop has already been consumed, unlike in FileReadString, so
      // the next read starts on the following line.
      if (c < 0 || c == '\r' || c == '\n') break;
      text.push_back(static_cast<char>(c));
    }
  }
  Result_SetString(result, text.c_str());
}

void F_FileReadln(SValue* result, CInstance*, CInstance*, int, SValue*) {
  std::string text;
  if (LegacyIn(kReading, "File not opened for reading.") != nullptr) {
    while (static_cast<int32_t>(text.size()) < kLegacyReadLimit) {
      const int c = LegacyGetc();
      if (c < 0) break;
      text.push_back(static_cast<char>(c));
      // The LF stays in the result, and a CR LF pair has become one LF by now: "ab\r\n" gives
      // "ab\n".
      if (c == '\n') break;
    }
  }
  Result_SetString(result, text.c_str());
}

void F_FileReadReal(SValue* result, CInstance*, CInstance*, int, SValue*) {
  double number = 0.0;
  if (STextFile* file = LegacyIn(kReading, "File not opened for reading.")) {
    LoadSave_FReadReal(file->stream, &number);
    // The conversion looks one character past the number.
    if (LoadSave_FEof(file->stream)) file->metEnd = true;
  }
  Result_SetReal(result, number);
}

void F_FileWriteString(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  if (STextFile* file = LegacyIn(kWriting, kNotForWriting))
    LoadSave_FPuts(file->stream, BuiltinArgs(argc, args).String(0));
}

void F_FileWriteReal(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  STextFile* file = LegacyIn(kWriting, kNotForWriting);
  if (file == nullptr) return;
  // Fixed notation of the largest double takes 309 digits, plus a sign, the point and four
  // decimals, 315 characters in all, which fits with the closing zero.
  char text[400];
  // Pads on the left to at least ten characters with four decimals: 3.14159 becomes "    3.1416".
  // A longer number is written in full, not cut.
  std::snprintf(text, sizeof text, "%10.4f", BuiltinArgs(argc, args).Real(0));
  LoadSave_FPuts(file->stream, text);
}

void F_FileWriteln(SValue*, CInstance*, CInstance*, int, SValue*) {
  if (STextFile* file = LegacyIn(kWriting, kNotForWriting)) LoadSave_FPuts(file->stream, "\n");
}

// The first number in a row is how many arguments the function reads, so it must change together
// with the function: file_bin_open reads a name and a mode and has 2, file_close reads none and
// has 0.
constexpr SBuiltinRow kFileRows[] = {
    {"file_bin_open", &F_FileBinOpen, 2, 0},
    {"file_bin_rewrite", &F_FileBinRewrite, 1, 0},
    {"file_bin_close", &F_FileBinClose, 1, 0},
    {"file_bin_position", &F_FileBinPosition, 1, 0},
    {"file_bin_size", &F_FileBinSize, 1, 0},
    {"file_bin_seek", &F_FileBinSeek, 2, 0},
    {"file_bin_read_byte", &F_FileBinReadByte, 1, 0},
    {"file_bin_write_byte", &F_FileBinWriteByte, 2, 0},
    {"file_text_open_from_string", &F_FileTextOpenFromString, 1, 0},
    {"file_text_open_read", &F_FileTextOpenRead, 1, 0},
    {"file_text_open_write", &F_FileTextOpenWrite, 1, 0},
    {"file_text_open_append", &F_FileTextOpenAppend, 1, 0},
    {"file_text_close", &F_FileTextClose, 1, 0},
    {"file_text_read_string", &F_FileTextReadString, 1, 0},
    {"file_text_read_real", &F_FileTextReadReal, 1, 0},
    {"file_text_readln", &F_FileTextReadln, 1, 0},
    {"file_text_eof", &F_FileTextEof, 1, 0},
    {"file_text_eoln", &F_FileTextEoln, 1, 0},
    {"file_text_write_string", &F_FileTextWriteString, 2, 0},
    {"file_text_write_real", &F_FileTextWriteReal, 2, 0},
    {"file_text_writeln", &F_FileTextWriteln, 1, 0},
    {"file_open_read", &F_FileOpenRead, 1, 0},
    {"file_open_write", &F_FileOpenWrite, 1, 0},
    {"file_open_append", &F_FileOpenAppend, 1, 0},
    {"file_close", &F_FileClose, 0, 0},
    {"file_read_string", &F_FileReadString, 0, 0},
    {"file_read_real", &F_FileReadReal, 0, 0},
    {"file_readln", &F_FileReadln, 0, 0},
    {"file_eof", &F_FileEof, 0, 0},
    {"file_write_string", &F_FileWriteString, 1, 0},
    {"file_write_real", &F_FileWriteReal, 1, 0},
    {"file_writeln", &F_FileWriteln, 0, 0},
};

}  // namespace

// Adds the names of the table alone and closes nothing, unlike File_InitFunctions.
void File_AddStreamFunctions() { Function_AddRows(kFileRows); }

void File_InitFunctions() {
  // Comes first so that registering again starts with empty tables and numbers handed out from 1.
  CloseAll();
  File_AddStreamFunctions();
  FileSystem_AddFunctions();
  Program_AddFunctions();
  Ini_AddFunctions();
  Http_InitFunctions();
  Json_InitFunctions();
  Archive_AddFunctions();
}

// Only hands over the function's address; no file name is registered until File_InitFunctions is
// called.
void Files_Init() { Function_AddFamily("File..", &File_InitFunctions); }

void Files_Shutdown() {
  // Covers both tables and the legacy file. The INI part is not held in these tables and gets its
  // own call.
  CloseAll();
  Ini_Shutdown();
}
