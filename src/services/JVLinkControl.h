#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "services/SimulatedFeed.h"

// The central data-service control as the program sees it. Codes are those of the
// service's code table; records are CP932 bytes ending in CR LF.
class IJVLink
{
public:
    virtual ~IJVLink();

    virtual int JVInit(const std::string& sid) = 0;
    // Shows the control's own settings dialog (service key, feed and save folders).
    virtual int JVSetUIProperties() = 0;
    // Out: read count (files to read), download count (files to fetch), last file time stamp.
    virtual int JVOpen(const std::string& dataSpec, const std::string& fromTime, int option, int& readCount,
                       int& downloadCount, std::string& lastFileTimeStamp) = 0;
    // Files downloaded so far, or a negative code.
    virtual int JVStatus() = 0;
    virtual void JVCancel() = 0;
    // Above 0: one record of that many bytes in the buffer (followed by a NUL when it
    // fits); -1 the end of one file; 0 the end of all data; below -1 an error.
    virtual int JVGets(char* buffer, int size, std::string& fileName) = 0;
    virtual void JVSkip() = 0;
    virtual int JVClose() = 0;
    virtual int JVRTOpen(const std::string& dataSpec, const std::string& key) = 0;
    // Writes the silks bitmap of a silks description (CP932) at the path.
    virtual int JVFukuFile(const std::string& silksText, const std::string& path) = 0;
    // Race key + "01" or "02": 0 played, -1 the race is not offered.
    virtual int JVMVPlay(const std::string& key) = 0;
    // Race key: 1 when a video exists.
    virtual int JVMVCheck(const std::string& key) = 0;

    // Properties by dispatch number: 2 save folder, 16 version, 17 total read size (in
    // units of 1000 bytes), 18 size of the file just finished or skipped (bytes), 21
    // owner window.
    virtual std::string SavePath() const = 0;
    virtual std::string Version() const = 0;
    virtual std::int64_t TotalReadFileSize() const = 0;
    virtual std::int64_t CurrentReadFileSize() const = 0;
    virtual void SetParentHWnd(std::intptr_t hwnd) = 0;
};

// JV-Link simulated over a feed folder (see SimulatedFeed.h).
class TSimulatedJVLink : public IJVLink
{
public:
    TSimulatedJVLink() : FLink(TFeedService::JV) {}

    int JVInit(const std::string& sid) override { return FLink.Init(sid); }
    int JVSetUIProperties() override { return FLink.SetUIProperties(); }
    int JVOpen(const std::string& dataSpec, const std::string& fromTime, int option, int& readCount, int& downloadCount,
               std::string& lastFileTimeStamp) override
    {
        return FLink.Open(dataSpec, fromTime, option, readCount, downloadCount, lastFileTimeStamp);
    }
    int JVStatus() override { return FLink.Status(); }
    void JVCancel() override { FLink.Cancel(); }
    int JVGets(char* buffer, int size, std::string& fileName) override { return FLink.Gets(buffer, size, fileName); }
    void JVSkip() override { FLink.Skip(); }
    int JVClose() override { return FLink.Close(); }
    int JVRTOpen(const std::string& dataSpec, const std::string& key) override { return FLink.RTOpen(dataSpec, key); }
    int JVFukuFile(const std::string& silksText, const std::string& path) override
    {
        return FLink.FukuFile(silksText, path);
    }
    int JVMVPlay(const std::string& key) override { return FLink.MVPlay(key); }
    int JVMVCheck(const std::string& key) override { return FLink.MVCheck(key); }

    std::string SavePath() const override { return FLink.SavePath(); }
    std::string Version() const override { return FLink.Version(); }
    std::int64_t TotalReadFileSize() const override { return FLink.TotalReadSize(); }
    std::int64_t CurrentReadFileSize() const override { return FLink.CurrentReadSize(); }
    void SetParentHWnd(std::intptr_t hwnd) override { FLink.SetParentHWnd(hwnd); }

    // For tests and the settings dialog.
    TSimulatedLink& Link() { return FLink; }

private:
    TSimulatedLink FLink;
};
