#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "store/ClassCommitJournal.h"
#include "support/FileBytes.h"

// Writes the counts temporary a commit over the store in the folder ("<program>/Data")
// would write: the counts in force with the next generation. Gives its path.
inline std::string NextCountsTemporary(const std::filesystem::path& data)
{
    const std::filesystem::path counts = data / "IndexCounts.lst";
    const std::string text = std::filesystem::is_regular_file(counts) ? ReadFileBytes(counts.string()) : "";
    const std::string key = std::string(TCommitJournal::GenerationKey) + " ";
    std::string next = key + std::to_string(TCommitJournal::GenerationOf(text) + 1) + "\n";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        if (text.compare(at, key.size(), key) != 0) next += text.substr(at, end - at);
        at = end;
    }
    WriteFileBytes(counts.string() + ".tmp", next);
    return counts.string() + ".tmp";
}

// A journal as a writer who knows the form would write it over the store in a folder
// ("<program>/Data"): its body ("R" and "L" lines) behind the head naming the state the
// store stands at, the counts file's rename last (its temporary made by
// NextCountsTemporary, unless the body renames one itself), and the end line with the
// checksum. What the roll-forward then still refuses, it refuses for what the lines say,
// not for their form.
inline std::string SealedJournal(const std::filesystem::path& data, const std::string& body, bool update = false)
{
    const std::filesystem::path counts = data / "IndexCounts.lst";
    std::optional<std::string> now;
    if (std::filesystem::is_regular_file(counts)) now = ReadFileBytes(counts.string());
    const std::string renameCounts = "R\tIndexCounts.lst.tmp\tIndexCounts.lst\n";
    std::string lines = body;
    if (lines.find(renameCounts) == std::string::npos) {
        NextCountsTemporary(data);
        // After the last R line of the body.
        std::size_t at = 0;
        for (std::size_t start = 0; start < lines.size();) {
            const std::size_t end = lines.find('\n', start) + 1;
            if (end == 0) break;
            if (lines.compare(start, 2, "R\t") == 0) at = end;
            start = end;
        }
        lines.insert(at, renameCounts);
    }
    const std::string head = std::string(update ? "U" : "J") + "\t" +
                             TCommitJournal::StateOf(now ? std::optional<std::string_view>(*now) : std::nullopt) +
                             "\t" + TCommitJournal::StateOf(std::string_view(ReadFileBytes(counts.string() + ".tmp"))) +
                             "\n";
    const std::string text = head + lines;
    return text + "E\t" + TCommitJournal::Checksum(text) + "\n";
}

// A journal's body sealed as above, when it ends in the end line of the older form ("E");
// else the text as it is.
// A first line "U" (the older form's mark of an update) makes it an update's.
inline std::string SealedIfWhole(const std::filesystem::path& data, const std::string& text)
{
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "E\n") != 0 ||
        (text.size() > 2 && text[text.size() - 3] != '\n'))
        return text;
    const bool update = text.rfind("U\n", 0) == 0;
    return SealedJournal(data, text.substr(update ? 2 : 0, text.size() - 2 - (update ? 2 : 0)), update);
}
