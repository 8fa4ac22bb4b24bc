/*
 * Exercises the layers that keep settings and secrets: ini text that preserves its lines,
 * whole-file reads and atomic writes, the key store built on such a file, and the secret stores
 * with the messages they give the user. The file tests work in a temporary folder and compare raw
 * bytes and access rights, because the rules are about what is left on disk. Tests that change the
 * umask, an environment variable or the write interrupt restore it for the tests that run after
 * them in the same process.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#if __has_include(<qt6keychain/keychain.h>)
#include <qt6keychain/keychain.h>
#endif

#include "platform/IniFile.h"
#include "platform/KeyStore.h"
#include "platform/SecretStore.h"
#include "support/FileBytes.h"
#include "support/TempProgramFolder.h"

namespace fs = std::filesystem;

namespace {

// Counts the direct entries of a folder, a subfolder as one, so a temporary file left behind shows
// up as one more.
int FileCount(const std::string& folder)
{
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
        ++n;
    return n;
}

// The access rights of a path, -1 when it is missing.
int ModeOf(const std::string& path)
{
    struct stat st
    {
    };
    // The mask drops the file type and the set-id and sticky bits, so the result compares directly
    // with a value such as 0600.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

} // namespace

// An edit touches just the line it addresses; comments, blank and malformed lines, duplicate keys
// and duplicate sections keep their places. Line ends are not kept: CRLF goes in and LF comes out,
// and an edited line loses the spaces around its equals sign.
TEST(IniFileTest, EditsKeepEverythingElseInPlace)
{
    TIniFile ini;
    ini.LoadFromText("; kept comment\r\n"
                     "[First]\r\n"
                     "Alpha = 1\r\n"
                     "alpha=shadowed\r\n"
                     "odd line without equals\r\n"
                     "\r\n"
                     "[Second]\r\n"
                     "Beta=two=2\r\n"
                     "[first]\r\n"
                     "Gamma=ignored duplicate section\r\n");
    EXPECT_EQ(ini.ReadString("FIRST", "ALPHA", "x"), "1"); // names ignore case, the first of duplicates counts
    // The line is split at its first equals sign, so a value may hold more of them.
    EXPECT_EQ(ini.ReadString("Second", "Beta", "x"), "two=2");
    // The later [first] section is not merged into [First], though section names ignore case.
    EXPECT_EQ(ini.ReadString("First", "Gamma", "none"), "none");
    EXPECT_FALSE(ini.ValueExists("Second", "odd line without equals"));

    ini.WriteString("first", "alpha", "10");     // replaced in place, spelling of the file kept
    ini.WriteString("First", "Delta", "4");      // after the last line that is not blank
    // CR and LF each become a space, hence the two spaces in the expected Eps line. Written raw,
    // the break would turn b=c into an entry of its own.
    ini.WriteString("Third", "Eps", "a\r\nb=c"); // a new section at the end, one line only
    ini.WriteBool("Second", "Flag", true);
    EXPECT_EQ(ini.SaveToText(), "; kept comment\n"
                                "[First]\n"
                                "Alpha=10\n"
                                "alpha=shadowed\n"
                                "odd line without equals\n"
                                "Delta=4\n"
                                "\n"
                                "[Second]\n"
                                "Beta=two=2\n"
                                "Flag=1\n"
                                "[first]\n"
                                "Gamma=ignored duplicate section\n"
                                "[Third]\n"
                                "Eps=a  b=c\n");
    // Keys come in file order, duplicates included; the line without an equals sign is no key.
    EXPECT_EQ(ini.ReadSection("First"), (std::vector<std::string>{"Alpha", "alpha", "Delta"}));

    // Removes the first match, the line that now holds 10, and so uncovers the duplicate below it.
    ini.DeleteKey("First", "Alpha");
    EXPECT_EQ(ini.ReadString("First", "alpha", "x"), "shadowed");
    EXPECT_EQ(ini.ReadString("First", "Delta", "x"), "4"); // the index follows the removal
}

// An integer is decimal, may have blanks around it and must fit 64 bits: 9223372036854775807 is
// read, one more gives the default. A boolean is true for a number other than 0; as the default
// here is true, only the row "0" shows a parsed false.
TEST(IniFileTest, IntegersAndBooleansFallBackToTheDefault)
{
    struct
    {
        const char* value;
        int64_t integer;
        bool boolean;
    } cases[] = {
        {"42", 42, true},
        {" -7 ", -7, true},
        {"0", 0, false},
        {"2", 2, true},
        {"yes", 99, true},
        {"", 99, true},
        {"1.5", 99, true},
        {"0x10", 99, true},
        {"9223372036854775807", INT64_MAX, true},
        {"-9223372036854775808", INT64_MIN, true},
        {"9223372036854775808", 99, true},
    };
    for (const auto& c : cases) {
        TIniFile ini;
        ini.WriteString("S", "K", c.value);
        // No case holds 99 as its text, so getting it back means that the default was used.
        EXPECT_EQ(ini.ReadInteger("S", "K", 99), c.integer) << c.value;
        EXPECT_EQ(ini.ReadBool("S", "K", true), c.boolean) << c.value;
    }
}

// A line's bytes and its decoded text are kept apart: reads give the decoded text, while saving
// gives the bytes as they were until the key is written anew.
TEST(IniFileTest, ReadsForeignLinesThroughTheDecoderAndRefusesNonFiles)
{
    TTempProgramFolder folder;
    std::string path = folder / "a.ini";
    // Only the line that is not UTF-8 goes through the decoder; it is written back as read.
    WriteFileBytes(path, "[S]\nK=\x82\xa0\nU=\xE3\x81\x82\n");
    TIniFile ini;
    std::vector<std::string> decoded;
    ASSERT_TRUE(ini.LoadFromFile(path, nullptr, [&](std::string_view line) {
        decoded.emplace_back(line);
        return std::string("K=decoded");
    }));
    EXPECT_EQ(decoded, std::vector<std::string>{"K=\x82\xa0"});
    EXPECT_EQ(ini.ReadString("S", "K", ""), "decoded");
    EXPECT_EQ(ini.ReadString("S", "U", ""), "\xE3\x81\x82");
    EXPECT_EQ(ini.SaveToText(), "[S]\nK=\x82\xa0\nU=\xE3\x81\x82\n");
    ini.WriteString("S", "K", "new");
    EXPECT_EQ(ini.SaveToText(), "[S]\nK=new\nU=\xE3\x81\x82\n");

    WriteFileBytes(path, "\xEF\xBB\xBF[S]\nK=\xE3\x81\x82\n"); // UTF-8 with a byte-order mark
    ASSERT_TRUE(ini.LoadFromFile(path, nullptr, [](std::string_view) { return std::string(); }));
    // The mark stands right before the bracket of [S], so the key is found only if the mark was
    // skipped.
    EXPECT_EQ(ini.ReadString("S", "K", ""), "\xE3\x81\x82");

    // A missing file loads as an empty ini, not as a failure, and what the object held before is
    // dropped: section S is gone.
    EXPECT_TRUE(ini.LoadFromFile(folder / "missing.ini"));
    EXPECT_FALSE(ini.SectionExists("S"));

    fs::create_directory(folder / "dir.ini");
    std::string error;
    EXPECT_FALSE(ini.LoadFromFile(folder / "dir.ini", &error));
    EXPECT_FALSE(error.empty());
}

// Whole files read in one go: every byte of a file larger than one read, an empty file,
// a file whose size the system does not know beforehand, and the two failures.
TEST(IniFileTest, WholeTextReadsGiveEveryByteOrSayWhatFailed)
{
    TTempProgramFolder folder;
    std::string large;
    // The pattern repeats every 251 bytes, and no power of two is a multiple of 251, so a lost or
    // doubled block shows. Losing 4096 bytes, for example, shifts the rest by 4096 % 251 = 80
    // places. The values run from 0 to 250, so zero bytes and bytes above 127 are covered too.
    for (int i = 0; i < 300000; ++i)
        large += static_cast<char>(i * 7 % 251);
    WriteFileBytes(folder / "large", large);
    WriteFileBytes(folder / "empty", "");
    std::filesystem::create_directories(folder / "dir");
    struct TCase
    {
        std::string Path;
        TReadOutcome Outcome;
    };
    for (const TCase& c : {TCase{folder / "large", TReadOutcome::Read}, TCase{folder / "empty", TReadOutcome::Read},
                           TCase{folder / "missing", TReadOutcome::NotOpened},
                           TCase{folder / "dir", TReadOutcome::NotRead}}) {
        // Filled beforehand to show that a read replaces the buffer instead of adding to it, and
        // that a failed read empties it.
        std::string bytes = "left over";
        EXPECT_EQ(ReadWholeText(c.Path, bytes), c.Outcome) << c.Path;
        EXPECT_EQ(bytes, c.Path == folder / "large" ? large : "") << c.Path;
    }
    std::string status;
    ASSERT_EQ(ReadWholeText("/proc/self/status", status), TReadOutcome::Read); // its size shows as 0
    EXPECT_NE(status.find("Name:"), std::string::npos);
    // The last line is whole, so the read went on to the end of the file without a size to guide
    // it.
    EXPECT_EQ(status.back(), '\n');
}

TEST(IniFileTest, InterruptedWriteLeavesTheOldFileWhole)
{
    TTempProgramFolder folder;
    std::string path = folder / "file.ini";
    WriteFileBytes(path, "[S]\nK=old\n");
    ::chmod(path.c_str(), 0640);

    // A hook that returns false makes the write fail before the new content takes the old file's
    // place.
    SetAtomicWriteInterruptForTesting([] { return false; });
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(path, "[S]\nK=new\n", &error));
    // The hook stays set until it is cleared; left in place it would make the next write fail too.
    SetAtomicWriteInterruptForTesting(nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFileBytes(path), "[S]\nK=old\n");
    EXPECT_EQ(FileCount(folder.Path()), 1); // no temporary file left behind

    ASSERT_TRUE(WriteFileAtomically(path, "[S]\nK=new\n"));
    EXPECT_EQ(ReadFileBytes(path), "[S]\nK=new\n");
    EXPECT_EQ(FileCount(folder.Path()), 1);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the replacement keeps the access rights

    EXPECT_TRUE(WriteFileAtomically(folder / "new/sub/file.ini", "x")); // folders are made
}

TEST(IniFileTest, RightsAreSetWithoutTouchingTheUmask)
{
    TTempProgramFolder folder;
    const mode_t saved = ::umask(027);
    EXPECT_TRUE(WriteFileAtomically(folder / "usual", "x"));
    // 0666 without the bits of 027 is 0640.
    EXPECT_EQ(ModeOf(folder / "usual"), 0640); // created under the mask in force
    EXPECT_TRUE(WriteFileAtomically(folder / "private", "x", nullptr, 0600));
    EXPECT_EQ(ModeOf(folder / "private"), 0600);
    ::chmod((folder / "usual").c_str(), 0644);
    EXPECT_TRUE(WriteFileAtomically(folder / "usual", "y", nullptr, 0600)); // an asked mode wins over the old one
    EXPECT_EQ(ModeOf(folder / "usual"), 0600);
    // umask returns the mask it replaces, so this one call restores the saved mask and shows that
    // the writes left 027 in force.
    EXPECT_EQ(::umask(saved), 027u);
}

// The refused samples each break another rule. 8B is a continuation byte with no lead byte before
// it; C0 AF spells 2F in two bytes where one is enough; ED A0 80 gives D800, a surrogate; E3
// announces three bytes and only two are there.
TEST(IniFileTest, Utf8Validation)
{
    EXPECT_TRUE(IsValidUtf8("plain"));
    EXPECT_TRUE(IsValidUtf8("\xE7\xAB\xB6\xE8\xB5\xB0")); // 競走
    EXPECT_FALSE(IsValidUtf8("\x8B\xA3\x91\x96"));        // 競走 in CP932
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));                // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));            // surrogate
    EXPECT_FALSE(IsValidUtf8("\xE3\x81"));                // cut short
}

TEST(KeyStoreTest, ValuesPersistAndOtherValuesOnDiskSurvive)
{
    TTempProgramFolder folder;
    std::string path = folder / "conf/Hoofline/keys.ini";
    // Neither the file nor its folders exist yet; the first write makes them.
    TKeyStore a(path);
    EXPECT_FALSE(a.KeyExists("Software\\HOOFLINE"));
    ASSERT_TRUE(a.WriteString("Software\\HOOFLINE", "IPATCODE1", "1,name,A,B,,"));

    TKeyStore b(path);
    std::string value;
    ASSERT_TRUE(b.ReadString("Software\\HOOFLINE", "IPATCODE1", value));
    EXPECT_EQ(value, "1,name,A,B,,");
    ASSERT_TRUE(b.WriteString("Software\\HOOFLINE", "IPATCODE2", "0,,,,,"));
    // a has not re-read the file; its write must not drop b's value.
    ASSERT_TRUE(a.WriteString("Software\\HOOFLINE", "IPATCODE3", "0,,,,,"));
    // A third store reads the file anew, so what it finds is on disk and not just in the memory of
    // a or b.
    TKeyStore c(path);
    EXPECT_TRUE(c.ReadString("Software\\HOOFLINE", "IPATCODE2", value));
    EXPECT_TRUE(c.ReadString("Software\\HOOFLINE", "IPATCODE3", value));

    std::string error;
    // Both writes would break the form of one name=value line per entry. The line break would add
    // a second IPATCODE1 line, and the name A=B would read back as name A with the value B=x. The
    // store refuses them, where TIniFile turns a line break in a value into spaces.
    EXPECT_FALSE(c.WriteString("Software\\HOOFLINE", "IPATCODE4", "1\nIPATCODE1=forged", &error));
    EXPECT_FALSE(c.WriteString("Software\\HOOFLINE", "A=B", "x", &error));
    EXPECT_FALSE(c.ReadString("Software\\HOOFLINE", "IPATCODE4", value));
}

TEST(KeyStoreTest, FileAndFolderAreTheOwnersOnly)
{
    TTempProgramFolder folder;
    // Under this mask a new folder would usually get 0755 and a new file 0644, so the 0700 and
    // 0600 below must come from the store itself.
    const mode_t saved = ::umask(022);
    const std::string path = folder / "conf/Hoofline/keys.ini";
    TKeyStore store(path);
    ASSERT_TRUE(store.WriteString("Software\\HOOFLINE", "IPATCODE1", "1,name,A,B,,"));
    EXPECT_EQ(ModeOf(folder / "conf/Hoofline"), 0700);
    EXPECT_EQ(ModeOf(path), 0600);

    // An older store left open to others is tightened when it is read.
    ::chmod((folder / "conf/Hoofline").c_str(), 0755);
    ::chmod(path.c_str(), 0644);
    // Creating the store is enough to tighten the rights; no value has to be asked for first.
    TKeyStore found(path);
    EXPECT_EQ(ModeOf(folder / "conf/Hoofline"), 0700);
    EXPECT_EQ(ModeOf(path), 0600);
    ::umask(saved);
}

// A store built without a path still takes writes and gives them back, and its key names match in
// either case.
TEST(KeyStoreTest, MemoryStoreTouchesNoFile)
{
    TTempProgramFolder folder;
    TKeyStore mem;
    ASSERT_TRUE(mem.WriteString("Software\\HOOFLINE", "RAKUTENCODE1", "1,n,id,,"));
    std::string value;
    EXPECT_TRUE(mem.ReadString("Software\\HOOFLINE", "RAKUTENCODE1", value));
    EXPECT_TRUE(mem.KeyExists("software\\hoofline"));
    EXPECT_EQ(FileCount(folder.Path()), 0);
}

TEST(KeyStoreTest, DefaultPathFollowsTheConfigurationFolder)
{
    // Copied into a string at once, because a later setenv may invalidate the pointer that getenv
    // returned.
    std::string saved = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
    EXPECT_EQ(TKeyStore::DefaultPath(), "/tmp/xdg-test/Hoofline/keys.ini");
    ::setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored, as the standard says
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // Without HOME there is no fallback path to compare with.
    if (!home.empty()) EXPECT_EQ(TKeyStore::DefaultPath(), home + "/.config/Hoofline/keys.ini");
    if (saved.empty())
        ::unsetenv("XDG_CONFIG_HOME");
    else
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

TEST(SecretStoreTest, MemoryStoreKeepsSecretsForTheRun)
{
    TMemorySecretStore store;
    // Not empty at first, to show that a failed read clears it instead of leaving an old secret in
    // the caller's hands.
    std::string value = "stale";
    EXPECT_FALSE(store.ReadSecret("IPATCODE1/PIN", value));
    EXPECT_TRUE(value.empty());
    EXPECT_TRUE(store.WriteSecret("IPATCODE1/PIN", "s3"));
    EXPECT_TRUE(store.ReadSecret("IPATCODE1/PIN", value));
    // EXPECT_TRUE on the comparison keeps the secret out of a failure message; EXPECT_EQ would
    // print it.
    EXPECT_TRUE(value == "s3");
    EXPECT_TRUE(store.DeleteSecret("IPATCODE1/PIN"));
    // Deleting a secret that is already gone counts as success.
    EXPECT_TRUE(store.DeleteSecret("IPATCODE1/PIN"));
    EXPECT_FALSE(store.ReadSecret("IPATCODE1/PIN", value));
    EXPECT_FALSE(store.IsPersistent());
    EXPECT_TRUE(store.Notice().empty());
    EXPECT_FALSE(TMemorySecretStore(RunOnlySecretNotice).Notice().empty());
}

TEST(SecretStoreTest, WithoutAKeyringTheSecretsAreKeptForTheRunAndTheUserIsTold)
{
    // No session bus to reach: no keyring can answer.
    std::string saved = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/hoofline-test-bus", 1);
    std::unique_ptr<TSecretStore> store = CreateSecretStore();
    // The address is put back before the first ASSERT, which could leave the test early. The store
    // must therefore have settled on its kind while it was created.
    if (saved.empty())
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->IsPersistent());
    EXPECT_EQ(store->Notice(), RunOnlySecretNotice);
    EXPECT_TRUE(store->WriteSecret("RAKUTENCODE1/PIN", "5502"));
    std::string value;
    EXPECT_TRUE(store->ReadSecret("RAKUTENCODE1/PIN", value) && value == "5502");
}

// What the user is told when the keyring refuses: a dismissed prompt comes back from the
// keyring as a refusal or, where it asked for a new keyring, as another error; both name the
// keyring and the prompt. A store that gives no reason is still named.
TEST(SecretStoreTest, AKeyringThatRefusesSaysWhy)
{
#if __has_include(<qt6keychain/keychain.h>)
    // The ending shared by the four messages that mention the prompt. A missing entry is no
    // refusal, so like success it has no text.
    const std::string dismissed = "パスワードの入力が取り消されたか、閉じられました";
    struct
    {
        QKeychain::Error error;
        std::string told; // empty: nothing to tell
    } cases[] = {
        {QKeychain::NoError, ""},
        {QKeychain::EntryNotFound, ""},
        {QKeychain::AccessDeniedByUser, "キーリングが拒否しました（キーリングの" + dismissed + "）"},
        {QKeychain::AccessDenied, "キーリングが拒否しました（キーリングの" + dismissed + "）"},
        {QKeychain::OtherError, "キーリングが応じませんでした（キーリングの" + dismissed + "）"},
        {QKeychain::CouldNotDeleteEntry, "キーリングが応じませんでした（キーリングの" + dismissed + "）"},
        {QKeychain::NoBackendAvailable, "キーリングを利用できません"},
        {QKeychain::NotImplemented, "キーリングを利用できません"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyringErrorText(c.error), c.told) << c.error;
#endif
    // Needs no keychain header, so it is checked in builds without one too.
    EXPECT_EQ(SecretStoreFailure(TMemorySecretStore()), "キーリングに保存できませんでした");
}
