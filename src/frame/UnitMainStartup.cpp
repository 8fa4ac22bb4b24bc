/*
 * Prepares the program folder for the main window and reads text files of differing encodings into
 * UTF-8 lines. LoadTextLines takes the raw bytes, DecodeText chooses the encoding by the
 * byte-order mark, and the split into lines runs on the decoded text. InitSelectUmaSign applies
 * that to one fixed file.
 */
#include "frame/UnitMainStartup.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include <QString>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"

namespace {

std::string FromUtf16(const std::string& bytes, bool bigEndian)
{
    // The division drops an odd last byte: 5 bytes give 2 units.
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const auto hi = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 0 : 1)]);
        const auto lo = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 1 : 0)]);
        units[i] = static_cast<char16_t>(hi << 8 | lo);
    }
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())).toStdString();
}

std::string DecodeText(const std::string& raw)
{
    if (raw.starts_with("\xEF\xBB\xBF")) return raw.substr(3);
    if (raw.starts_with("\xFF\xFE")) return FromUtf16(raw.substr(2), false);
    if (raw.starts_with("\xFE\xFF")) return FromUtf16(raw.substr(2), true);
    return SjisToUtf8(raw);
}

} // namespace

const std::vector<std::string>& StartupFolders()
{
    static const std::vector<std::string> folders = {"Data/ComboBox", "Data/Check Horse", "Data/YosoSign", "Data/Fuku",
                                                     "Data/UmaSign",  "Data/KijunTime",   "Temp"};
    return folders;
}

void MakeStartupFolders()
{
    const std::string root = GetProgramFolder();
    for (const std::string& folder : StartupFolders()) {
        const std::filesystem::path path = root + "/" + folder;
        if (!std::filesystem::is_directory(path)) std::filesystem::create_directories(path);
    }
}

std::string GetUmaSignListPath()
{
    return GetProgramFolder() + "/Data/UmaSign/UmaSign.dat";
}

std::vector<std::string> LoadTextLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // On Linux a directory can open as a stream, so it is tested for separately.
    if (!in || std::filesystem::is_directory(path)) throw std::runtime_error("ファイルを開けません: " + path);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("ファイルを読めません: " + path);
    const std::string text = DecodeText(raw);

    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Fixed before `end` steps back over a CR, so that the scan resumes behind the LF:
        // "a\r\nb" gives "a", then goes on at index 3 with "b".
        size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) end = text.size();
        if (end > start && text[end - 1] == '\r') --end;
        lines.emplace_back(text, start, end - start);
        start = next;
    }
    return lines;
}

void InitSelectUmaSign(std::vector<std::string>& list)
{
    const std::string path = GetUmaSignListPath();
    // A missing file is logged and leaves the caller's list as it was; an unreadable one throws
    // before the list is assigned.
    if (!std::filesystem::exists(path)) {
        if (ErrorLog) ErrorLog->WriteTagged("InitSelectUmaSign", "馬印ファイルがありません");
        return;
    }
    list = LoadTextLines(path);
}
