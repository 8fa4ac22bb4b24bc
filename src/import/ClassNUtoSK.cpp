#include "import/ClassNUtoSK.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <unistd.h>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "import/ClassTablesNV.h"
#include "store/UnitRecordTeigi.h"
#include "store/UnitSankuRecord.h"
#include "store/RbtreeNU.h"
#include "store/StoreFile.h"
#include "store/UnitFolders.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t NULength = 1492;
// Only horses of this number range get offspring records of their own.
constexpr std::string_view OwnHorsePrefix = "21";

// Where the fields of an NU record go in the offspring record.
struct TCopy
{
    std::size_t To;
    std::size_t From;
    std::size_t Width;
};
constexpr TCopy Copies[] = {
    {0, 11, 10},   // horse number, the key
    {13, 3, 8},    // creation date
    {21, 11, 10},  // horse number
    {31, 38, 8},   // birth date
    {39, 200, 1},  // sex
    {40, 201, 1},  // breed
    {41, 202, 2},  // coat colour
    {48, 882, 8},  // breeder code
    {56, 962, 20}, // place of birth
    {76, 204, 10}, // sire's breeding number
    {86, 250, 10}, // dam's breeding number
};
// Breeding number and name of ancestor i (0-13) of the NU record.
constexpr std::size_t NUAncestors = 204;
constexpr std::size_t NUAncestorLength = 46;

void ReportError(const std::string& content, std::string_view rec)
{
    if (!ErrorLog) return;
    ErrorLog->WriteError(-900, "ClassNUtoSK - MakeSK", content, SjisToUtf8(rec.substr(0, 30)));
}

} // namespace

TNUtoSK::TNUtoSK(TNVTables* tables) : FTables(tables), FRefugePath(GetProgramFolder() + "/Temp/NURefuge.dat") {}

TNUtoSK::~TNUtoSK()
{
    CloseRefugeFile();
}

void TNUtoSK::MakeSankuFromNU(std::string_view nu, std::string& out)
{
    if (nu.size() < NULength - 2) throw std::length_error("NU record shorter than 1490 bytes");
    using namespace SankuLayout;
    out.assign(SankuRecordLength, '0');
    std::memset(out.data() + MarketOffset, ' ', MarketLength);
    out[SankuRecordLength - 2] = '\r';
    out[SankuRecordLength - 1] = '\n';
    out[10] = 'S';
    out[11] = 'K';
    // The local service marks a horse record "4" where an offspring record says "2".
    out[12] = nu[2] == '4' ? '2' : nu[2];
    for (const TCopy& c : Copies)
        std::memcpy(out.data() + c.To, nu.data() + c.From, c.Width);
    char* block = out.data() + KettoBlockOffset;
    for (int i = 0; i < SlotCount; ++i) {
        char* slot = block + SlotOffset(i);
        if (i < LongSlotCount) {
            std::memcpy(slot, nu.data() + NUAncestors + NUAncestorLength * static_cast<std::size_t>(i),
                        NUAncestorLength);
            std::memset(slot + SlotNameEng.Offset, ' ', SlotNameEng.Width);
            std::memset(slot + SlotSanchiName.Offset, ' ', SlotSanchiName.Width);
        } else {
            std::memset(slot + SlotName.Offset, ' ', SlotName.Width);
        }
    }
}

bool TNUtoSK::IsRefugeLine(std::string_view line)
{
    return line.size() == NULength - 2 && RecHeader::RecordSpec.Of(line) == "NU" &&
           RecHeader::MakeDate.IsDigits(line) && RecNU::HorseNum.IsDigits(line) &&
           line.substr(11, 2) == OwnHorsePrefix && IsCleanSjis(line);
}

void TNUtoSK::Add(std::string_view nu)
{
    if (nu.size() < 13 || nu.substr(11, 2) != OwnHorsePrefix) return;
    // A record that arrives outside an import (a realtime fetch) waits for the next one.
    if (!FFile) OpenRefuge();
    std::string line(nu);
    if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) line += "\r\n";
    if (std::fwrite(line.data(), 1, line.size(), FFile) != line.size() || std::fflush(FFile) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot write " + FRefugePath);
}

