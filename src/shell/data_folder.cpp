// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/data_folder.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "core/atomic_file.h"

namespace pm::shell {
namespace {

// Chooses the program's data folder, builds its tree and clears out abandoned temporary files.
// PrepareDataFolder moves the whole process into the folder, so relative paths resolve there from
// then on, and returns the path that resultsFilePath and encoderFilePath extend by plain joining.
// A failed step ends the preparation early: error gets a sentence, and the caller still receives a
// path. RemoveStaleTemporaries stands apart from this and judges the entries of a folder by the
// process id in their names.
constexpr const char* kFolderName = "Ostrevan";

// An empty HOME counts as unset, and the account database is asked next; the result is empty when
// that names no folder either.
std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no limit, hence the fallback size.
  std::vector<char> buf(static_cast<size_t>(size > 0 ? size : 16384));
  passwd pw{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 also for an account without an entry and leaves found null, so both are
  // tested.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir)
    return found->pw_dir;
  return {};
}

}  // namespace

std::string defaultDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
    return std::string(xdg) + "/" + kFolderName;
  return homeFolder() + "/.local/share/" + kFolderName;
}

std::string PrepareDataFolder(const std::string& folder, std::string& error) {
  namespace fs = std::filesystem;
  error.clear();
  const auto failed = [&](const std::string& what, const std::string& why) {
    error = "The data folder " + folder + " " + what + ": " + why + ".";
    return folder;
  };
  if (folder.empty()) return failed("is not known", "neither XDG_DATA_HOME nor HOME names one");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return failed("cannot be created", ec.message());
  fs::current_path(folder, ec);
  if (ec) return failed("cannot be entered", ec.message());
  // Read back after the move, because a relative folder such as "data" would now be looked up from
  // inside itself, as "data/data".
  const fs::path cwd = fs::current_path(ec);
  const std::string dataFolder = ec ? folder : cwd.string();
  for (const char* sub : {"OutputData", "Parameter", "Debug"}) {
    const fs::path p = fs::path(dataFolder) / sub;
    fs::create_directory(p, ec);
    // A subfolder that already exists is no error for create_directory, so later starts pass here
    // too.
    if (ec || !fs::is_directory(p, ec)) {
      error = "The folder " + p.string() + " cannot be created: " +
              (ec ? ec.message() : std::string("a file is in its place")) + ".";
      return dataFolder;
    }
  }
  // The super-user may write anywhere; others need the right to.
  for (const char* sub : {"", "OutputData", "Parameter"}) {
    // Joining the empty name gives the data folder itself, which is thus tested first.
    const std::string p = (fs::path(dataFolder) / sub).string();
    // Making a file in a folder takes the write and the search right together.
    if (::access(p.c_str(), W_OK | X_OK) != 0) {
      error = "The folder " + p + " cannot be written: " + std::strerror(errno) + ".";
      return dataFolder;
    }
  }
  return dataFolder;
}

std::string PrepareDataFolder(const std::string& folder) {
  std::string error;
  return PrepareDataFolder(folder, error);
}

std::string resultsFilePath(const std::string& dataFolder) {
  return dataFolder + "/OutputData/ResultData.csv";
}

std::string encoderFilePath(const std::string& dataFolder) {
  return dataFolder + "/OutputData/EncoderData.csv";
}

namespace {

// Whether a process with that id is there (one of another account counts too).
bool processRuns(pid_t pid) {
  if (pid == ::getpid()) return true;
  // Signal 0 delivers nothing and just tests the id; EPERM means the process exists but may not be
  // signalled.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

int RemoveStaleTemporaries(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;
  int removed = 0;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    const std::optional<pid_t> pid = core::temporaryWriter(name);
    if (!pid || processRuns(*pid)) continue;
    struct stat st {};
    const std::string path = it->path().string();
    // lstat looks at the entry itself, so a symbolic link with such a name is not a regular file
    // and stays.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace pm::shell
