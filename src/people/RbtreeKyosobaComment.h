#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/Rbtree.h"

// One horse comment: the dam's name (CP932, at most 36 bytes), the birth year, the
// pedigree number (0: any horse of that dam and year), the running number among the
// entries of the same dam name, and the comment (CP932 lines joined by CR LF).
struct _KYOSOBA_COMMENT
{
    std::string Key;
    std::int32_t BirthYear = 0;
    std::int64_t HorseNum = 0;
    std::int32_t RunningNum = 0;
    std::string Comment;
};

// The user's horse comments of one or more birth-year files, ordered by dam name,
// birth year and horse number. Horse number 0 equals every number of its dam and
// year, so the order is not strict: loading searches first and merges an equal line
// into the entry it finds.
//
// File lines: dam name, TAB, year, TAB, number, TAB, one comment line, CR LF (commas
// are read in place of the TABs); CP932.
class TRbtreeKyosobaComment : public TRbtree
{
public:
    static constexpr std::size_t KeyLength = 36;

    TRbtreeKyosobaComment();

    int Compare(const char* a, const char* b) const override;
    int CompareDate(const char* stored, const char* candidate) const override;
    void NewData(char* block) const override;
    void VisitNode(TNode* node) override;
    void CollectNode(TNode* node) override;
    // Adds the lines of the file (a missing file adds nothing). A file that cannot be
    // read whole is logged and marks the tree incomplete; what was read stays.
    void LoadFile(const std::string& path) override;
    // Writes every entry in key order to the path with the extension ".txt", through a
    // temporary file. Throws std::runtime_error when a load was incomplete (the file
    // would lose what could not be read) or the file cannot be written.
    void SaveFile(const std::string& path) override;
    // Rebuilds the sorted array.
    void VisitAll() override;
    std::string ClassName() const override { return "TRbtreeKyosobaComment"; }

    // The entry of this key, made with an empty comment when the tree holds no equal one.
    TNode* AddComment(std::string_view damName, std::int32_t birthYear, std::int64_t horseNum);
    // Index in the sorted array of an entry equal to the key, or -1.
    std::int64_t FindComment(std::string_view damName, std::int32_t birthYear, std::int64_t horseNum) const;
    _KYOSOBA_COMMENT GetComment(std::int64_t index) const;
    std::int64_t CommentCount() const { return static_cast<std::int64_t>(Count()); }

    // Fills the node's entry from one line (without its line end).
    void ParseLine(TNode* node, std::string_view line);
    // Appends CR LF and the source's comment to the target's comment.
    void MergeComment(TNode* target, const TNode* source);

    // The entry held by a node, and its comment.
    _KYOSOBA_COMMENT Entry(const TNode* node) const;
    const std::string& CommentText(const TNode* node) const;
    void SetCommentText(TNode* node, std::string_view text);

    // False once a load stopped part-way; such a tree must not be saved over a file.
    bool IsComplete() const { return FComplete; }

private:
    struct TBlock;
    TBlock ReadBlock(const char* data) const;
    void WriteBlock(char* data, const TBlock& block) const;
    TBlock ProbeBlock(std::string_view damName, std::int32_t birthYear, std::int64_t horseNum) const;

    std::vector<std::string> FComments;  // the comments, indexed from the blocks
    std::vector<const char*> FSorted;    // blocks in key order, rebuilt by VisitAll
    std::size_t FFill = 0;
    std::string* FOut = nullptr;         // the text SaveFile builds
    bool FComplete = true;
};

// One line of a comment file as read: its key fields and its bytes without line end.
struct TKyosobaCommentLine
{
    std::string Key;
    std::int32_t BirthYear = 0;
    std::int64_t HorseNum = 0;
    std::string Text;
    std::string Raw;
};

// Reads the lines of a comment file. Gives 0 (a missing file gives no lines), or
// -902 when the file exists but cannot be read whole.
int ReadKyosobaCommentLines(const std::string& path, std::vector<TKyosobaCommentLine>& lines);

// The comment a horse's profile shows: the lines filed under its own key; when there
// are none, those of an entry for any horse of its dam and year (number 0). Lines are
// joined by CR LF.
std::string FindHorseComment(const std::vector<TKyosobaCommentLine>& lines, std::string_view damName,
                             std::int32_t birthYear, std::int64_t horseNum);

// Saves one horse's comment: re-reads the file, replaces the lines filed under the
// horse's exact key (dam name, year, number) by the comment's non-empty lines and
// writes every other line back as it was read, all in key order, through a temporary
// file, fsync and rename; the folder is made when missing. Gives 0, -902 when the
// file could not be read cleanly (nothing is written), -999 when it could not be
// written (the old file stays); error gets the reason.
int SaveHorseComment(const std::string& path, std::string_view damName, std::int32_t birthYear,
                     std::int64_t horseNum, std::string_view comment, std::string& error);
