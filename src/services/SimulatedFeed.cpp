/*
 * Answers the calls of a racing data control from a folder of feed files, and keeps the
 * simulator's settings, hashed accounts and ledgers in a folder of its own. A session begins with
 * Init; Open or RTOpen then checks the request and lets CollectFiles fill FFiles, Gets walks that
 * list record by record, and Close empties it through ResetOpen. For stored data, Open also
 * compares the list with FCache, and Status or the first Gets records the missing files as
 * downloaded. The link's service calls first ask FFaults, which can return a code or throw in
 * place of the real work. The dialog hooks and the folder override are shared by the whole
 * process.
 */
#include "services/SimulatedFeed.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSettings>
#include <QString>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "store/UnitRecordTeigi.h"

namespace fs = std::filesystem;

namespace {

constexpr int MaxSidLength = 64;
// The count is not stored beside the hashes, so changing it makes every account already saved fail
// its check.
constexpr int HashIterations = 10000;

// Hands out a writable reference to one shared string; being a function-local static, it is built
// on first use and does not depend on the initialisation order of other files.
std::string& SimulatorFolderOverride()
{
    static std::string folder;
    return folder;
}

TFeedDialogs& Dialogs()
{
    static TFeedDialogs dialogs;
    return dialogs;
}

// False for empty text, so callers need no separate length check before they convert a field.
bool AllDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits only and checks neither characters nor overflow, so callers run AllDigits first
// and pass short fields. Empty text gives 0.
int ToInt(std::string_view s)
{
    int v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

const char* SectionOf(TFeedService service)
{
    return service == TFeedService::JV ? "JVLink" : "NVLink";
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

std::string PresenceText(TDataServicePresence p)
{
    switch (p) {
    case TDataServicePresence::Absent:
        return "absent";
    case TDataServicePresence::Failing:
        return "failing";
    default:
        return "present";
    }
}

// Any text other than the two known words, including a mistyped one, counts as present.
TDataServicePresence PresenceFromText(const std::string& s)
{
    if (s == "absent") return TDataServicePresence::Absent;
    if (s == "failing") return TDataServicePresence::Failing;
    return TDataServicePresence::Present;
}

// Data specifications a control accepts for each option of its open call.
bool SpecAllowed(TFeedService service, const std::string& spec, int option, int& code)
{
    static const std::set<std::string> jvStored{"TOKU", "RACE", "DIFN", "BLOD", "BLDN", "MING",
                                                "SLOP", "YSCH", "HOSN", "HOYU", "COMM"};
    static const std::set<std::string> jvWeek{"TOKU", "RACE", "TCVN", "RCVN"};
    static const std::set<std::string> nvAll{"RACE", "DIFN", "NOSI", "CHAN"};
    if (service == TFeedService::JV) {
        // The checks run from general to specific, which decides the code: -115 for an option the
        // service lacks, -111 for an unknown specification, -116 for a known one that does not go
        // with this option.
        if (option != 1 && option != 2 && option != 4) {
            code = -115;
            return false;
        }
        if (!jvStored.count(spec) && !jvWeek.count(spec)) {
            code = -111;
            return false;
        }
        // With option 2, "DIFN" is known but not in the weekly set and gives -116; "TCVN" gives
        // the same with option 1, while "RACE" is in both sets and passes with each.
        if ((option == 2 && !jvWeek.count(spec)) || (option != 2 && !jvStored.count(spec))) {
            code = -116;
            return false;
        }
        return true;
    }
    if (option != 1 && option != 3) {
        code = -115;
        return false;
    }
    if (!nvAll.count(spec)) {
        code = -111;
        return false;
    }
    if (option == 3 && spec == "CHAN") {
        code = -116;
        return false;
    }
    return true;
}

// Checks the specification only; the key is left to RTOpen, because its permitted length depends
// on the specification.
bool RealtimeSpecAllowed(TFeedService service, const std::string& spec, const std::string& key)
{
    static const std::set<std::string> jv{"0B11", "0B12", "0B13", "0B14", "0B15", "0B17", "0B30"};
    static const std::set<std::string> nv{"0B11", "0B12", "0B14", "0B15", "0B30"};
    (void)key;
    return service == TFeedService::JV ? jv.count(spec) > 0 : nv.count(spec) > 0;
}

// The folder a data specification's files lie in ("BLOD" is served from the pedigree data).
std::string FolderOfSpec(const std::string& spec)
{
    return spec == "BLOD" ? "BLDN" : spec;
}

std::string Salt()
{
    QByteArray bytes(16, 0);
    // fillRange counts in 32-bit words, so 4 words fill the 16 bytes, which become 32 hex
    // characters. Changing the array size means changing this count too.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return bytes.toHex().toStdString();
}

// The salt goes in as its hex text, not as decoded bytes, so it must be passed exactly as it was
// stored. The 32-byte key comes back as 64 hex characters.
std::string HashSecret(const std::string& salt, const std::string& secret)
{
    QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, QByteArray::fromStdString(secret),
                                                        QByteArray::fromStdString(salt), HashIterations, 32);
    return key.toHex().toStdString();
}

// Constant-time comparison of two hex digests.
bool SameDigest(const std::string& a, const std::string& b)
{
    // Two empty digests are refused as well, so a missing value can never match another missing
    // value.
    if (a.size() != b.size() || a.empty()) return false;
    unsigned diff = 0;
    // Differences are gathered over the whole length instead of stopping at the first one, so the
    // time does not show how many leading characters agree.
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned>(a[i] ^ b[i]);
    return diff == 0;
}

bool CheckHash(const QSettings& ini, const QString& prefix, const char* name, const std::string& secret)
{
    std::string salt = ini.value(prefix + "Salt").toString().toStdString();
    std::string stored = ini.value(prefix + name).toString().toStdString();
    // An unknown account reads as empty values and ends here, before the slow key derivation.
    if (salt.empty() || stored.empty()) return false;
    return SameDigest(stored, HashSecret(salt, secret));
}

// Account IDs become keys of the settings file: only letters, digits, "-" and "_".
bool ValidAccountId(const std::string& id)
{
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
    });
}

} // namespace

