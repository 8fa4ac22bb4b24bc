#pragma once

#include <cstdint>
#include <string>

// One horse's comment as a profile window keeps it: where it is filed, the bytes stored
// when the window last read them, and the save that never replaces unasked a comment
// another window stored meanwhile.
class TKyosobaCommentSlot
{
public:
    // How a save went.
    enum class TSave
    {
        Saved,
        // The stored comment is no longer the one read: another window stored one since.
        StoredMeanwhile,
        // The file could not be read or written; the reason is given.
        Failed,
    };

    // Files the slot under the comment file and the horse's key, and reads the comment
    // stored there: 0, or -902 when the file cannot be read (the slot is then unfiled).
    int Load(const std::string& path, const std::string& damName, std::int32_t birthYear, std::int64_t horseNum);
    bool Filed() const { return !FPath.empty(); }
    const std::string& Path() const { return FPath; }
    // The comment (CP932, lines joined by CR LF) as stored when last read.
    const std::string& Loaded() const { return FLoaded; }
    // Reads the stored comment again; false when the file cannot be read.
    bool ReadStored(std::string& comment) const;
    // Takes what was read as what the window shows.
    void Take(const std::string& comment) { FLoaded = comment; }

    // Stores the comment (CP932): only this horse's lines of the file, read again first. A
    // comment stored already as given is not written again. Unless overwrite, a comment
    // stored since the slot read it is left as it is (StoredMeanwhile). The other profiles
    // are told of a comment written.
    TSave Save(const std::string& comment, bool overwrite, std::string& error);

private:
    std::string FPath;
    std::string FDam; // CP932
    std::int32_t FYear = 0;
    std::int64_t FNum = 0;
    std::string FLoaded;
};
