/*
 * Keeps a profile file in memory as sections of whole lines, so that saving gives back what no
 * write touched. Loading splits the text into lines, decodes the foreign ones and then indexes
 * each section; reads go from the section index to the key index to a line, which is parsed again
 * on each read. Writes change lines, so they must keep the line numbers in the key index right.
 * The file functions at the end do the reading and the atomic replacing and work on plain bytes,
 * without knowing the format.
 */
#include "platform/IniFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A function-local static is built on first use, so the hook can be set or asked for at any point
// of the program's start.
std::function<bool()>& InterruptHook()
{
    static std::function<bool()> hook;
    return hook;
}

std::function<bool(const std::string&)>& SyncFailureHook()
{
    static std::function<bool(const std::string&)> hook;
    return hook;
}

// 0 or the error of the sync.
int SyncDescriptor(int fd, const std::string& name)
{
    if (SyncFailureHook() && SyncFailureHook()(name)) return EIO;
    return ::fsync(fd) == 0 ? 0 : errno;
}

bool IsBlankByte(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Returns a view into the caller's text, valid only as long as that text; a text of nothing but
// blanks gives an empty view.
std::string_view Trim(std::string_view text)
{
    size_t b = 0, e = text.size();
    while (b < e && IsBlankByte(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && IsBlankByte(static_cast<unsigned char>(text[e - 1])))
        --e;
    return text.substr(b, e - b);
}

// The section name of a "[name]" line, or false for any other line.
bool SectionHeader(std::string_view line, std::string_view& name)
{
    std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[') return false;
    // The first "]" ends the name and what follows it is ignored here: "[ Main ] x" gives "Main".
    // A "[" line without "]" is no header and may still count as a key line.
    size_t close = t.find(']');
    if (close == std::string_view::npos) return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

// Splits a "key=value" line; comments and lines without "=" are no keys.
bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value)
{
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';') return false;
    // Split at the first "=", so the value may hold more of them: " a = b=c " gives "a" and "b=c".
    // A ";" is a comment mark only at the start of the line; "a=1;x" has the value "1;x".
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return !key.empty();
}

// Each break byte becomes one blank, so a CR LF pair leaves two.
std::string OneLine(std::string_view value)
{
    std::string v(value);
    for (char& c : v)
        if (c == '\r' || c == '\n') c = ' ';
    return v;
}

// Reads errno, so it must be called before any other system call can change it.
std::string ErrnoText(const std::string& what, const std::string& path)
{
    return what + " " + path + " : " + std::strerror(errno);
}

} // namespace

// Changes only the bytes A to Z, whatever the locale; the bytes of multi-byte UTF-8 characters are
// all above 0x7F and pass through unchanged.
std::string AsciiLower(std::string_view text)
{
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Reads the length from the lead byte, then gathers six bits from each following byte. For E3 81
// 82 the value goes 0x3, 0xC1, 0x3042, a valid three-byte character. A stray continuation byte or
// a character cut off at the end makes the text invalid; an empty text is valid.
bool IsValidUtf8(std::string_view bytes)
{
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t len;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char t = static_cast<unsigned char>(bytes[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

bool ParseInteger(std::string_view text, int64_t& value)
{
    std::string_view t = Trim(text);
    if (t.empty()) return false;
    bool negative = false;
    size_t i = 0;
    if (t[0] == '-' || t[0] == '+') {
        negative = t[0] == '-';
        ++i;
    }
    if (i == t.size()) return false;
    // Accumulated as a negative number so that the lowest 64-bit value fits.
    int64_t acc = 0;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c < '0' || c > '9') return false;
        int digit = c - '0';
        // Tests before multiplying, since signed overflow is undefined. Division truncates toward
        // zero, which gives the exact limit: with acc at -922337203685477580 the digit 8 still
        // fits and gives INT64_MIN, while for 9 the limit is -922337203685477579 and the number is
        // refused.
        if (acc < (INT64_MIN + digit) / 10) return false;
        acc = acc * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart, so 9223372036854775808 without a minus is
        // out of range.
        if (acc == INT64_MIN) return false;
        acc = -acc;
    }
    value = acc;
    return true;
}

bool TIniFile::LoadFromFile(const std::string& path, std::string* error, const TDecoder& decodeForeign)
{
    // Emptied before anything can fail, so no entries of an earlier file survive a failed load.
    FSections.clear();
    FSectionIndex.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return true;
    if (!std::filesystem::is_regular_file(path, ec)) {
        if (error) *error = path + " is not a file";
        return false;
    }
    std::string bytes;
    switch (ReadWholeText(path, bytes)) {
    case TReadOutcome::Read:
        break;
    case TReadOutcome::NotOpened:
        if (error) *error = ErrnoText("cannot open", path);
        return false;
    case TReadOutcome::NotRead:
        if (error) *error = "cannot read " + path;
        return false;
    }
    // A byte order mark is not a blank to Trim; left in place it would hide a section header on
    // the first line. It is not written back.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    LoadFromText(bytes, decodeForeign);
    return true;
}

void TIniFile::LoadFromText(std::string_view text, const TDecoder& decodeForeign)
{
    FSections.clear();
    FSectionIndex.clear();
    // Section 0 takes the lines before the first header. It is saved with the rest but not entered
    // in FSectionIndex, so lookups by name do not reach it.
    FSections.push_back(TSection{});
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        pos = eol == std::string_view::npos ? text.size() : eol + 1;
        // CR LF files therefore come out with plain LF when saved.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A line is decoded alone, so one foreign byte cannot change how the rest reads
        // (0x0A is never part of a double-byte character).
        TLine entry{std::string(line), {}};
        if (!IsValidUtf8(line)) {
            // Raw keeps the original bytes for saving, while Text serves lookups; without a
            // decoder both hold the same bytes.
            entry.Raw = entry.Text;
            entry.Text = decodeForeign ? decodeForeign(line) : entry.Raw;
        }
        std::string_view name;
        if (SectionHeader(entry.Text, name)) {
            // Copied first, because name points into entry.Text, which is moved away on the next
            // line.
            std::string header(name);
            FSections.push_back(TSection{header, {std::move(entry)}, {}});
            FSectionIndex.emplace(AsciiLower(header), FSections.size() - 1); // the first of duplicates stays
        } else {
            FSections.back().Lines.push_back(std::move(entry));
        }
    }
    for (TSection& s : FSections)
        IndexSection(s);
}

// Maps each lower-case key to its line number; emplace ignores a key already present, so the first
// of duplicates wins. Must run again whenever lines before an indexed key are added or removed.
void TIniFile::IndexSection(TSection& s)
{
    s.Keys.clear();
    // Line 0 of a named section is its header.
    for (size_t i = s.Name.empty() ? 0 : 1; i < s.Lines.size(); ++i) {
        std::string_view key, value;
        if (KeyLine(s.Lines[i].Text, key, value)) s.Keys.emplace(AsciiLower(key), i);
    }
}

std::string TIniFile::SaveToText() const
{
    std::string out;
    for (const TSection& s : FSections)
        for (const TLine& line : s.Lines) {
            // A filled Raw marks a line still to be written in its old bytes. Each line gets an
            // LF, also a last one that had none.
            out += line.Raw.empty() ? line.Text : line.Raw;
            out += '\n';
        }
    return out;
}

bool TIniFile::SaveToFile(const std::string& path, std::string* error, int mode) const
{
    return WriteFileAtomically(path, SaveToText(), error, mode);
}

TIniFile::TSection* TIniFile::FindSection(std::string_view section)
{
    auto it = FSectionIndex.find(AsciiLower(section));
    return it == FSectionIndex.end() ? nullptr : &FSections[it->second];
}

const TIniFile::TSection* TIniFile::FindSection(std::string_view section) const
{
    auto it = FSectionIndex.find(AsciiLower(section));
    return it == FSectionIndex.end() ? nullptr : &FSections[it->second];
}

TIniFile::TSection& TIniFile::AddSection(std::string_view section)
{
    // Keeps position 0 for the nameless section in a document that was never loaded. The returned
    // reference, like other section pointers, holds only until FSections grows again.
    if (FSections.empty()) FSections.push_back(TSection{});
    FSections.push_back(TSection{std::string(section), {TLine{"[" + std::string(section) + "]", {}}}, {}});
    FSectionIndex.emplace(AsciiLower(section), FSections.size() - 1);
    return FSections.back();
}

bool TIniFile::SectionExists(std::string_view section) const
{
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    std::string v;
    return ReadValue(section, key, v);
}

bool TIniFile::ReadValue(std::string_view section, std::string_view key, std::string& value) const
{
    const TSection* s = FindSection(section);
    if (!s) return false;
    auto it = s->Keys.find(AsciiLower(key));
    if (it == s->Keys.end()) return false;
    std::string_view k, v;
    // The index holds only line numbers, so the line is split again; this succeeds because
    // IndexSection or WriteString entered it as a key line.
    KeyLine(s->Lines[it->second].Text, k, v);
    value.assign(v);
    return true;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
    std::string v;
    return ReadValue(section, key, v) ? v : std::string(def);
}

int64_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int64_t def) const
{
    std::string v;
    int64_t n;
    // n is set only when the parse succeeds, and the && keeps it from being read otherwise.
    return ReadValue(section, key, v) && ParseInteger(v, n) ? n : def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const
{
    // The default travels as 1 or 0, so "2" is true and "yes" gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    TSection* s = FindSection(section);
    if (!s) s = &AddSection(section);
    std::string lower = AsciiLower(key);
    auto it = s->Keys.find(lower);
    if (it != s->Keys.end()) {
        std::string_view k, v;
        KeyLine(s->Lines[it->second].Text, k, v);
        // The key keeps its spelling from the file. The new line is built in full before the old
        // one, which k points into, is overwritten. Its empty Raw makes a formerly foreign line be
        // saved as UTF-8.
        s->Lines[it->second] = TLine{std::string(k) + "=" + OneLine(value), {}};
        return;
    }
    // After the section's last line that is not blank; only blank lines follow it, so
    // no indexed key moves.
    size_t at = s->Lines.size();
    // With the lines "[A]", "x=1", "", "" the position goes from 4 to 2, so the key lands under
    // "x=1" and the blanks stay last. The lower bound keeps it below the header, and a foreign
    // line that decodes to blanks counts as content.
    while (at > (s->Name.empty() ? 0u : 1u) && Trim(s->Lines[at - 1].Text).empty() && s->Lines[at - 1].Raw.empty())
        --at;
    s->Lines.insert(s->Lines.begin() + static_cast<std::ptrdiff_t>(at),
                    TLine{std::string(key) + "=" + OneLine(value), {}});
    s->Keys.emplace(std::move(lower), at);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    TSection* s = FindSection(section);
    if (!s) return;
    auto it = s->Keys.find(AsciiLower(key));
    if (it == s->Keys.end()) return;
    s->Lines.erase(s->Lines.begin() + static_cast<std::ptrdiff_t>(it->second));
    // The lines after the erased one moved up by one, so their stored numbers are stale. If the
    // key stood twice, the later line now becomes the one that is read.
    IndexSection(*s);
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const
{
    std::vector<std::string> keys;
    const TSection* s = FindSection(section);
    if (!s) return keys;
    // Walks the lines instead of the index, which has no order and holds lower-case names; a key
    // that stands twice is listed twice.
    for (size_t i = s->Name.empty() ? 0 : 1; i < s->Lines.size(); ++i) {
        std::string_view k, v;
        if (KeyLine(s->Lines[i].Text, k, v)) keys.emplace_back(k);
    }
    return keys;
}

TReadOutcome ReadWholeText(const std::string& path, std::string& bytes)
{
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return TReadOutcome::NotOpened;
    const TReadOutcome outcome = ReadWholeFd(fd, bytes);
    ::close(fd);
    return outcome;
}

TReadOutcome ReadWholeFd(int fd, std::string& bytes)
{
    bytes.clear();
    struct stat st
    {
    };
    // Sized once from the file and read in a call or two: a stream read byte by byte
    // costs a millisecond or more on a settings file of 50 KB.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    for (;;) {
        // The size is only a first guess, as the file may grow or report no size. For 50000 bytes
        // the first read fills the buffer, it grows to 79096, the second read returns 0 and the
        // end is cut back to 50000.
        if (got == bytes.size()) bytes.resize(got + 4096 + got / 2);
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved across the cleanup, because the caller learns the reason from errno.
            const int e = errno;
            bytes.clear();
            errno = e;
            return TReadOutcome::NotRead;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return TReadOutcome::Read;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error, int mode)
{
    namespace fs = std::filesystem;
    fs::path target(path);
    std::error_code ec;
    // A failure here is not reported by itself; creating the temporary file then fails and gives
    // the message.
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);

    // Created with O_EXCL under a fresh name; the kernel applies the umask, so the
    // process-wide mask is never touched (other threads may create files meanwhile).
    static std::atomic<unsigned> counter{0};
    std::string tmpl;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // The process id separates processes and the counter separates threads and calls, as in
        // "a.ini.tmp812.1". A leftover file of that name gives EEXIST and the next number is
        // tried; any other error ends the loop.
        tmpl = path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(++counter);
        // An asked mode applies from creation, so a 0600 file never has wider rights, even before
        // fchmod.
        fd = ::open(tmpl.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode >= 0 ? (mode & 0777) : 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        if (error) *error = ErrnoText("cannot create a temporary file for", path);
        return false;
    }
    auto fail = [&](const std::string& what) {
        // The message comes first, since close and unlink may change errno.
        if (error) *error = ErrnoText(what, path);
        if (fd >= 0) ::close(fd);
        ::unlink(tmpl.c_str());
        return false;
    };

    // An asked mode is set exactly; otherwise the new file keeps the old one's rights,
    // and a new file keeps the usual ones it was created with.
    struct stat st
    {
    };
    if (mode >= 0) {
        if (::fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) return fail("cannot set the rights of");
    } else if (::stat(path.c_str(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
    }

    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write");
        }
        // write may take only part of the bytes; the loop goes on with the rest.
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The bytes must reach the disk before the rename, or a crash could leave the new name on
    // incomplete contents.
    if (const int e = SyncDescriptor(fd, tmpl); e != 0) {
        errno = e;
        return fail("cannot sync");
    }
    int closed = ::close(fd);
    // Marks the descriptor as closed, so that fail does not close it a second time; the number may
    // already belong to another thread's file.
    fd = -1;
    if (closed != 0) return fail("cannot close");

    if (InterruptHook() && !InterruptHook()()) {
        if (error) *error = "write of " + path + " interrupted";
        ::unlink(tmpl.c_str());
        return false;
    }
    // Both names lie in the same folder, so the rename swaps the file in one step and readers see
    // either the old or the new contents.
    if (::rename(tmpl.c_str(), path.c_str()) != 0) return fail("cannot replace");

    // Makes the rename itself durable.
    std::string dir = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int synced = dfd >= 0 ? SyncDescriptor(dfd, dir) : errno;
    if (dfd >= 0) ::close(dfd);
    // EINVAL: the file system cannot sync a folder; the rename is as durable as it gets.
    if (synced != 0 && synced != EINVAL) {
        // The target already holds the new bytes here; false means that the rename may not outlast
        // a crash.
        if (error) *error = "cannot sync the folder of " + path + ": " + std::strerror(synced);
        return false;
    }
    return true;
}

void SetAtomicWriteInterruptForTesting(std::function<bool()> hook)
{
    InterruptHook() = std::move(hook);
}

void SetAtomicWriteSyncFailureForTesting(std::function<bool(const std::string& name)> hook)
{
    SyncFailureHook() = std::move(hook);
}
