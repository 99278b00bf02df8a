// The file-system built-ins.
#include "storage/file_system.h"

#include <cmath>
#include <cstring>

#include "core/builtin.h"
#include "core/memory_manager.h"
#include "platform/os.h"
#include "platform/os_shell.h"
#include "storage/file_functions.h"
#include "storage/load_save.h"
#include "storage/load_save_stream.h"

namespace {

// The position of the last "\" or "/", or npos.
size_t LastSeparator(const std::string& text) { return text.find_last_of("\\/"); }

}  // namespace

std::string Filename_Path(const char* name) {
  if (name == nullptr) return std::string();
  // A separator at position 0 counts as no folder, so "/a.txt" gives "" while "a/b/c.txt" is cut
  // at 3 and gives "a/b". FolderOf reads the empty result as a name without a folder.
  const std::string text(name);
  const size_t cut = LastSeparator(text);
  return cut == std::string::npos || cut == 0 ? std::string() : text.substr(0, cut);
}

std::string Filename_Name(const char* name) {
  if (name == nullptr) return std::string();
  const std::string text(name);
  const size_t cut = LastSeparator(text);
  // A name that ends in a separator gives "": for "a/b/" the cut is 3 and substr(4) starts at the
  // very end, which substr allows.
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

std::string Filename_Ext(const char* name) {
  if (name == nullptr) return std::string();
  // The last dot counts, so "a.tar.gz" gives ".gz".
  const char* dot = std::strrchr(name, '.');
  return dot != nullptr ? std::string(dot) : std::string();
}

std::string Filename_Drive(const char* name) {
  // The test for the empty text has to come before the look at name[1], which would otherwise lie
  // past the terminator.
  if (name == nullptr || name[0] == '\0' || name[1] != ':') return std::string();
  return std::string(name, 2);
}

// The set and the vector grow together: the set answers whether a name is new, the vector keeps
// the order in which file_find_next hands the names out. A name added to only one of them would
// break either the duplicate check or the listing.
void FileFind_AddName(SFileFindList* list, const char* name) {
  if (name == nullptr || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
  // The second member of what emplace returns is false when the name was already in the set. A
  // file present in both the save area and the game's folder is thus listed once, at the place
  // where it was first found.
  if (!list->listed.emplace(name).second) return;
  list->names.emplace_back(name);
}

void FileFind_Search(SFileFindList* list, const char* saveMask, const char* gameMask, double attributes) {
  // The lambda captures nothing; the list travels through the untyped pointer and is cast back for
  // each name, so the pointer handed over here must stay an SFileFindList.
  Win32_FindFiles([](void* to, const char* name) { FileFind_AddName(static_cast<SFileFindList*>(to), name); }, list,
                  saveMask, gameMask, attributes);
}

// The index and the active flag are reset along with the names, so file_find_next after a close
// gives "" until a new search finds something.
void FileFind_Clear(SFileFindList* list) {
  list->names.clear();
  list->listed.clear();
  list->index = 0;
  list->active = false;
}

namespace {

// The one search that the three file_find functions share. A file_find_first inside the loop of
// another search replaces the outer one.
SFileFindList s_search;

// True when the folder is the path or holds it.
bool Holds(std::string folder, const std::string& path) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // The character after the match must be a separator, so that "/home/ab" does not count as lying
  // in "/home/a". When the path is shorter than the folder, compare is already non-zero and
  // path[folder.size()] is not read.
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/' || folder == "/");
}

void F_FileExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const char* name = BuiltinArgs(argc, args).String(0);
  Result_SetTruth(result, LoadSave_BundleFileExists(name) || LoadSave_SaveFileExists(name));
}

void F_FileDelete(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const char* name = BuiltinArgs(argc, args).String(0);
  // Only a file in the save area is deleted. For a name found only among the game's own files the
  // result is left as it came.
  if (LoadSave_SaveFileExists(name)) Result_SetTruth(result, LoadSave_DeleteSaveFile(name));
}

void F_FileRename(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  // The source has to be in the save area, as a file that exists only in the game's folder cannot
  // be moved out of it.
  if (!LoadSave_SaveFileExists(a.String(0))) return;
  std::string fromRoot, from, toRoot, to;
  // The order matters: both mappings fill their root and relative path before the rename reads
  // them. An empty relative path would name the root folder itself, so it ends in false.
  Result_SetTruth(result, LoadSave_MapWriteBelow(a.String(0), &fromRoot, &from) &&
                              LoadSave_MapWriteBelow(a.String(1), &toRoot, &to) && !from.empty() && !to.empty() &&
                              os::RenameBelow(fromRoot.c_str(), from.c_str(), toRoot.c_str(), to.c_str()));
}

void F_FileCopy(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  // Failure is set first, so each early return below reports -1; only the last line turns it into
  // 0.
  Result_SetReal(result, -1);
  const BuiltinArgs a(argc, args);
  const char* source = a.String(0);
  const char* destination = a.String(1);
  const std::string path = LoadSave_FoundPath(source);
  int32_t size = 0;
  // The source is read whole, up to the stream limit, before the destination is touched. The
  // buffer belongs to this function and is freed before the outcome of the write is looked at, so
  // both ways out release it.
  uint8_t* bytes = path.empty() ? nullptr : LoadSave_ReadWholeFileAtMost(path.c_str(), &size, kLoadSaveStreamMaxBytes);
  if (bytes == nullptr) {
    g_RunnerLog->Output("Unable to open source file %s\n", source != nullptr ? source : "");
    return;
  }
  const bool written = destination != nullptr && LoadSave_WriteSaveFile(destination, bytes, size);
  VD_FREE(bytes);
  if (!written) {
    g_RunnerLog->Output("Unable to open destination file %s\n", destination != nullptr ? destination : "");
    return;
  }
  Result_SetReal(result, 0);
}

void F_DirectoryExists(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const char* name = BuiltinArgs(argc, args).String(0);
  const std::string written = LoadSave_WritePath(name);
  Result_SetTruth(result, (!written.empty() && Directory_Exists(written.c_str())) ||
                              Directory_Exists(LoadSave_ReadPath(name).c_str()));
}

void F_DirectoryCreate(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  std::string root, relative;
  Result_SetTruth(result, LoadSave_MapWriteBelow(BuiltinArgs(argc, args).String(0), &root, &relative) &&
                              os::MakeFolderBelow(root.c_str(), relative.c_str()));
}

void F_DirectoryDestroy(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
  const char* name = BuiltinArgs(argc, args).String(0);
  std::string root, relative;
  if (name == nullptr || !LoadSave_MapWriteBelow(name, &root, &relative)) return;
  // Neither the folder everything is written into nor the game's own folder
  // goes ("." names the save area itself).
  std::string target = relative;
  // Builds the full path of the folder for the comparison with the game's folder. A root of "/"
  // gets no second slash, which would spoil the textual match in Holds; a root of "." is replaced
  // by the working directory.
  if (root != ".") {
    target = root == "/" ? "/" + relative : root + "/" + relative;
  } else if (char* cwd = File_GetWorkingDirectory()) {
    target = std::string(cwd) + "/" + relative;
    VD_FREE(cwd);
  }
  const char* game = Win32_GetGameDirectory();
  if (relative.empty() || (game != nullptr && game[0] != '\0' && Holds(target, game))) {
    g_RunnerLog->Output("directory_destroy: \"%s\" is not deleted: it holds the save area or the game\n", name);
    return;
  }
  os::RemoveTreeBelow(root.c_str(), relative.c_str());
}

void F_FileFindFirst(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  Result_SetString(result, "");
  // The former search is dropped before the mask is looked at, so a null mask also ends it.
  FileFind_Clear(&s_search);
  const char* mask = a.String(0);
  if (mask == nullptr) return;
  const std::string save = LoadSave_WritePath(mask);
  const std::string game = LoadSave_ReadPath(mask);
  // The attributes as an integer, cut towards zero.
  FileFind_Search(&s_search, save.c_str(), game.c_str(), std::trunc(a.Real(1)));
  // The search becomes active only with at least one name, which makes front() below valid. All
  // names are gathered here, so files created later do not show up in file_find_next.
  if (s_search.names.empty()) return;
  s_search.active = true;
  Result_SetString(result, s_search.names.front().c_str());
}

void F_FileFindNext(SValue* result, CInstance*, CInstance*, int, SValue*) {
  Result_SetString(result, "");
  if (!s_search.active) return;
  // The index stands on the name handed out last. file_find_first gave number 0, so the first call
  // here gives number 1; past the end the result stays "".
  ++s_search.index;
  if (s_search.index >= 0 && s_search.index < static_cast<int32_t>(s_search.names.size()))
    Result_SetString(result, s_search.names[static_cast<size_t>(s_search.index)].c_str());
}

void F_FileFindClose(SValue*, CInstance*, CInstance*, int, SValue*) { FileFind_Clear(&s_search); }

void F_FileAttributes(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const std::string path = LoadSave_FoundPath(BuiltinArgs(argc, args).String(0));
  const int32_t bits = path.empty() ? 0 : Win32_FileAttributes(path.c_str());
  // A negative value is turned into 0 before the mask is applied: -1 has every bit set and would
  // otherwise come out as all the attributes in the mask.
  Result_SetReal(result, bits < 0 ? 0 : bits & kFileAttributeMask);
}

void F_FilenameName(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetString(result, Filename_Name(BuiltinArgs(argc, args).String(0)).c_str());
}

// The folder part of the name, or of the file's place when the name has
// none (the save area first, then the game's folder): the text before the
// last separator, which *separator gets. False when the file is nowhere.
bool FolderOf(const char* name, std::string* folder, char* separator) {
  // The name must not be null; both callers refuse that first. The path is replaced whenever the
  // folder is taken from the file's place, so the folder is always a prefix of it and
  // path[folder->size()] is the separator that was cut off: for "a/b.txt" the folder is "a" and
  // path[1] is "/".
  std::string path = name;
  *folder = Filename_Path(name);
  if (folder->empty()) {
    if (LoadSave_SaveFileExists(name)) {
      path = LoadSave_WritePath(name);
    } else if (LoadSave_BundleFileExists(name)) {
      path = LoadSave_ReadPath(name);
    } else {
      return false;
    }
    *folder = Filename_Path(path.c_str());
  }
  *separator = folder->empty() ? '\\' : path[folder->size()];
  return !folder->empty();
}

void F_FilenamePath(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const char* name = BuiltinArgs(argc, args).String(0);
  if (name == nullptr) {
    File_ReportError("null string passed to filename_path", true);
    return;
  }
  std::string folder;
  char separator = '\\';
  // The folder with the separator that followed it.
  Result_SetString(result, FolderOf(name, &folder, &separator) ? (folder + separator).c_str() : "");
}

void F_FilenameDir(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const char* name = BuiltinArgs(argc, args).String(0);
  if (name == nullptr) {
    File_ReportError("null string passed to filename_dir", true);
    return;
  }
  std::string folder;
  char separator = '\\';
  if (!FolderOf(name, &folder, &separator)) folder.clear();
  // A doubled separator leaves one at the end: "a//b" has the folder "a/", which becomes "a". A
  // folder of one character is kept, so "/" stays "/".
  if (folder.size() >= 2 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  Result_SetString(result, folder.c_str());
}

void F_FilenameDrive(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetString(result, Filename_Drive(BuiltinArgs(argc, args).String(0)).c_str());
}

void F_FilenameExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  Result_SetString(result, Filename_Ext(BuiltinArgs(argc, args).String(0)).c_str());
}

void F_FilenameChangeExt(SValue* result, CInstance*, CInstance*, int argc, SValue* args) {
  const BuiltinArgs a(argc, args);
  const char* name = a.String(0);
  const char* extension = a.String(1);
  if (name == nullptr) return Result_SetString(result, "");
  const std::string ext = extension != nullptr ? extension : "";
  const char* dot = std::strrchr(name, '.');
  std::string text;
  // The extension is added as given after the name has lost its own from the last dot on: "a.txt"
  // with ".png" gives "a.png". Only a name without a dot gets one put in: "a" with "png" also
  // gives "a.png". An empty extension just removes the old one.
  if (dot != nullptr) {
    text = std::string(name, static_cast<size_t>(dot - name)) + ext;
  } else if (!ext.empty() && ext[0] != '.') {
    text = std::string(name) + "." + ext;
  } else {
    text = std::string(name) + ext;
  }
  Result_SetString(result, text.c_str());
}

// Each row holds the script name, the function, the number of arguments and a flag. The rows are
// registered in this order, and the count of 17 is also stated in storage/file_functions.h.
constexpr SBuiltinRow kRows[] = {
    {"file_exists", &F_FileExists, 1, 0},
    {"file_delete", &F_FileDelete, 1, 0},
    {"file_rename", &F_FileRename, 2, 0},
    {"file_copy", &F_FileCopy, 2, 0},
    {"directory_exists", &F_DirectoryExists, 1, 0},
    {"directory_create", &F_DirectoryCreate, 1, 0},
    {"directory_destroy", &F_DirectoryDestroy, 1, 0},
    {"file_find_first", &F_FileFindFirst, 2, 0},
    {"file_find_next", &F_FileFindNext, 0, 0},
    {"file_find_close", &F_FileFindClose, 0, 0},
    {"file_attributes", &F_FileAttributes, 2, 0},
    {"filename_name", &F_FilenameName, 1, 0},
    {"filename_path", &F_FilenamePath, 1, 0},
    {"filename_dir", &F_FilenameDir, 1, 0},
    {"filename_drive", &F_FilenameDrive, 1, 0},
    {"filename_ext", &F_FilenameExt, 1, 0},
    {"filename_change_ext", &F_FilenameChangeExt, 2, 0},
};

}  // namespace

void FileSystem_AddFunctions() { Function_AddRows(kRows); }
