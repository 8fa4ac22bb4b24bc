/*
 * Guards one horse's comment against lost updates by comparing three texts when saving: the one
 * read earlier, the one in the file now and the new one. Load must succeed first, as an empty path
 * makes reading and saving fail.
 */
#include "people/ClassKyosobaCommentSlot.h"

#include <vector>

#include "foundation/UnitUserFileNotices.h"
#include "people/RbtreeKyosobaComment.h"

int TKyosobaCommentSlot::Load(const std::string& path, const std::string& damName, std::int32_t birthYear,
                              std::int64_t horseNum)
{
    FPath = path;
    FDam = damName;
    FYear = birthYear;
    FNum = horseNum;
    FLoaded.clear();
    if (ReadStored(FLoaded)) return 0;
    // Never save over a file that could not be read.
    FPath.clear();
    return -902;
}

bool TKyosobaCommentSlot::ReadStored(std::string& comment) const
{
    std::vector<TKyosobaCommentLine> lines;
    if (FPath.empty() || ReadKyosobaCommentLines(FPath, lines) != 0) return false;
    comment = FindHorseComment(lines, FDam, FYear, FNum);
    return true;
}

TKyosobaCommentSlot::TSave TKyosobaCommentSlot::Save(const std::string& comment, bool overwrite, std::string& error)
{
    std::string stored;
    if (!ReadStored(stored)) {
        error = "the comment file could not be read: " + FPath;
        return TSave::Failed;
    }
    if (stored == comment) {
        FLoaded = comment;
        return TSave::Saved;
    }
    // With "A" loaded, "B" now in the file and "C" to save, nothing is written and FLoaded stays
    // "A", so a repeated call answers the same until Take or overwrite.
    if (!overwrite && stored != FLoaded) return TSave::StoredMeanwhile;
    if (SaveHorseComment(FPath, FDam, FYear, FNum, comment, error) != 0) return TSave::Failed;
    FLoaded = comment;
    UserFileNotices().Written(FPath);
    return TSave::Saved;
}
