// A small server directory for tests: zws.ini, a document root and alias
// directories in a temporary directory that ZWS_HOME points at, removed
// again at the end. Header-only; used by the tests of this directory.
#ifndef HTTPSERVER_SERVER_TEST_SITE_H_
#define HTTPSERVER_SERVER_TEST_SITE_H_

#include <stdlib.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

class CTestSite {
 public:
  CTestSite() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zwssiteXXXXXX").string();
    home_ = mkdtemp(pattern.data());
    setenv("ZWS_HOME", home_.c_str(), 1);
  }
  ~CTestSite() {
    unsetenv("ZWS_HOME");
    std::filesystem::remove_all(home_);
  }
  CTestSite(const CTestSite&) = delete;
  CTestSite& operator=(const CTestSite&) = delete;

  // Writes a file below the home directory, creating its directories.
  void Put(const std::string& relative, const std::string& contents, int mode = 0644) const {
    std::filesystem::path path = std::filesystem::path(home_) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
    ::chmod(path.c_str(), static_cast<mode_t>(mode));
  }
  void MakeDirectory(const std::string& relative) const {
    std::filesystem::create_directories(std::filesystem::path(home_) / relative);
  }
  void SetModified(const std::string& relative, time_t time) const {
    utimbuf times{time, time};
    ::utime(Path(relative).c_str(), &times);
  }
  std::string Path(const std::string& relative) const { return home_ + "/" + relative; }
  const std::string& home() const { return home_; }

 private:
  std::string home_;
};

#endif  // HTTPSERVER_SERVER_TEST_SITE_H_
