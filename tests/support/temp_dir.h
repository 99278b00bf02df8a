// A fresh temporary folder for one test, removed with its files afterwards.
#pragma once

#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

// The whole content of a file ("" when it does not exist), and whether it exists.
std::string ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
