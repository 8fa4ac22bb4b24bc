#include "store/UnitFolders.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "store/StoreFile.h"

namespace fs = std::filesystem;

void CreateFoldersDurably(const std::string& folder)
{
    if (folder.empty()) return;
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return;
    // The new folders, deepest first.
    std::vector<fs::path> created;
    for (fs::path p = fs::path(folder); !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        created.push_back(p);
        if (p == p.parent_path()) break;
    }
    fs::create_directories(folder);
    // Each new folder's entry lives in its parent: the parents are synced, the deepest
    // first (a folder's own sync never makes its entry in the parent durable).
    for (auto it = created.rbegin(); it != created.rend(); ++it)
        SyncFolderOf(it->string());
}