void TNUtoSK::OpenRefuge()
{
    if (FFile) return;
    CreateFoldersDurably(fs::path(FRefugePath).parent_path().string());
    bool created = false;
    std::string notice;
    const int fd = OpenSideFileForAppend(FRefugePath, created, &notice);
    if (!notice.empty()) FNotices.push_back(notice);
    if (created) FNameUnsynced = true;
    FFile = ::fdopen(fd, "ab");
    if (!FFile) {
        const int e = errno;
        ::close(fd);
        throw std::system_error(e, std::generic_category(), "cannot open " + FRefugePath);
    }
}

void TNUtoSK::SyncRefuge()
{
    if (FFile && (std::fflush(FFile) != 0 || ::fsync(fileno(FFile)) != 0))
        throw std::system_error(errno, std::generic_category(), "cannot write " + FRefugePath);
    // A refuge created by this run holds its records only once its name is durable too:
    // the commit moves the from-time past them.
    if (FFile && FNameUnsynced) {
        SyncFolderOf(FRefugePath);
        FNameUnsynced = false;
    }
}

void TNUtoSK::CloseRefugeFile()
{
    if (FFile) std::fclose(FFile);
    FFile = nullptr;
}

void TNUtoSK::CloseRefuge()
{
    std::error_code ec;
    if (!fs::exists(FRefugePath, ec)) {
        CloseRefugeFile();
        return;
    }
    CloseRefugeFile();
    if (fs::file_size(FRefugePath, ec) == 0 && !ec) fs::remove(FRefugePath, ec);
}

void TNUtoSK::SortRefuge()
{
    CloseRefugeFile();
    std::error_code ec;
    const auto size = fs::file_size(FRefugePath, ec);
    if (ec || size == 0) return;
    FHooks.Log("> ソート開始");
    FHooks.Log("> " + FRefugePath);
    Status(FRefugePath + "をソート中");
    try {
        TRbtreeNU tree;
        tree.SetHooks(&FHooks);
        tree.LoadFile(FRefugePath);
        tree.SaveFile(FRefugePath);
    } catch (const std::exception& e) {
        // The refuge stays as it was; the offspring records come out the same.
        if (ErrorLog) ErrorLog->WriteError(-900, "ClassNUtoSK - SortRefuge", e.what(), FRefugePath);
    }
    FHooks.Log("> ソート終了");
    OpenRefuge();
}

void TNUtoSK::MakeSK()
{
    FHooks.Log("");
    FHooks.Log("> 競走馬→産駒書き込み中");
    if (FFile) std::fflush(FFile);
    std::ifstream in(FRefugePath, std::ios::binary);
    std::string line, year, path, last;
    std::size_t dropped = 0;
    // Told however the loop ends.
    struct TTell
    {
        TNUtoSK& Self;
        std::size_t& Dropped;
        ~TTell()
        {
            if (Dropped) Self.FNotices.push_back(DroppedRefugeLines(Self.FRefugePath, Dropped, "NU record"));
        }
    } tell{*this, dropped};
    while (in && std::getline(in, line)) {
        if (FHooks.IsCancelled()) {
            FHooks.Log("> 競走馬→産駒書き込み処理 キャンセル");
            FTables->CloseOutFile();
            return;
        }
        FHooks.Yield();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        FHooks.Log("> " + SjisToUtf8(RecNU::HorseNum.Of(line)));
        if (!IsRefugeLine(line)) {
            ReportError("refuge line of " + std::to_string(line.size()) + " bytes is not an NU record", line);
            ++dropped;
            continue;
        }
        line += "\r\n";
        MakeSankuFromNU(line, FSanku);
        path = GetSKDatPath(RecSanku::BirthYear.Of(FSanku));
        if (path.empty()) {
            ReportError("birth date is not digits", line);
            continue;
        }
        if (path != last) {
            FTables->CloseOutFile();
            FTables->OpenOutFile(FSanku, path);
            last = path;
        }
        FTables->ReflectSKText(FSanku);
    }
    FTables->CloseOutFile();
    in.close();
    // The offspring records and their index entries are on disk before the refuge that
    // would make them again goes.
    if (FTables->CommitStore() != 0) return;
    CloseRefugeFile();
    std::error_code ec;
    fs::remove(FRefugePath, ec);
    SyncFolderOf(FRefugePath);
}
