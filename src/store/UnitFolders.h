#pragma once

#include <string>

// Creates the folder and its missing parents, each new folder synced into its parent,
// so a file made durable in it is not lost with a folder entry that never reached the
// disk. Raises std::system_error (TSyncError for a failed sync).
void CreateFoldersDurably(const std::string& folder);