// Returns 0 for an unknown kind, which Gets takes as the sign to read up to a line feed instead of
// a fixed width.
std::size_t FeedRecordLength(std::string_view kind)
{
    if (const TRecordKind* k = FindRecordKind(kind); k && k->Length > 0) return k->Length;
    // Realtime kinds and code changes are not kept as records by the program, but a feed
    // delivers them at their published widths.
    static const std::map<std::string, std::size_t, std::less<>> others{
        {"WE", 42}, {"AV", 78}, {"JC", 161}, {"TC", 45}, {"CC", 50}, {"WH", 847}, {"CD", 91}};
    auto it = others.find(kind);
    return it == others.end() ? 0 : it->second;
}

// Joins the parts without checking them. ParseFeedFileName accepts the result only if the kind has
// 2 characters, the date 8 and the time stamp 14: 2 + 2 + 8 + 14 + 4 for the extension makes 30,
// as in "WERT2024010620240106093000.jvd".
std::string MakeFeedFileName(TFeedService service, std::string_view kind, std::string_view dataDate,
                             std::string_view timeStamp, bool realtime)
{
    std::string name;
    name.reserve(32);
    name.append(kind).append(realtime ? "RT" : "DW").append(dataDate).append(timeStamp);
    name.append(service == TFeedService::JV ? ".jvd" : ".nvd");
    return name;
}

// Fills out only after every check has passed, so a refused name leaves it as it was. The
// extension may be that of either service; the caller is not told which.
bool ParseFeedFileName(std::string_view name, TFeedFileName& out)
{
    if (name.size() != 30) return false;
    std::string_view ext = name.substr(26);
    if (ext != ".jvd" && ext != ".nvd") return false;
    std::string_view kind = name.substr(0, 2), group = name.substr(2, 2);
    auto kindChar = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (!kindChar(kind[0]) || !kindChar(kind[1])) return false;
    if (group != "DW" && group != "RT") return false;
    std::string_view date = name.substr(4, 8), stamp = name.substr(12, 14);
    if (!AllDigits(date) || !AllDigits(stamp)) return false;
    int month = ToInt(date.substr(4, 2)), day = ToInt(date.substr(6, 2));
    // 99 acts as a wildcard in the data date: "20249999" and "20240599" pass, but "20249901" does
    // not, since a month of 99 needs a day of 99. Days are checked against 31 only, not against
    // the length of the month.
    if (month == 99) {
        if (day != 99) return false;
    } else if (month < 1 || month > 12 || (day != 99 && (day < 1 || day > 31))) {
        return false;
    }
    // The time stamp allows no wildcard, because CollectFiles compares and sorts by it.
    int sm = ToInt(stamp.substr(4, 2)), sd = ToInt(stamp.substr(6, 2));
    if (sm < 1 || sm > 12 || sd < 1 || sd > 31 || ToInt(stamp.substr(8, 2)) > 23 || ToInt(stamp.substr(10, 2)) > 59 ||
        ToInt(stamp.substr(12, 2)) > 59)
        return false;
    out.Kind = std::string(kind);
    out.DataDate = std::string(date);
    out.TimeStamp = std::string(stamp);
    out.Realtime = group == "RT";
    return true;
}

std::string SimulatorFolder()
{
    const std::string& o = SimulatorFolderOverride();
    return o.empty() ? GetProgramFolder() + "/Simulator" : o;
}

// An empty folder brings back the default below the program folder. Settings, accounts and ledgers
// all follow this path from their next access on; a link keeps the settings it has already loaded.
void SetSimulatorFolder(const std::string& folder)
{
    SimulatorFolderOverride() = folder;
}

std::string SimulatorSettingsPath()
{
    return SimulatorFolder() + "/Simulator.ini";
}

namespace {

// The settings file holds salted hashes of account secrets: owner-only, like the key
// store. Made so before each write (the rewrite keeps the rights of the file it
// replaces) and set again after it.
bool MakeSettingsPrivate()
{
    std::error_code ec;
    fs::create_directories(SimulatorFolder(), ec);
    const std::string path = SimulatorSettingsPath();
    // There is no O_TRUNC, so an existing file keeps its contents; only a missing one is created,
    // with owner rights from the start.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) ::close(fd);
    // The mode given to open counts only when the file is created, so an existing file needs this
    // call to lose wider rights.
    return ::chmod(path.c_str(), S_IRUSR | S_IWUSR) == 0;
}

// The sync must come first: it writes the file whose rights are then set, and only after it does
// the status tell whether the write worked.
bool SyncPrivate(QSettings& ini)
{
    ini.sync();
    return MakeSettingsPrivate() && ini.status() == QSettings::NoError;
}

// Folders inside the program folder are stored relative to it, so that a copy of the
// program folder uses its own folders and never writes into those of the folder it
// was copied from.
std::string StoredFolder(const std::string& folder)
{
    const fs::path f = fs::path(folder).lexically_normal();
    const fs::path rel = f.lexically_relative(fs::path(GetProgramFolder()).lexically_normal());
    // With the program in /opt/p, "/opt/p/feed/JV" is stored as "feed/JV". "/opt/q/feed" would
    // become "../q/feed" and therefore stays absolute, as does the program folder itself, whose
    // relative path is ".".
    if (!f.is_absolute() || rel.empty() || *rel.begin() == ".." || rel == ".") return folder;
    return rel.generic_string();
}

// Reverses StoredFolder against the folder of the program now running. An empty value stays empty
// rather than turning into the program folder.
std::string LoadedFolder(const std::string& stored)
{
    if (stored.empty() || fs::path(stored).is_absolute()) return stored;
    return (fs::path(GetProgramFolder()) / stored).lexically_normal().string();
}

} // namespace

