#pragma once

#include <string>
#include <vector>

// Opens web addresses in the user's browser. Windows reach it through UrlOpener(), so
// tests can put a recording opener in its place and no browser starts.
class IUrlOpener
{
public:
    virtual ~IUrlOpener() = default;
    // Takes an absolute address; true when the desktop accepted it.
    virtual bool OpenUrl(const std::string& address) = 0;
};

// The desktop's "open" of an address (QDesktopServices::openUrl). Only http and https
// addresses are handed on; anything else is refused.
class TDesktopUrlOpener : public IUrlOpener
{
public:
    bool OpenUrl(const std::string& address) override;
};

// Keeps the addresses it is asked to open and opens nothing.
class TRecordingUrlOpener : public IUrlOpener
{
public:
    bool OpenUrl(const std::string& address) override
    {
        Opened.push_back(address);
        return Result;
    }
    std::vector<std::string> Opened;
    bool Result = true;
};

// The opener in use: the desktop's unless one was installed.
IUrlOpener& UrlOpener();
// Installs an opener (not owned); null puts the desktop's back.
void SetUrlOpener(IUrlOpener* opener);

// Installs an opener for its lifetime and puts the previous one back.
class TScopedUrlOpener
{
public:
    explicit TScopedUrlOpener(IUrlOpener& opener);
    ~TScopedUrlOpener();
    TScopedUrlOpener(const TScopedUrlOpener&) = delete;
    TScopedUrlOpener& operator=(const TScopedUrlOpener&) = delete;

private:
    IUrlOpener* FPrevious;
};
