// SPDX-License-Identifier: GPL-3.0-or-later
// The program's data folder: every file of the program lives under it, and after start-up it is
// also the current directory.
#pragma once

#include <string>

namespace pm::shell {

// $XDG_DATA_HOME/Ostrevan when that variable holds an absolute path, else
// $HOME/.local/share/Ostrevan (the home folder of the user's account when HOME is unset).
std::string defaultDataFolder();

// Creates the folder (with its parents) and its subfolders "OutputData", "Parameter" and
// "Debug", makes it the current directory and returns it, which becomes DataFolder. When the
// folder cannot be created, entered or written, error says so (with the system's reason) and
// nothing is made anywhere else: DataFolder stays the folder asked for, so that the program's
// files fail to be written there (and say so) rather than land in the current directory.
std::string PrepareDataFolder(const std::string& folder, std::string& error);
// The same, for callers that have no one to tell.
std::string PrepareDataFolder(const std::string& folder = defaultDataFolder());

// The test-results file under a data folder.
std::string resultsFilePath(const std::string& dataFolder);
// The encoder-data file beside it.
std::string encoderFilePath(const std::string& dataFolder);

// Removes from folder the temporaries that a save killed part way left behind (regular files
// named as core/atomic_file.h names them, "<target>.tmp<pid>-<n>") whose process no longer
// runs. A process that runs, or that this one may not signal, keeps its files; so does any
// other file. Returns the number of files removed.
int RemoveStaleTemporaries(const std::string& folder);

}  // namespace pm::shell