// Never fails: a missing file or key gives the defaults, a version that is not 4 characters long
// is replaced, and a negative poll count becomes 0.
TSimulatorSettings TSimulatorSettings::Load(TFeedService service)
{
    QSettings ini(Q(SimulatorSettingsPath()), QSettings::IniFormat);
    ini.beginGroup(SectionOf(service));
    bool jv = service == TFeedService::JV;
    TSimulatorSettings s;
    s.FeedFolder = LoadedFolder(
        ini.value("FeedFolder", Q(GetProgramFolder() + (jv ? "/feed/JV" : "/feed/NV"))).toString().toStdString());
    s.SavePath = LoadedFolder(
        ini.value("SavePath", Q(SimulatorFolder() + (jv ? "/JVLink" : "/NVLink"))).toString().toStdString());
    s.Version = ini.value("Version", jv ? "0451" : "0301").toString().toStdString();
    if (s.Version.size() != 4) s.Version = jv ? "0451" : "0301";
    s.DownloadPolls = std::max(0, ini.value("DownloadPolls", 3).toInt());
    s.SlowDownload = ini.value("SlowDownload", false).toBool();
    s.Presence = PresenceFromText(ini.value("Presence", "present").toString().toStdString());
    s.Faults = ini.value("Faults", "").toString().toStdString();
    return s;
}

bool TSimulatorSettings::Save(TFeedService service) const
{
    // Comes before QSettings is opened, so that the values are never written into a file with
    // wider rights.
    if (!MakeSettingsPrivate()) return false;
    QSettings ini(Q(SimulatorSettingsPath()), QSettings::IniFormat);
    ini.beginGroup(SectionOf(service));
    ini.setValue("FeedFolder", Q(StoredFolder(FeedFolder)));
    ini.setValue("SavePath", Q(StoredFolder(SavePath)));
    ini.setValue("Version", Q(Version));
    ini.setValue("DownloadPolls", DownloadPolls);
    ini.setValue("SlowDownload", SlowDownload);
    ini.setValue("Presence", Q(PresenceText(Presence)));
    ini.setValue("Faults", Q(Faults));
    ini.endGroup();
    return SyncPrivate(ini);
}

