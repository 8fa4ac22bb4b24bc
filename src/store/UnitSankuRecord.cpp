#include "store/UnitSankuRecord.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "store/StoreFile.h"
#include "store/UnitFolders.h"

void MakeSankuRecord(std::string_view sk, std::string& out)
{
    if (sk.size() < SankuLayout::SKPartLength) throw std::length_error("SK record shorter than 86 bytes");
    out.assign(SankuRecordLength, ' ');
    const std::string_view ketto = RecSK::KettoNum.Of(sk);
    out.replace(0, ketto.size(), ketto);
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

TRefugeFile::TRefugeFile(std::string path) : FPath(std::move(path)), FTemp(FPath + ".tmp") {}

TRefugeFile::~TRefugeFile()
{
    if (FFile) std::fclose(FFile);
}

void TRefugeFile::Open()
{
    if (FFile) std::fclose(FFile);
    FFile = nullptr;
    CreateFoldersDurably(std::filesystem::path(FPath).parent_path().string());
    FFile = std::fopen(FTemp.c_str(), "wb");
    if (!FFile) throw std::system_error(errno, std::generic_category(), "cannot create " + FTemp);
    FWritten = 0;
}

void TRefugeFile::Write(std::string_view bytes)
{
    if (!FFile) throw std::system_error(std::make_error_code(std::errc::bad_file_descriptor), FPath + " not open");
    if (std::fwrite(bytes.data(), 1, bytes.size(), FFile) != bytes.size() || std::fflush(FFile) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot write " + FTemp);
    FWritten += bytes.size();
}

void TRefugeFile::Close(bool deleteEmpty)
{
    if (!FFile) return;
    bool failed = std::fflush(FFile) != 0 || ::fsync(fileno(FFile)) != 0;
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
    std::filesystem::rename(FTemp, FPath);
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
    WriteFileDurably(FPath, bytes, FPath + ".new");
}

std::vector<std::string> TRefugeFile::ReadLines() const
{
    std::vector<std::string> lines;
    std::ifstream in(FPath, std::ios::binary);
    if (!in) return lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}
