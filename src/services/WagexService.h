#pragma once

#include <cstdint>
#include <string>

// The betting library of the central service, simulated: the same arguments and results
// as the library's two functions. It checks the account it is given against the IPAT
// accounts of the simulator's settings (kept as salted hashes), answers one accept flag
// per bet line, records accepted bets and deposits in its ledger "IpatLedger.csv" (never
// a PIN or P-ARS number), and can be told to refuse every batch.
//
// Empty account values may be passed as null pointers. Out values of IPATBet:
//   out1 amount bought in yen (above 0 when the batch was bought), out2 lines bought,
//   out3 0, out4 purchase limit left in yen; acceptFlags one character per line of the
//   batch, "1" accepted and "0" not.
int IPATBet(std::intptr_t hwnd, const char* inetId, const char* subscriberNo, const char* pin, const char* parsNo,
            const std::wstring& batch, int option, std::int32_t* out1, std::int32_t* out2, std::int32_t* out3,
            std::int32_t* out4, std::wstring* acceptFlags);

// Instant deposit into the account: 0 on success.
int IPATDLLSokuPatNyukin(std::intptr_t hwnd, const char* inetId, const char* subscriberNo, const char* pin,
                         const char* parsNo);

namespace WagexService {

inline constexpr std::int64_t StartBalance = 100000;
inline constexpr std::int64_t DepositAmount = 10000;
inline constexpr int CodeRefused = -1;
inline constexpr int CodeAuthentication = -301;
inline constexpr int CodeBadBatch = -10802;
inline constexpr int CodeOverLimit = -10801;

// The meaning of a result code of IPATBet in words.
std::string CodeText(int code);

// Makes later calls refuse with the code (0 lifts the refusal): from the fromCall-th
// call after this one on (1 = the next call). The setting "Wagex/RefuseCode" of the
// simulator's settings refuses every call of a whole run.
void SetRefusal(int code, int fromCall = 1);
// The balance an account starts with before its ledger's deposits and purchases
// (StartBalance unless a test sets another).
void SetStartBalance(std::int64_t yen);
std::int64_t GetStartBalance();

} // namespace WagexService
