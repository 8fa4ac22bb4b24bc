#pragma once

// A window whose close is refused while it holds something the user typed that the store
// cannot hold (a standard time that is no time, a comment with a character CP932 lacks), or
// whose close asks a question that may keep it (a comment another window stored meanwhile):
// it tells why and keeps the user there. Quitting asks such windows first, each in front, so
// that no other window closes while one refuses.
class TRefusingClose
{
public:
    virtual ~TRefusingClose() = default;
    // Whether a close now would be refused or asked about. Tells the user nothing.
    virtual bool WouldRefuseClose() const = 0;
};