namespace SimulatorAccounts {

namespace {

// Shared by both kinds of account: pub values are stored as readable text, secrets only as hashes
// under one fresh salt per account. Adding an ID that exists replaces the account.
bool Add(const std::string& section, const std::string& id, const std::vector<std::pair<const char*, std::string>>& pub,
         const std::vector<std::pair<const char*, std::string>>& secrets)
{
    if (!ValidAccountId(id) || !MakeSettingsPrivate()) return false;
    QSettings ini(Q(SimulatorSettingsPath()), QSettings::IniFormat);
    QString prefix = Q(section + "/" + id + "/");
    std::string salt = Salt();
    // Clears the whole group first, so that no field of an earlier account with this ID survives
    // beside the new salt.
    ini.remove(Q(section + "/" + id));
    ini.setValue(prefix + "Salt", Q(salt));
    for (const auto& [name, value] : pub)
        ini.setValue(prefix + name, Q(value));
    for (const auto& [name, value] : secrets)
        ini.setValue(prefix + name, Q(HashSecret(salt, value)));
    return SyncPrivate(ini);
}

} // namespace

bool AddRakuten(const std::string& id, const std::string& password, const std::string& pin)
{
    if (password.empty() || pin.empty()) return false;
    return Add("RakutenAccounts", id, {}, {{"Password", password}, {"Pin", pin}});
}

bool CheckRakutenPassword(const std::string& id, const std::string& password)
{
    if (!ValidAccountId(id)) return false;
    QSettings ini(Q(SimulatorSettingsPath()), QSettings::IniFormat);
    return CheckHash(ini, Q("RakutenAccounts/" + id + "/"), "Password", password);
}

bool CheckRakutenPin(const std::string& id, const std::string& pin)
{
    if (!ValidAccountId(id)) return false;
    QSettings ini(Q(SimulatorSettingsPath()), QSettings::IniFormat);
    return CheckHash(ini, Q("RakutenAccounts/" + id + "/"), "Pin", pin);
}

bool AddIpat(const std::string& inetId, const std::string& subscriberNo, const std::string& pin,
             const std::string& parsNo)
{
    if (subscriberNo.empty() || pin.empty() || parsNo.empty()) return false;
    return Add("IpatAccounts", inetId, {{"SubscriberNo", subscriberNo}}, {{"Pin", pin}, {"ParsNo", parsNo}});
}

bool CheckIpat(const std::string& inetId, const std::string& subscriberNo, const std::string& pin,
               const std::string& parsNo)
{
    if (!ValidAccountId(inetId)) return false;
    QSettings ini(Q(SimulatorSettingsPath()), QSettings::IniFormat);
    QString prefix = Q("IpatAccounts/" + inetId + "/");
    // Every check runs, so that the time taken does not tell which part was wrong.
    bool sub = ini.value(prefix + "SubscriberNo").toString().toStdString() == subscriberNo && !subscriberNo.empty();
    bool okPin = CheckHash(ini, prefix, "Pin", pin);
    bool okPars = CheckHash(ini, prefix, "ParsNo", parsNo);
    return sub && okPin && okPars;
}

// Removing an ID that is not there also succeeds; false means an invalid ID or a settings file
// that could not be secured or written.
bool Remove(const std::string& section, const std::string& id)
{
    if (!ValidAccountId(id) || !MakeSettingsPrivate()) return false;
    QSettings ini(Q(SimulatorSettingsPath()), QSettings::IniFormat);
    ini.remove(Q(section + "/" + id));
    return SyncPrivate(ini);
}

// Sorted bytewise, so capitals come before small letters. A missing section gives an empty list.
std::vector<std::string> Ids(const std::string& section)
{
    QSettings ini(Q(SimulatorSettingsPath()), QSettings::IniFormat);
    ini.beginGroup(Q(section));
    std::vector<std::string> ids;
    for (const QString& g : ini.childGroups())
        ids.push_back(g.toStdString());
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace SimulatorAccounts

// Adds one line and never rewrites earlier ones, since LedgerBalance works the balance out from
// the whole history. The id and what fields must hold no comma; text may, because it comes last
// and is not read back, but a line break in it would start a new entry.
void AppendLedger(const std::string& fileName, const std::string& id, const std::string& what, std::int64_t yen,
                  const std::string& text)
{
    std::error_code ec;
    fs::create_directories(SimulatorFolder(), ec);
    std::ofstream out(SimulatorFolder() + "/" + fileName, std::ios::binary | std::ios::app);
    std::string when = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString();
    out << when << ',' << id << ',' << what << ',' << yen << ',' << text << "\r\n";
}

// Replays the ledger from start on each call, so no balance is stored that could drift from the
// entries. With a start of 100000, a DEPOSIT of 10000 and a BET of 300 give 109700. Other words in
// the third field change nothing, and a missing file returns start.
std::int64_t LedgerBalance(const std::string& fileName, const std::string& id, std::int64_t start)
{
    std::ifstream in(SimulatorFolder() + "/" + fileName, std::ios::binary);
    std::int64_t balance = start;
    std::string line;
    while (std::getline(in, line)) {
        // date time , id , what , yen , text
        std::size_t p1 = line.find(','), p2 = line.find(',', p1 + 1), p3 = line.find(',', p2 + 1),
                    p4 = line.find(',', p3 + 1);
        if (p4 == std::string::npos || line.compare(p1 + 1, p2 - p1 - 1, id) != 0) continue;
        std::string what = line.substr(p2 + 1, p3 - p2 - 1);
        std::int64_t yen = std::strtoll(line.c_str() + p3 + 1, nullptr, 10);
        if (what == "DEPOSIT")
            balance += yen;
        else if (what == "BET")
            balance -= yen;
    }
    return balance;
}

// Reads items such as "Open=-504@2;Gets=raise": from its third call on, Open returns -504, and
// Gets throws from its first call. Items without "=", without a name or without a value are passed
// over.
void TFeedFaults::Parse(const std::string& text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(';', pos);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(pos, end - pos);
        pos = end + 1;
        std::size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        std::string op = item.substr(0, eq), value = item.substr(eq + 1);
        int after = 0;
        if (std::size_t at = value.find('@'); at != std::string::npos) {
            after = std::atoi(value.c_str() + at + 1);
            // The "@" part has to go before the comparison below, or "raise@2" would not be
            // recognised as "raise".
            value.resize(at);
        }
        if (value == "raise")
            SetRaise(op, after);
        else if (!value.empty())
            Set(op, std::atoi(value.c_str()), after);
    }
}

// Returns true when the caller must give back code instead of doing its work, and leaves code
// alone otherwise. Calls are counted only for operations that have a rule.
bool TFeedFaults::Fire(const std::string& op, int& code)
{
    auto it = FItems.find(op);
    if (it == FItems.end()) return false;
    int calls = ++FCalls[op];
    // With After at 2, calls 1 and 2 go through and each later one fails; the fault does not wear
    // off.
    if (calls <= it->second.After) return false;
    if (it->second.Raise) throw std::runtime_error("シミュレータで例外を発生させました (" + op + ")");
    code = it->second.Code;
    return true;
}

// Replaces the whole set, so a handler left out of the new set is gone. Callers therefore test
// each handler before they use it.
void SetFeedDialogs(TFeedDialogs dialogs)
{
    Dialogs() = std::move(dialogs);
}

const TFeedDialogs& FeedDialogs()
{
    return Dialogs();
}

void ShowBetReceipt(const TBetReceipt& receipt)
{
    if (Dialogs().betResult) Dialogs().betResult(receipt);
}

// Expects the lines back to back without separators; a remainder shorter than one line is not
// counted. Stakes are in units of 100 yen, so two lines with "00005" and "00010" give 1500 yen. A
// stake that is not all digits adds nothing, but its line still counts.
void CountBetLines(std::string_view batch, bool local, int& lines, std::int64_t& yen)
{
    const std::size_t length = local ? 90 : 72, stakeAt = local ? 83 : 65;
    lines = static_cast<int>(batch.size() / length);
    yen = 0;
    for (int i = 0; i < lines; ++i) {
        const std::string_view stake = batch.substr(i * length + stakeAt, 5);
        yen += AllDigits(stake) ? ToInt(stake) * std::int64_t{100} : 0;
    }
}

// Draws a 50 by 50 jacket whose colours and pattern come only from a hash of the text, so the same
// description gives the same picture on every run.
bool WriteSilksBitmap(std::string_view silksText, const std::string& path)
{
    // Bitmap rows are padded to a multiple of 4 bytes: 150 bytes of pixels become (150 + 3) / 4 *
    // 4 = 152.
    constexpr int W = 50, H = 50, Row = (W * 3 + 3) / 4 * 4;
    static const unsigned char palette[][3] = {
        {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}, {0xE0, 0x10, 0x10}, {0x10, 0x30, 0xC0},
        {0xF0, 0xD0, 0x10}, {0x10, 0x90, 0x30}, {0x80, 0x20, 0x90}, {0xF0, 0x80, 0x10},
        {0xF0, 0x90, 0xB0}, {0x60, 0x40, 0x20}, {0x90, 0xC0, 0xF0}, {0x80, 0x80, 0x80},
    };
    constexpr unsigned colours = sizeof(palette) / sizeof(palette[0]);
    std::uint32_t h = 2166136261u;
    for (unsigned char c : silksText)
        h = (h ^ c) * 16777619u;
    const unsigned char* body = palette[h % colours];
    // Body, sleeve and mark take successive base-12 digits of the hash, so each is picked
    // separately; two of them can still be the same colour.
    const unsigned char* sleeve = palette[(h / colours) % colours];
    const unsigned char* mark = palette[(h / (colours * colours)) % colours];
    int pattern = static_cast<int>((h >> 24) % 3);

    std::vector<unsigned char> pixels(static_cast<std::size_t>(Row) * H, 0xFF);
    auto put = [&](int x, int y, const unsigned char* rgb) {
        // The file stores its rows from the bottom up and each pixel as blue, green, red, so both
        // y and the colour order are turned round here. The drawing code below can count y from
        // the top.
        unsigned char* p = &pixels[static_cast<std::size_t>(H - 1 - y) * Row + x * 3];
        p[0] = rgb[2];
        p[1] = rgb[1];
        p[2] = rgb[0];
    };
    for (int y = 8; y < 46; ++y)
        for (int x = 13; x < 37; ++x) {
            // Pattern 0 is plain, 1 has hoops 6 rows high (rows 12 to 17, 24 to 29 and 36 to 41),
            // and 2 has an upright band 6 pixels wide.
            bool marked = (pattern == 1 && (y / 6) % 2 == 0) || (pattern == 2 && x >= 22 && x < 28);
            put(x, y, marked ? mark : body);
        }
    for (int y = 8; y < 24; ++y)
        for (int x = 3; x < 13; ++x) {
            put(x, y, sleeve);
            // Mirrors the left sleeve: columns 3 to 12 map to 46 down to 37, which meets the
            // body's last column, 36.
            put(W - 1 - x, y, sleeve);
        }

    std::vector<unsigned char> file(54 + pixels.size(), 0);
    auto le32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    le32(2, static_cast<std::uint32_t>(file.size()));
    // The pixels begin after the 14-byte file header and the 40-byte info header. Header fields
    // not set here stay 0, which for the compression field means uncompressed.
    le32(10, 54);
    le32(14, 40);
    le32(18, W);
    le32(22, H);
    file[26] = 1;
    file[28] = 24;
    le32(34, static_cast<std::uint32_t>(pixels.size()));
    std::copy(pixels.begin(), pixels.end(), file.begin() + 54);

    std::error_code ec;
    fs::path target(path);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    // Written under a temporary name beside the target and then renamed over it, so a reader does
    // not meet a half-written picture. The inner block closes the stream before the rename.
    fs::path temp = target;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        if (!out) return false;
    }
    fs::rename(temp, target, ec);
    return !ec;
}

