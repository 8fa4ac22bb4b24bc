#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/FileBytes.h"
#include "support/RecordBuilder.h"
#include "store/StoreLayout.h"

// What a cut-off run, or someone else, may leave at the name of one of the store's
// temporaries, for the roads that open the store (HOOFVIEW's start, the import tool, the
// updater): each must set aside what is no plain file, never remove it or what it leads
// to, and tell the user.
namespace PlantedTemporaries {
namespace fs = std::filesystem;

// The temporary of a file both a commit and an update replace.
inline const char* const Temporary = "Data/UM1/UM.IDX.tmp";

struct TCase
{
    const char* Name;
    // Puts the thing at path; outside: a folder of the user's beyond the store, holding
    // the file "own".
    void (*Plant)(const fs::path& path, const fs::path& outside);
    // How the user is told of it: what it is (set aside), or empty for a plain file
    // (removed).
    const char* What;
};

inline const std::vector<TCase>& Cases()
{
    static const std::vector<TCase> cases = {
        {"a folder with a file inside",
         [](const fs::path& p, const fs::path&) {
             fs::create_directories(p);
             WriteFileBytes((p / "inside").string(), "the user's own file");
         },
         "a folder"},
        {"a link to a folder outside the store",
         [](const fs::path& p, const fs::path& outside) { fs::create_directory_symlink(outside, p); },
         "a symbolic link"},
        {"a link leading nowhere",
         [](const fs::path& p, const fs::path& outside) { fs::create_symlink(outside / "gone", p); },
         "a symbolic link"},
        {"a FIFO", [](const fs::path& p, const fs::path&) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "a FIFO"},
        {"a plain file a cut-off commit left",
         [](const fs::path& p, const fs::path&) { WriteFileBytes(p.string(), "half an index"); }, ""},
    };
    return cases;
}

// Everything below a folder as it stands, nothing followed: a link by where it leads, a
// file by its bytes, a folder and anything else by what it is.
inline std::map<std::string, std::string> Tree(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string rel = it->path().lexically_relative(root).generic_string();
        const fs::file_status st = it->symlink_status();
        if (fs::is_symlink(st))
            tree[rel] = "link to " + fs::read_symlink(it->path()).string();
        else if (fs::is_regular_file(st))
            tree[rel] = ReadFileBytes(it->path().string());
        else
            tree[rel] = fs::is_directory(st) ? "folder" : fs::is_fifo(st) ? "FIFO" : "other";
    }
    return tree;
}

// A store of two horses below the program folder, indexed and counted as a commit leaves
// it, and the user's folder outside it.
inline void MakeStore(const fs::path& program, const fs::path& outside)
{
    std::string um, byNumber, byDam;
    for (int i = 0; i < 2; ++i) {
        const std::string number = std::to_string(2015100001 + i);
        const std::string record = MakeUM(number, "1990000001");
        um += record;
        byNumber += MakeIndexEntry(number, i);
        byDam += MakeIndexEntry(std::string(RecUM::DamBreedingNum.Of(record)) + number, i);
    }
    fs::create_directories(program / "Data/UM1");
    WriteFileBytes((program / "Data/UM1/UM.DAT").string(), um);
    WriteFileBytes((program / "Data/UM1/UM.IDX").string(), byNumber);
    WriteFileBytes((program / "Data/UM1/UM2.IDX").string(), byDam);
    WriteFileBytes((program / "Data/IndexCounts.lst").string(), "Commit 1\nUM 2\nUM2 2\n");
    fs::create_directories(outside);
    WriteFileBytes((outside / "own").string(), "the user's own file");
}

// After a road ran over the store with the case planted at at: the thing kept whole
// beside its name (a plain file removed), told in told, nothing of the store or outside it
// gone. store: the store's files (below program's "Data") that must stand as they were.
inline void ExpectSetAsideAndTold(const TCase& c, const fs::path& at, const fs::path& program, const fs::path& outside,
                                  const std::map<std::string, std::string>& store, const std::string& told)
{
    const fs::path aside = at.string() + ".rejected";
    EXPECT_FALSE(fs::exists(fs::symlink_status(at))) << "something is left at " << at;
    const std::map<std::string, std::string> now = Tree(program / "Data");
    for (const auto& [rel, bytes] : store) {
        const auto it = now.find(rel);
        EXPECT_TRUE(it != now.end() && it->second == bytes) << "the store's " << rel << " changed or went";
    }
    EXPECT_EQ(Tree(outside), (std::map<std::string, std::string>{{"own", "the user's own file"}}));
    if (std::string(c.What).empty()) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(aside)));
        EXPECT_NE(told.find("temporary file of an unfinished commit removed: " + at.string()), std::string::npos)
            << told;
        return;
    }
    EXPECT_NE(told.find(at.string() + " is " + c.What + ", not a file; set aside as " + aside.string()),
              std::string::npos)
        << told;
    // Kept as it stood: a folder with what it held, a link leading where it led.
    const std::map<std::string, std::string> kept = Tree(aside.parent_path());
    const std::string name = aside.filename().string();
    const auto it = kept.find(name);
    ASSERT_TRUE(it != kept.end()) << aside << " is missing";
    if (std::string(c.What) == "a folder") {
        EXPECT_EQ(it->second, "folder");
        EXPECT_EQ(kept.at(name + "/inside"), "the user's own file");
    } else if (std::string(c.What) == "a FIFO") {
        EXPECT_EQ(it->second, "FIFO");
    } else {
        EXPECT_EQ(it->second.rfind("link to " + outside.string(), 0), 0u) << it->second;
    }
}

} // namespace PlantedTemporaries
