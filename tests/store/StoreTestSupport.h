#pragma once

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ClassErrorLog.h"
#include "store/ClassReadStructure.h"
#include "support/TempProgramFolder.h"

// A temporary program folder with an open read layer and a quiet error log.
class TStoreFixture
{
public:
    TStoreFixture()
    {
        FLog = std::make_unique<TErrorLog>(Folder.Path());
        FLog->SetShowMessage(false);
        ErrorLog = FLog.get();
        Open();
    }
    ~TStoreFixture()
    {
        if (Rs) Rs->CloseIndexFiles();
        Rs.reset();
        ErrorLog = nullptr;
    }

    void Open()
    {
        Rs = std::make_unique<TReadStructure>();
        Rs->OpenIndexFiles();
    }
    // Shutdown and start-up: everything the next run knows comes from the files.
    void Restart()
    {
        Rs->CloseIndexFiles();
        Open();
    }

    // Start-up over files changed behind the read layer's back (nothing saved first).
    void Reload()
    {
        Rs.reset();
        Open();
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    // The whole records of a data file, sorted: compared as multisets, a doubled record shows.
    static std::vector<std::string> SortedRecords(const std::string& path, std::size_t width)
    {
        const std::string bytes = ReadFile(path);
        std::vector<std::string> out;
        for (std::size_t at = 0; at + width <= bytes.size(); at += width)
            out.push_back(bytes.substr(at, width));
        std::sort(out.begin(), out.end());
        return out;
    }
    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Appends a record at whole-record count × width, as the writers do.
    static void AppendRecord(const std::string& path, const std::string& rec)
    {
        std::string bytes = ReadFile(path);
        bytes.resize(bytes.size() / rec.size() * rec.size());
        WriteFile(path, bytes + rec);
    }
    bool LogContains(const std::string& text) const
    {
        for (const std::string& line : FLog->Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    TTempProgramFolder Folder;
    std::unique_ptr<TReadStructure> Rs;

private:
    std::unique_ptr<TErrorLog> FLog;
};

// Makes the syncs of the files whose text the hook accepts fail while in scope; the
// hook also sees every sync asked for, in order.
class TScopedSyncFailure
{
public:
    explicit TScopedSyncFailure(std::function<bool(const std::string& name)> hook)
    {
        SetSyncFailureForTesting(std::move(hook));
    }
    ~TScopedSyncFailure() { SetSyncFailureForTesting({}); }
    TScopedSyncFailure(const TScopedSyncFailure&) = delete;
    TScopedSyncFailure& operator=(const TScopedSyncFailure&) = delete;
};