namespace {

// The read buffer of the feed files: most are a few KB, and every page of a fresh
// buffer costs a fault when first filled, so a larger one costs more than the reads it saves.
constexpr std::size_t FeedReadBuffer = 128 * 1024;

} // namespace

TSimulatedLink::TSimulatedLink(TFeedService service)
    : FService(service), FSettings(TSimulatorSettings::Load(service)), FIoBuffer(FeedReadBuffer)
{
    FFaults.Parse(FSettings.Faults);
}

// The open file uses FIoBuffer as its stdio buffer, so it has to be closed here, while that member
// still exists.
TSimulatedLink::~TSimulatedLink()
{
    ResetOpen();
}

std::string TSimulatedLink::SavePath() const
{
    return FSettings.SavePath;
}

int TSimulatedLink::Init(const std::string& sid)
{
    int code = 0;
    if (FFaults.Fire("Init", code)) return code;
    // Comes before the checks, so even a refused ID ends a session that was open. FInitialised is
    // not cleared, however: an earlier successful Init still counts.
    ResetOpen();
    if (sid.empty()) return -101;
    if (sid.size() > MaxSidLength) return -102;
    // A software ID is printable single-byte text, or CP932 text for the product name.
    for (unsigned char c : sid)
        if (c < 0x20 || c == 0x7F) return -103;
    FInitialised = true;
    return 0;
}

// Cuts the text into pieces of 4 characters, so "RACEDIFN" asks for two specifications. One bad
// piece refuses the whole request. A repeated piece is kept once, or its files would be collected
// twice.
bool TSimulatedLink::ValidSpecs(const std::string& dataSpec, int option, std::vector<std::string>& specs,
                                int& code) const
{
    if (dataSpec.empty() || dataSpec.size() % 4 != 0) {
        code = -111;
        return false;
    }
    for (std::size_t i = 0; i < dataSpec.size(); i += 4) {
        std::string spec = dataSpec.substr(i, 4);
        if (!SpecAllowed(FService, spec, option, code)) return false;
        if (std::find(specs.begin(), specs.end(), spec) == specs.end()) specs.push_back(spec);
    }
    return true;
}

