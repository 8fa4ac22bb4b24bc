#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "services/SimulatedFeed.h"

// The local data-service control as the program sees it: the twin of IJVLink (no race
// video) with the Rakuten betting calls. Bet lines are the 90-character local lines.
class INVLink
{
public:
    virtual ~INVLink();

    virtual int NVInit(const std::string& sid) = 0;
    virtual int NVSetUIProperties() = 0;
    virtual int NVOpen(const std::string& dataSpec, const std::string& fromTime, int option, int& readCount,
                       int& downloadCount, std::string& lastFileTimeStamp) = 0;
    virtual int NVStatus() = 0;
    virtual void NVCancel() = 0;
    virtual int NVGets(char* buffer, int size, std::string& fileName) = 0;
    virtual void NVSkip() = 0;
    virtual int NVClose() = 0;
    virtual int NVRTOpen(const std::string& dataSpec, const std::string& key) = 0;
    virtual int NVFukuFile(const std::string& silksText, const std::string& path) = 0;

    // 0 logged in; -202 while a login is open; -301 a wrong account. The ID "show" with
    // the password "form" asks the user for the account in the control's own dialog.
    virtual int NVRakutenLogin(const std::string& id, const std::string& password) = 0;
    virtual int NVRakutenLogout() = 0;
    // Out: amount bought (yen), purchasable count, purchase limit (yen left), and one
    // accept flag per line ("1" accepted, "0" not).
    virtual int NVRakutenVote(const std::string& pin, const std::string& betLines, int option, int& amount,
                              int& purchasableCount, int& limitAmount, std::string& acceptFlags) = 0;
    virtual int NVRakutenNyukin() = 0;

    // Properties: 2 save folder, 16 version, 17 total read size (1000 bytes), 18 size of
    // the file just finished or skipped (bytes), 21 owner window.
    virtual std::string SavePath() const = 0;
    virtual std::string Version() const = 0;
    virtual std::int64_t TotalReadFileSize() const = 0;
    virtual std::int64_t CurrentReadFileSize() const = 0;
    virtual void SetParentHWnd(std::intptr_t hwnd) = 0;
};

// NV-Link simulated over a feed folder, with a simulated Rakuten service that checks
// the accounts of the simulator's settings and keeps its ledger "RakutenLedger.csv".
class TSimulatedNVLink : public INVLink
{
public:
    TSimulatedNVLink() : FLink(TFeedService::NV) {}

    int NVInit(const std::string& sid) override { return FLink.Init(sid); }
    int NVSetUIProperties() override { return FLink.SetUIProperties(); }
    int NVOpen(const std::string& dataSpec, const std::string& fromTime, int option, int& readCount, int& downloadCount,
               std::string& lastFileTimeStamp) override
    {
        return FLink.Open(dataSpec, fromTime, option, readCount, downloadCount, lastFileTimeStamp);
    }
    int NVStatus() override { return FLink.Status(); }
    void NVCancel() override { FLink.Cancel(); }
    int NVGets(char* buffer, int size, std::string& fileName) override { return FLink.Gets(buffer, size, fileName); }
    void NVSkip() override { FLink.Skip(); }
    int NVClose() override { return FLink.Close(); }
    int NVRTOpen(const std::string& dataSpec, const std::string& key) override { return FLink.RTOpen(dataSpec, key); }
    int NVFukuFile(const std::string& silksText, const std::string& path) override
    {
        return FLink.FukuFile(silksText, path);
    }

    int NVRakutenLogin(const std::string& id, const std::string& password) override;
    int NVRakutenLogout() override;
    int NVRakutenVote(const std::string& pin, const std::string& betLines, int option, int& amount,
                      int& purchasableCount, int& limitAmount, std::string& acceptFlags) override;
    int NVRakutenNyukin() override;

    std::string SavePath() const override { return FLink.SavePath(); }
    std::string Version() const override { return FLink.Version(); }
    std::int64_t TotalReadFileSize() const override { return FLink.TotalReadSize(); }
    std::int64_t CurrentReadFileSize() const override { return FLink.CurrentReadSize(); }
    void SetParentHWnd(std::intptr_t hwnd) override { FLink.SetParentHWnd(hwnd); }

    TSimulatedLink& Link() { return FLink; }
    bool IsLoggedIn() const { return !FLoginId.empty(); }
    const std::string& LoginId() const { return FLoginId; }

    // Yen an account starts with, and what one deposit adds.
    static constexpr std::int64_t StartBalance = 100000;
    static constexpr std::int64_t DepositAmount = 10000;
    static constexpr int MaxLinesPerDay = 10000;

    // The meaning of a result code of the Rakuten calls in words.
    static std::string RakutenCodeText(int code);

private:
    // The calls without their window.
    int Login(const std::string& id, const std::string& password);
    int Vote(const std::string& pin, const std::string& betLines, int option, int& amount, int& purchasableCount,
             int& limitAmount, std::string& acceptFlags);

    TSimulatedLink FLink;
    std::string FLoginId;
};
