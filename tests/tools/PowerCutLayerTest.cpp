#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <QProcess>
#include <QProcessEnvironment>

#include "support/TempProgramFolder.h"

namespace fs = std::filesystem;

// The power-cut layer of the crash test models what a disk holds after a cut. A model
// that loses what was durable makes the crash test report a store fault that is none
// (and hides the real ones behind it).
namespace {

struct TProbeRun
{
    bool Killed = false;
    int ExitCode = -1;
    std::string Out;
};

class PowerCutLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* lib = std::getenv("HOOF_POWERCUT_LIB");
        const char* probe = std::getenv("HOOF_POWERCUT_PROBE");
        // The sanitizer build cannot preload the layer: nothing to test there.
        if (!lib || !probe) GTEST_SKIP() << "no power-cut layer in this build";
        Lib = lib;
        Probe = probe;
        Root = Folder / "store";
        Shadow = Folder / "shadow";
        for (const char* sub : {"files", "folders", "keep"})
            fs::create_directories(fs::path(Shadow) / sub);
        fs::create_directories(Root);
    }

    TProbeRun Run(const QStringList& args, long long cutAt)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", QString::fromStdString(Lib));
        env.insert("HOOF_POWERCUT_ROOT", QString::fromStdString(Root));
        env.insert("HOOF_POWERCUT_DIR", QString::fromStdString(Shadow));
        env.insert("HOOF_POWERCUT_AT", QString::number(cutAt));
        p.setProcessEnvironment(env);
        p.start(QString::fromStdString(Probe), args);
        p.waitForFinished(-1);
        return {p.exitStatus() == QProcess::CrashExit, p.exitCode(), p.readAllStandardOutput().trimmed().toStdString()};
    }

    std::string DurableCopy(const std::string& inode) const
    {
        std::ifstream f(fs::path(Shadow) / "files" / inode, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }

    TTempProgramFolder Folder;
    std::string Lib, Probe, Root, Shadow;
};

} // namespace

// Syncs run side by side: a cut that comes from one thread while the layer copies the
// file another thread syncs leaves the copy of the last finished sync or of this one,
// whole, never a cut copy (a store's year file came out empty that way).
TEST_F(PowerCutLayer, ACutDuringAnotherThreadsSyncLeavesAWholeDurableCopy)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Events: the first sync of the big file, its second sync, the small file's sync.
        const TProbeRun run = Run({"race", QString::fromStdString(Root)}, 3);
        ASSERT_TRUE(run.Killed) << "exit " << run.ExitCode;
        ASSERT_FALSE(run.Out.empty());
        const std::string copy = DurableCopy(run.Out);
        const std::size_t size = 32u << 20;
        ASSERT_EQ(copy.size(), size);
        EXPECT_TRUE(copy == std::string(size, 'A') || copy == std::string(size, 'B'));
    }
}

// A name taken away by any of these keeps its inode alive, so the number never comes
// back as another file's and the cut store is rebuilt from the right copy.
TEST_F(PowerCutLayer, AFileWhoseNameGoesKeepsItsInode)
{
    for (const char* how : {"remove", "unlink", "rename"}) {
        SCOPED_TRACE(how);
        const TProbeRun run = Run({"drop", QString::fromStdString(Root), how}, 0);
        ASSERT_FALSE(run.Killed);
        ASSERT_EQ(run.ExitCode, 0);
        ASSERT_FALSE(run.Out.empty());
        EXPECT_TRUE(fs::exists(fs::path(Shadow) / "keep" / run.Out));
        EXPECT_EQ(DurableCopy(run.Out), std::string(16, 'A'));
    }
}