// Adds the matching files of one folder to the end of FFiles. Sorting covers this folder alone, so
// files of several specifications come out in the order of the request. A missing folder simply
// adds nothing.
void TSimulatedLink::CollectFiles(const std::string& folder, const std::string& rel, const std::string& fromTime)
{
    std::error_code ec;
    std::vector<TFile> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        std::string name = it->path().filename().string();
        TFeedFileName parsed;
        // Strictly newer than fromTime, so passing the last time stamp of one Open to the next
        // brings no file again. Both have 14 digits, so text order is time order; the empty
        // fromTime of RTOpen lets every file through.
        if (!ParseFeedFileName(name, parsed) || parsed.TimeStamp <= fromTime) continue;
        TFile f;
        f.Path = it->path().string();
        f.Name = name;
        // The path relative to the feed folder is the key of the download list, which therefore
        // stays valid when the feed folder moves.
        f.Rel = rel + "/" + name;
        f.Size = static_cast<std::int64_t>(it->file_size(ec));
        f.RecordLength = FeedRecordLength(parsed.Kind);
        found.push_back(std::move(f));
    }
    // In publication order, then by name, as the service would hand them out.
    std::sort(found.begin(), found.end(), [](const TFile& a, const TFile& b) {
        // Characters 12 to 25 of the name are the time stamp, in the layout ParseFeedFileName has
        // just checked.
        int c = a.Name.compare(12, 14, b.Name, 12, 14);
        return c != 0 ? c < 0 : a.Name < b.Name;
    });
    for (auto& f : found)
        FFiles.push_back(std::move(f));
}

void TSimulatedLink::LoadCache()
{
    FCache.clear();
    std::ifstream in(FSettings.SavePath + "/cache/Downloaded.lst", std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) FCache.insert(line);
}

// Puts the files still to be fetched on the download list, on disk and in FCache, and then clears
// FToDownload. No data is copied; Gets reads from the feed folder itself. Callers must take the
// count from FToDownload beforehand.
void TSimulatedLink::MarkDownloaded()
{
    std::error_code ec;
    fs::create_directories(FSettings.SavePath + "/cache", ec);
    std::ofstream out(FSettings.SavePath + "/cache/Downloaded.lst", std::ios::binary | std::ios::app);
    for (std::size_t i : FToDownload) {
        out << FFiles[i].Rel << '\n';
        FCache.insert(FFiles[i].Rel);
    }
    FToDownload.clear();
}

// Returns the session to its closed state and may be called at any time, even with nothing open.
// FInitialised and the settings are kept, so a new Open needs no new Init.
void TSimulatedLink::ResetOpen()
{
    if (FCurrent) std::fclose(FCurrent);
    FCurrent = nullptr;
    FOpen = false;
    FCancelled = false;
    FFiles.clear();
    FToDownload.clear();
    FPolls = 0;
    FDownloaded = 0;
    FIndex = 0;
    FTotalBytes = 0;
    FCurrentBytes = 0;
}

// The sample feed is written beside its folder ("<feed>.partial") and renamed into place
// when whole: until then the service is not there to answer, as under maintenance, and
// never hands out a part of a feed or says it has no data.
bool TSimulatedLink::FeedBeingWritten() const
{
    std::error_code ec;
    const fs::path feed = fs::path(FSettings.FeedFolder).parent_path();
    // For a feed folder "/x/feed/JV" the folder looked for is "/x/feed.partial". Once the feed
    // folder exists, a leftover partial folder no longer matters.
    if (feed.empty() || fs::exists(FSettings.FeedFolder, ec)) return false;
    fs::path partial = feed;
    partial += ".partial";
    return fs::is_directory(partial, ec);
}

// Every refusal up to the maintenance check leaves the link's session untouched, including one
// already open, which must be closed first. On success readCount covers all files and
// downloadCount only those not yet on the download list.
int TSimulatedLink::Open(const std::string& dataSpec, const std::string& fromTime, int option, int& readCount,
                         int& downloadCount, std::string& lastFileTimeStamp)
{
    readCount = 0;
    downloadCount = 0;
    int code = 0;
    if (FFaults.Fire("Open", code)) return code;
    if (!FInitialised) return -201;
    if (FOpen) return -202;
    std::vector<std::string> specs;
    if (!ValidSpecs(dataSpec, option, specs, code)) return code;
    if (fromTime.size() != 14 || !AllDigits(fromTime)) return -112;
    if (FeedBeingWritten()) return -504;

    ResetOpen();
    for (const std::string& spec : specs)
        CollectFiles(FSettings.FeedFolder + "/" + FolderOfSpec(spec), FolderOfSpec(spec), fromTime);
    // Having no newer file is answered with -1 and leaves the link closed; the caller gets its own
    // fromTime back, so its next request starts from the same point.
    if (FFiles.empty()) {
        lastFileTimeStamp = fromTime;
        return -1;
    }
    LoadCache();
    std::string last = fromTime;
    for (std::size_t i = 0; i < FFiles.size(); ++i) {
        // Counts every file to be read, including those already downloaded.
        FTotalBytes += FFiles[i].Size;
        last = std::max(last, FFiles[i].Name.substr(12, 14));
        if (!FCache.count(FFiles[i].Rel)) FToDownload.push_back(i);
    }
    FOpen = true;
    readCount = static_cast<int>(FFiles.size());
    downloadCount = static_cast<int>(FToDownload.size());
    lastFileTimeStamp = last;
    return 0;
}

