// An FTP client for deliveries to typing services and for fetching their
// status files: one libcurl handle whose control connection is kept across
// the steps of a delivery, passive mode, binary transfers, explicit TLS
// ("AUTH TLS") verified against the system's trust store and the host name.
// Owned and used by one thread (the send queue's, or a progress worker's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class LFileTransferProtocol {
public:
    enum class Error {
        None,
        NotConnected, // no Connect, or no session for a request that needs one
        BadServerName, // not "host" or "host:port"
        CannotConnect, // no answer at the host and port
        LogOnDenied, // user name or password refused
        NoTls, // the server offers no TLS and plain text was not allowed
        TlsFailed, // the certificate or host name did not verify, or the handshake failed
        NotFound, // the directory or file was refused
        Refused, // another request was refused
        Stopped, // the stop test asked for it
        LocalIo, // the caller's side of a transfer failed
        Short, // the server kept fewer bytes of an upload than were sent
        TimedOut, // a request's time limit ran out, or its transfer stalled
        Failed, // anything else
    };

    // True when the operation should stop (asked between blocks and while waiting).
    using StopTest = std::function<bool()>;
    // Bytes so far and in all (0 when unknown); true to stop the transfer.
    using Progress = std::function<bool(uint64_t nDone, uint64_t nTotal)>;
    // Fills up to nBytes; the count given, 0 at the end, -1 on a failure.
    using Reader = std::function<ptrdiff_t(char* pBuf, size_t nBytes)>;
    // Takes the bytes; false on a failure.
    using Writer = std::function<bool(const char* pBuf, size_t nBytes)>;

    LFileTransferProtocol() = default;
    ~LFileTransferProtocol();
    LFileTransferProtocol(const LFileTransferProtocol&) = delete;
    LFileTransferProtocol& operator=(const LFileTransferProtocol&) = delete;

    // Readies the client; true at once when it is ready. Dial-up has no
    // counterpart here: the connection is made by LogOnServer.
    bool Connect();
    // Closes the session (QUIT) and the client.
    void Disconnect();

    // A server that offers no TLS is refused before any password is sent,
    // unless this is set (for the typing services that still run plain FTP).
    void SetAllowPlain(bool bAllow) { m_bAllowPlain = bAllow; }
    // Asked throughout every request; empty: nothing stops a request.
    void SetStopTest(StopTest stopTest) { m_stopTest = std::move(stopTest); }

    // Logs on to server ("host", "host:port", "[v6]:port"; port 21 when none),
    // connecting first when needed and closing any earlier session. The
    // anonymous form (also an empty user name, whatever the password) and an
    // empty password use TLS when offered and plain text otherwise, since they
    // carry no secret.
    bool LogOnServer(const std::string& server, const std::string& userName, const std::string& password);
    bool LogOnServer(const std::string& server);
    // "ftp://user:password@host:port/directory", each part optional.
    bool LogOnServerPath(const std::string& path);
    bool IsLoggedOn() const { return m_bLoggedOn; }

    // Later requests work in this directory (relative to the log-on
    // directory, or absolute with a leading "/"). Empty succeeds without a
    // request; otherwise the server must accept it.
    bool SetCurrentDirectory(const std::string& directory);
    // RNFR then RNTO; names may hold '/' for a folder below the current one.
    // NotFound when the old name is gone afterwards: another client renamed
    // or deleted it first (the loser of a claim learns it here).
    bool RenameFile(const std::string& oldName, const std::string& newName);
    // MKD of a folder below the current directory; true when it exists
    // afterwards, made by this call or before.
    bool MakeDirectory(const std::string& name);
    // Best effort for cleaning up: not stopped by the stop test, given at most
    // a few seconds.
    bool DeleteFile(const std::string& name);

    // Listing iterator over the names of the current directory matching a
    // pattern ('*' and '?'). The listing is read whole by FindFirstFile, so
    // the session is free for transfers while the names are walked. Names
    // that could leave the directory (with '/', '\\' or "..") or carry
    // control characters are never given.
    bool FindFirstFile(const std::string& pattern, std::string* pName);
    bool FindNextFile(std::string* pName);
    void FindClose();
    // The same names at once. False when no listing was read: a failed or
    // oversized transfer, a 450 reply (which libcurl takes for an empty
    // directory although servers also give it when they cannot list), or none
    // within uTimeLimitMs (0: no limit).
    bool ListNames(const std::string& pattern, std::vector<std::string>* pNames, uint32_t uTimeLimitMs = 0);

    // One entry of a machine listing (MLSD).
    struct Entry {
        std::string name;
        uint64_t nSize = 0;
        bool bFile = false; // otherwise a folder or something else
    };
    // The current directory's entries. A line that is not one (too long,
    // no facts) or names something that could leave the directory (with
    // '/', '\' or "..", control characters) is left out and said in
    // *pRejected, one line each. False when no listing was read.
    bool ListEntries(std::vector<Entry>* pEntries, std::vector<std::string>* pRejected, uint32_t uTimeLimitMs = 0);

    // Whether a file of the current directory exists, by the server's answer
    // to SIZE: 213 present, 550 absent, anything else (SIZE not understood,
    // stopped, a broken connection) unknown.
    enum class Presence { Absent, Present, Unknown };
    Presence FilePresence(const std::string& name);

    // Binary transfers of a file of the current directory. nSize: the bytes
    // the reader will give. An upload succeeds only when the server then holds
    // that many bytes (where it answers SIZE): a data connection torn down
    // early still gets "226" from some servers. A download stops with a
    // failure past nMaxBytes, and with TimedOut when it has not ended within
    // uTimeLimitMs (0: no limit for either).
    bool Upload(const std::string& remoteName, uint64_t nSize, const Reader& reader, const Progress& progress);
    bool Download(const std::string& remoteName, const Writer& writer, const Progress& progress, uint64_t nMaxBytes = 0,
        uint32_t uTimeLimitMs = 0);
    // Upload under tempName, then RNTO finalName, so a reader of the
    // directory sees the old file or the whole new one; the temporary file
    // is deleted when any step fails.
    bool UploadAs(const std::string& tempName, const std::string& finalName, uint64_t nSize, const Reader& reader,
        const Progress& progress);

    // Why the last operation failed, and libcurl's words for it.
    Error GetLastError() const { return m_error; }
    const std::string& GetLastErrorText() const { return m_errorText; }

    // The names of a name listing (NLST) that FindFirstFile may give, in the
    // server's order; lines end in CRLF or LF. Stateless.
    static std::vector<std::string> ParseNameList(std::string_view listing);
    // The entries of an MLSD listing, as ListEntries gives them. Stateless.
    static std::vector<Entry> ParseMachineList(std::string_view listing, std::vector<std::string>* pRejected);
    // "host[:port]" into its parts; false when it is not usable in a request.
    static bool SplitServer(std::string_view server, std::string* pHost, unsigned* pPort);

private:
    enum class Request { LogOn, Directory, Command, List, MachineList, Upload, Download, Size };
    struct Transfer;

    bool Perform(Request request, const std::string& fileName, Transfer* pTransfer);
    bool FetchListing(Request request, uint32_t uTimeLimitMs, std::string* pListing);
    std::string Url(const std::string& fileName) const;
    bool LogOn(const std::string& server, const std::string* pUser, const std::string* pPassword);
    bool Fail(Error error, std::string text = {});
    // The size the server reports for a file; -1 when it does not say.
    int64_t RemoteSize(const std::string& fileName);
    long LastReplyCode() const;

    void* m_pCurl = nullptr;
    bool m_bLoggedOn = false;
    bool m_bAllowPlain = false;
    bool m_bAnonymous = false;
    std::string m_host;
    unsigned m_uPort = 21;
    std::string m_userName;
    std::string m_password;
    std::string m_directory;
    StopTest m_stopTest;
    Error m_error = Error::None;
    std::string m_errorText;
    std::vector<std::string> m_found;
    size_t m_nFound = 0;
};
