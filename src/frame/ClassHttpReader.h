#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Reads one HTTP/1.1 answer from its bytes as they arrive, strictly: the status line,
// the header fields, and a body framed by Content-Length or by the chunked coding with
// its last chunk. A body is called whole only when its framing says it ended, never
// because the connection closed: a body read until the close cannot be told from one
// cut short, so such an answer is read no further than its head.
class THttpReader
{
public:
    enum class TState
    {
        Head,     // the status line and header fields are being read
        Body,     // the framed body is being read
        Whole,    // the answer ended where its framing says
        Unframed, // a body with neither length nor chunked coding: its end cannot be known
        Cut,      // the connection ended before the answer did
        Bad,      // not a well-formed answer (see Error)
    };
    enum class TFraming
    {
        None,    // no body (status 204 or 304), or the head is not read yet
        Length,  // Content-Length
        Chunked, // Transfer-Encoding: chunked
        Close,   // until the connection closes
    };

    // Takes the next bytes of the connection; bytes after a whole answer are ignored.
    TState Feed(const char* data, size_t size);
    TState Feed(const std::string& bytes) { return Feed(bytes.data(), bytes.size()); }
    // The connection ended: an answer not yet whole is cut.
    TState Close();

    TState State() const { return FState; }
    // True once the head is read (also when the reading then went wrong).
    bool HeadRead() const { return FHeadRead; }
    int Status() const { return FStatus; }
    const std::string& Reason() const { return FReason; }
    // The header fields in order, names as sent.
    const std::vector<std::pair<std::string, std::string>>& Fields() const { return FFields; }
    // The values of the fields of that name (any case), in order.
    std::vector<std::string> Values(const std::string& name) const;
    TFraming Framing() const { return FFraming; }
    // The promised length, -1 when there is none.
    long long ContentLength() const { return FContentLength; }
    const std::string& Body() const { return FBody; }
    // What was wrong, for a Bad answer.
    const std::string& Error() const { return FError; }

    // The most a head or one line of chunk framing may take.
    static constexpr size_t MaxHeadBytes = 64 * 1024;
    static constexpr size_t MaxLineBytes = 8 * 1024;

private:
    enum class TPart
    {
        StatusLine,
        Fields,
        Data,      // body bytes of a length or of one chunk
        ChunkSize, // the size line of a chunk
        ChunkEnd,  // the line break after a chunk's data
        Trailer,   // the fields after the last chunk
    };

    bool TakeLine(std::string& line);
    bool StatusLine(const std::string& line);
    bool FieldLine(const std::string& line, bool trailer);
    bool HeadEnded();
    bool ChunkSizeLine(const std::string& line);
    void Fail(const std::string& error);
    void Step();

    TState FState = TState::Head;
    TPart FPart = TPart::StatusLine;
    TFraming FFraming = TFraming::None;
    std::string FPending; // bytes received and not yet taken
    size_t FHeadBytes = 0;
    bool FHeadRead = false;
    int FStatus = 0;
    std::string FReason;
    std::vector<std::pair<std::string, std::string>> FFields;
    long long FContentLength = -1;
    long long FRemaining = 0; // of the length or of the current chunk
    std::string FBody;
    std::string FError;
};