// Gives the number of files downloaded so far, and each call moves the simulated download one step
// on; time plays no part. A realtime session has nothing to download and gets 0.
int TSimulatedLink::Status()
{
    int code = 0;
    if (FFaults.Fire("Status", code)) return code;
    if (!FOpen) return -203;
    int total = static_cast<int>(FToDownload.size()) + FDownloaded;
    if (FCancelled || FToDownload.empty()) return FDownloaded;
    int polls = FSettings.EffectiveDownloadPolls();
    ++FPolls;
    // With 5 files and 3 polls the calls return 1, 3 and 5, rounded down. The product is formed in
    // 64 bits so that it cannot overflow, and a poll count of 0 finishes at once.
    int done = polls <= 0 ? total : static_cast<int>(static_cast<std::int64_t>(total) * FPolls / polls);
    if (done >= total) {
        FDownloaded = total;
        MarkDownloaded();
        return total;
    }
    return done;
}

void TSimulatedLink::Cancel()
{
    int code = 0;
    // The code is dropped because Cancel returns nothing, but a rule set to "raise" still throws
    // from here.
    FFaults.Fire("Cancel", code);
    // The session stays open but is of no more use: Gets answers -203 and Status stops advancing
    // until Close.
    if (FOpen) FCancelled = true;
}

// Returns the length of one record, -1 at the end of a file, 0 when all files are done, and other
// negative codes for errors. The caller goes on after -1, as the next call opens the next file.
// fileName is set for that -1 too and names the file just finished.
int TSimulatedLink::Gets(char* buffer, int size, std::string& fileName)
{
    int code = 0;
    if (FFaults.Fire("Gets", code)) return code;
    if (!FOpen || FCancelled) return -203;
    if (!buffer || size <= 0) return -100;
    // The files are local: a read before the download finished waits for nothing.
    if (!FToDownload.empty()) {
        // Must be added before MarkDownloaded, which empties the list being counted.
        FDownloaded += static_cast<int>(FToDownload.size());
        MarkDownloaded();
    }
    if (FIndex >= FFiles.size()) {
        fileName.clear();
        return 0;
    }
    const TFile& f = FFiles[FIndex];
    fileName = f.Name;
    if (!FCurrent) {
        FCurrent = std::fopen(f.Path.c_str(), "rb");
        if (!FCurrent) return -503;
        // setvbuf is only allowed before the first read of the stream. The same buffer serves one
        // file after another, so it must not be resized while a file is open.
        std::setvbuf(FCurrent, FIoBuffer.data(), _IOFBF, FIoBuffer.size());
    }
    std::size_t n = 0;
    if (f.RecordLength > 0) {
        // Nothing has been read yet, so the caller can repeat the call with a larger buffer and
        // lose no record.
        if (f.RecordLength > static_cast<std::size_t>(size)) return -100;
        n = std::fread(buffer, 1, f.RecordLength, FCurrent);
        // A rest shorter than one record means a cut-off file and is an error; exactly 0 bytes is
        // the regular end, handled below.
        if (n != 0 && n != f.RecordLength) return -403;
    } else {
        // A kind of unknown width: the record ends with its line feed.
        int c;
        while (n < static_cast<std::size_t>(size) && (c = std::getc(FCurrent)) != EOF) {
            buffer[n++] = static_cast<char>(c);
            if (c == '\n') break;
        }
    }
    // An empty file also ends here, on its first read. The size is published before FIndex moves
    // on, since f belongs to the old index.
    if (n == 0) {
        std::fclose(FCurrent);
        FCurrent = nullptr;
        FCurrentBytes = f.Size;
        ++FIndex;
        return -1;
    }
    // The terminator is added only if there is room; a record that fills the buffer exactly has
    // none, so callers must go by the returned length.
    if (n < static_cast<std::size_t>(size)) buffer[n] = '\0';
    // Each record must begin with the same two characters as its file name, the record kind.
    if (std::memcmp(buffer, f.Name.data(), 2) != 0) return -403;
    return static_cast<int>(n);
}

void TSimulatedLink::Skip()
{
    int code = 0;
    FFaults.Fire("Skip", code);
    // Acts only on a file that Gets has begun; between files, or before the first read, it changes
    // nothing.
    if (!FOpen || !FCurrent) return;
    std::fclose(FCurrent);
    FCurrent = nullptr;
    FCurrentBytes = FFiles[FIndex].Size;
    ++FIndex;
}

int TSimulatedLink::Close()
{
    int code = 0;
    // A simulated failure leaves the session open, so a following Open gets -202 until a Close
    // succeeds.
    if (FFaults.Fire("Close", code)) return code;
    ResetOpen();
    return 0;
}

// Shares the session with Open, so only one of the two can be active, and its files are read
// through Gets in the same way. FToDownload stays empty, because realtime files are not entered in
// the download list.
int TSimulatedLink::RTOpen(const std::string& dataSpec, const std::string& key)
{
    int code = 0;
    if (FFaults.Fire("RTOpen", code)) return code;
    if (!FInitialised) return -201;
    if (FOpen) return -202;
    if (!RealtimeSpecAllowed(FService, dataSpec, key)) return -111;
    bool raceSpec = dataSpec == "0B30";
    // "0B30" needs the full 12-digit key; the other specifications also take one of 8 digits. The
    // key becomes part of a folder path, and the digits-only rule keeps separators and dots out of
    // it.
    if (!AllDigits(key) || (raceSpec ? key.size() != 12 : (key.size() != 8 && key.size() != 12))) return -114;
    if (FeedBeingWritten()) return -504;
    ResetOpen();
    CollectFiles(FSettings.FeedFolder + "/RT/" + dataSpec + "/" + key, "RT/" + dataSpec + "/" + key, "");
    if (FFiles.empty()) return -1;
    for (const TFile& f : FFiles)
        FTotalBytes += f.Size;
    FOpen = true;
    return 0;
}

