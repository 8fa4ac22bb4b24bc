/*
 * Builds the fixed-length offspring record from an SK record, and keeps the refuge file of
 * unfinished work. A run goes through Open, Write and then Close or Discard; its bytes collect in
 * a ".tmp" file that only Close renames into place. Replace and ReadLines work on the file itself
 * and need no Open.
 */
#include "store/UnitSankuRecord.h"

#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "store/StoreFile.h"
#include "store/UnitFolders.h"

// A short SK record throws before out is touched. sk must not point into out, because out is
// overwritten with blanks before sk is read.
void MakeSankuRecord(std::string_view sk, std::string& out)
{
    if (sk.size() < SankuLayout::SKPartLength) throw std::length_error("SK record shorter than 86 bytes");
    out.assign(SankuRecordLength, ' ');
    const std::string_view ketto = RecSK::KettoNum.Of(sk);
    out.replace(0, ketto.size(), ketto);
    // The copy fills positions 10 to 95 (10 + 86 = 96), ending right where the pedigree block
    // starts.
    out.replace(10, SankuLayout::SKPartLength, sk.substr(0, SankuLayout::SKPartLength));
    out[SankuRecordLength - 2] = '\r';
    out[SankuRecordLength - 1] = '\n';
}

std::string MakeSankuRecord(std::string_view sk)
{
    std::string out;
    MakeSankuRecord(sk, out);
    return out;
}

std::string DroppedRefugeLines(const std::string& path, std::size_t count, const std::string& what)
{
    return path + ": " + std::to_string(count) + (count == 1 ? " line that is no " : " lines that are no ") + what +
           " dropped (logged)";
}

TRefugeFile::TRefugeFile(std::string path) : FPath(std::move(path)), FTemp(FPath + ".tmp") {}

// Closes the handle without renaming, so content that never reached Close does not replace the
// file.
TRefugeFile::~TRefugeFile()
{
    if (FFile) std::fclose(FFile);
}

void TRefugeFile::Open()
{
    if (FFile) std::fclose(FFile);
    FFile = nullptr;
    CreateFoldersDurably(std::filesystem::path(FPath).parent_path().string());
    const int fd = CreateTemporary(FTemp);
    if (fd < 0 || !(FFile = ::fdopen(fd, "wb"))) {
        // errno is saved first because close may overwrite it. When fdopen fails, the descriptor
        // still belongs to this method and has to be closed here.
        const int e = errno;
        if (fd >= 0) ::close(fd);
        throw std::system_error(e, std::generic_category(), "cannot create " + FTemp);
    }
    FWritten = 0;
}

void TRefugeFile::Write(std::string_view bytes)
{
    if (!FFile) throw std::system_error(std::make_error_code(std::errc::bad_file_descriptor), FPath + " not open");
    // Flushing on each write makes a full disk show up here, at the entry concerned, and not first
    // at Close.
    if (std::fwrite(bytes.data(), 1, bytes.size(), FFile) != bytes.size() || std::fflush(FFile) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot write " + FTemp);
    FWritten += bytes.size();
}

void TRefugeFile::Close(bool deleteEmpty)
{
    // Without an Open before it, Close does nothing, even with deleteEmpty.
    if (!FFile) return;
    // The data must reach the disk before the rename below; otherwise a power cut could leave the
    // new name on incomplete content.
    bool failed = std::fflush(FFile) != 0 || ::fsync(fileno(FFile)) != 0;
    // fclose stands first in the condition so that it runs even after a failed flush.
    failed = std::fclose(FFile) != 0 || failed;
    FFile = nullptr;
    if (failed) throw std::system_error(errno, std::generic_category(), "cannot write " + FTemp);
    std::error_code ec;
    if (deleteEmpty && FWritten == 0) {
        std::filesystem::remove(FTemp, ec);
        std::filesystem::remove(FPath, ec);
        SyncFolderOf(FPath);
        return;
    }
    ClearSideFilePlace(FPath);
    std::filesystem::rename(FTemp, FPath);
    // The rename is an entry in the folder, so the folder is synced too.
    SyncFolderOf(FPath);
}

void TRefugeFile::Discard()
{
    if (FFile) std::fclose(FFile);
    FFile = nullptr;
    FWritten = 0;
    std::error_code ec;
    std::filesystem::remove(FTemp, ec);
}

void TRefugeFile::Replace(std::string_view bytes)
{
    if (bytes.empty()) {
        std::error_code ec;
        std::filesystem::remove(FPath, ec);
        SyncFolderOf(FPath);
        return;
    }
    // The suffix differs from the ".tmp" of FTemp, so a run that is open meanwhile keeps its own
    // temporary file.
    WriteFileDurably(FPath, bytes, FPath + ".new");
}

std::vector<std::string> TRefugeFile::ReadLines(std::string* notice) const
{
    std::vector<std::string> lines;
    std::string text;
    const TSideFile side = ReadSideFile(FPath, text);
    // Only NotRead throws; the other states without content give an empty list.
    if (side.State != TSideFile::Read) {
        if (notice) *notice = side.Notice;
        if (side.State == TSideFile::NotRead) throw std::system_error(EIO, std::generic_category(), side.Notice);
        return lines;
    }
    // Blank lines are skipped and the last line may lack its end: "A", CR LF, CR LF, "B" gives "A"
    // and "B".
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) lines.emplace_back(line);
    }
    return lines;
}
