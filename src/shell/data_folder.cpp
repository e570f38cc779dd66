#include "shell/data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace pm::shell {
namespace {

constexpr const char* kFolderName = "Ostrevan";

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(static_cast<size_t>(size > 0 ? size : 16384));
  passwd pw{};
  passwd* found = nullptr;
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

std::string PrepareDataFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    fs::current_path(folder, ec);
  }
  const fs::path cwd = fs::current_path(ec);
  const std::string dataFolder = ec ? folder : cwd.string();
  for (const char* sub : {"OutputData", "Parameter", "Debug"}) fs::create_directory(sub, ec);
  return dataFolder;
}

std::string resultsFilePath(const std::string& dataFolder) {
  return dataFolder + "/OutputData/ResultData.csv";
}

std::string encoderFilePath(const std::string& dataFolder) {
  return dataFolder + "/OutputData/EncoderData.csv";
}

}  // namespace pm::shell