int TSimulatedLink::FukuFile(const std::string& silksText, const std::string& path)
{
    int code = 0;
    if (FFaults.Fire("FukuFile", code)) return code;
    if (!FInitialised) return -201;
    if (TrimSjis(silksText).empty() || path.empty()) return -100;
    return WriteSilksBitmap(TrimSjis(silksText), path) ? 0 : -401;
}

// Looks for the key as a whole line of the video list and returns 1 or 0; a missing list means 0.
// Neither this call nor MVPlay needs Init.
int TSimulatedLink::MVCheck(const std::string& key)
{
    int code = 0;
    if (FFaults.Fire("MVCheck", code)) return code;
    if (key.size() != 12 || !AllDigits(key)) return -114;
    std::ifstream in(FSettings.FeedFolder + "/VideoList.txt", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Allows for a list with CR LF line ends, where getline leaves the CR on the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == key) return 1;
    }
    return 0;
}

int TSimulatedLink::MVPlay(const std::string& key)
{
    int code = 0;
    if (FFaults.Fire("MVPlay", code)) return code;
    if (key.size() != 14 || !AllDigits(key)) return -114;
    // The first 12 of the 14 digits are the key used in the list. Going through MVCheck means that
    // a fault set for it also reaches MVPlay.
    int found = MVCheck(key.substr(0, 12));
    if (found < 0) return found;
    if (found == 0) return -1;
    FLastPlayed = key;
    return 0;
}

// Returns -100 without a settings dialog and -2 when the dialog reports false; in both cases the
// loaded settings stay as they are.
int TSimulatedLink::SetUIProperties()
{
    int code = 0;
    if (FFaults.Fire("SetUIProperties", code)) return code;
    const TFeedDialogs& d = FeedDialogs();
    if (!d.settings) return -100;
    if (!d.settings(FService)) return -2;
    // The dialog may have chosen another feed folder: take it up at once.
    std::string faults = FSettings.Faults;
    FSettings = TSimulatorSettings::Load(FService);
    // Unchanged rules are not parsed again. Files already collected keep their full paths, so a
    // new feed folder takes effect with the next Open.
    if (FSettings.Faults != faults) FFaults.Parse(FSettings.Faults);
    return 0;
}

// Checks one complete bet line and returns its stake in units of 100 yen, or 0 if any part is
// wrong. A well-formed line with stake "00000" also gives 0, so callers can treat 0 as not
// acceptable.
std::int64_t CheckBetLine(std::string_view line, bool local)
{
    const std::size_t length = local ? 90 : 72, legWidth = local ? 24 : 18;
    const int maxNumber = local ? 16 : 18;
    if (line.size() != length || line[0] != '0') return 0;
    // The two services hold bet type and method in opposite order: positions 9 and 10 for local
    // lines, 10 and 9 for central ones.
    const std::size_t typePos = local ? 9 : 10, methodPos = local ? 10 : 9;
    if (!AllDigits(line.substr(1, 8)) || line[methodPos] != '0') return 0;
    int month = ToInt(line.substr(1, 2)), day = ToInt(line.substr(3, 2)), course = ToInt(line.substr(5, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31 || ToInt(line.substr(7, 2)) < 1) return 0;
    // Course numbers separate the services: 1 to 10 are central and anything above is local, so a
    // line sent to the wrong service is refused.
    if (local ? course <= 10 : (course < 1 || course > 10)) return 0;
    // Legs each bet type needs; the local service numbers its bet types differently.
    static const int centralLegs[10] = {0, 1, 1, 2, 2, 2, 2, 3, 3, 0};
    // Indexed by the type digit, where 0 marks a type the service does not have. Type 4 needs two
    // legs centrally but does not exist locally.
    static const int localLegs[10] = {0, 1, 1, 2, 0, 2, 2, 2, 3, 3};
    char type = line[typePos];
    if (type < '1' || type > '9') return 0;
    int legs = (local ? localLegs : centralLegs)[type - '0'];
    if (legs == 0) return 0;
    const bool frames = type == '3';
    std::vector<int> numbers;
    for (int leg = 0; leg < 3; ++leg) {
        // Each leg is a row of "0" and "1" flags in which the position gives the number: a "1" at
        // index 4 means 5.
        std::string_view flags = line.substr(11 + leg * legWidth, legWidth);
        int number = 0, marks = 0;
        for (std::size_t i = 0; i < flags.size(); ++i) {
            if (flags[i] == '1') {
                ++marks;
                number = static_cast<int>(i) + 1;
            } else if (flags[i] != '0') {
                return 0;
            }
        }
        if (leg < legs) {
            // A leg in use names exactly one number. Local legs are 24 flags wide but numbers end
            // at 16, and bracket bets end at 8 for both services.
            if (marks != 1 || number > (frames ? 8 : maxNumber)) return 0;
            // Only a bracket bet may name one frame twice.
            if (!frames && std::find(numbers.begin(), numbers.end(), number) != numbers.end()) return 0;
            numbers.push_back(number);
        } else if (marks != 0) {
            return 0;
        }
    }
    // For a local line the stake starts at 11 + 3 * 24 = 83 and the closing "00" at 88, which ends
    // the line at 90. For a central one the places are 65 and 70, and the length is 72.
    std::string_view stake = line.substr(11 + 3 * legWidth, 5), tail = line.substr(16 + 3 * legWidth, 2);
    if (!AllDigits(stake) || tail != "00") return 0;
    return ToInt(stake);
}
