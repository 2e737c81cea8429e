// The system's status codes, each named once. 0 is success; failures are negative. The
// user-facing text of each is in error_text.cpp (GetErrorText).
#pragma once

namespace status {

constexpr int kOk = 0;                      // success
constexpr int kFailed = -1;                 // a plain failure without a code of its own
constexpr int kUserLoggedIn = -3;           // the user is logged in and cannot be changed
constexpr int kUserNotFound = -4;           // no user of that name
constexpr int kNoRight = -5;                // the account lacks the right for this
constexpr int kNotLoggedIn = -10;           // no valid log-in
constexpr int kSystemUserLimit = -11;       // the system's total user limit is reached
constexpr int kFileDeleted = -23;           // file not found, perhaps deleted
constexpr int kFileNotFound = -24;          // file not found
constexpr int kXmlDamaged = -25;            // an XML file is damaged
constexpr int kWrongDataPath = -26;         // wrong data path, perhaps an earlier version's
constexpr int kSystemFileWrong = -30;       // a system file is wrong or deleted
constexpr int kSystemConfigWrong = -32;     // the system configuration is wrong
constexpr int kSystemException = -33;       // reply or stylesheet not loadable; try again
constexpr int kProgramException = -34;      // program exception; try again
constexpr int kCacheFileFailed = -36;       // a cache file cannot be created or written
constexpr int kSharedAccountNoCopy = -38;   // a shared account may not print or copy images
constexpr int kCopyLimitExceeded = -39;     // the print and copy limit of images is exceeded
constexpr int kNoMoreData = -41;            // no more data at this step
constexpr int kPictureFormat = -42;         // picture format not handled
constexpr int kStoreBusy = -43;             // the store is being updated (an import runs)
constexpr int kAddressOutsideRanges = -50;  // the peer's address is outside the allowed ranges
constexpr int kSessionTimedOut = -51;       // the session is gone or timed out
constexpr int kWrongPassword = -52;         // wrong password
constexpr int kOutsideDateRange = -54;      // outside the account's date range
constexpr int kAccountTakenOver = -55;      // the account is used by someone else
constexpr int kAddressNotAllowed = -56;     // the same text as kAddressOutsideRanges
constexpr int kLoggedInElsewhere = -57;     // the account is logged in on another machine
constexpr int kLoginLimit = -60;            // the account's simultaneous log-ins are used up
constexpr int kFolderIntoItself = -70;      // a folder cannot move into itself
constexpr int kGlyphLibraryAdded = -71;     // the glyph library is already added
constexpr int kProductMismatch = -80;       // product mismatch
constexpr int kUserNameInUse = -101;        // the user name is already in use
constexpr int kUserNameEmpty = -102;        // the user name is empty
constexpr int kBadUserCount = -103;         // the maximum user count is wrong
constexpr int kBadParameter = -202;         // bad parameters or request
constexpr int kFileOpen = -205;             // the file is open and cannot be updated
constexpr int kStoreReadOnly = -206;        // the library's files refuse writing: it can only be read
constexpr int kNoConnection = -1000;        // cannot connect to the server
constexpr int kVersionInstall = -1001;      // version differs from the server's: reinstall
constexpr int kVersionUpgrade = -1002;      // version differs from the server's: upgrade
constexpr int kNoSocket = -3002;            // wrong server address or network failure
constexpr int kFirstSocketStep = -3011;     // first of the socket transport steps 1 to 13
constexpr int kNoDataSource = -3017;        // no connection to send through (step 7)
constexpr int kRequestNotSent = -3018;      // a request with a payload was not sent (step 8)
constexpr int kHeaderNotSent = -3019;       // a request without a payload was not sent (step 9)
constexpr int kReplyHeaderShort = -3020;    // the reply header arrived short (step 10)
constexpr int kReplyBodyShort = -3021;      // the reply body arrived short (step 11)
constexpr int kExchangeFailed = -3022;      // the exchange failed otherwise (step 12)
constexpr int kLastSocketStep = -3023;      // last of the socket transport steps

// True for the failed steps of the socket transport (kFirstSocketStep down to kLastSocketStep).
constexpr bool IsSocketStep(int code) { return code <= kFirstSocketStep && code >= kLastSocketStep; }

}  // namespace status
