/*
 * Checks how THttpReader turns the bytes of an HTTP/1 answer into a state, a status, a body and
 * header fields. The first test runs a table of raw answers, each through a fresh reader: the
 * bytes are fed, the reader is closed, and only then are the results compared. The second test
 * feeds one complete head and looks its fields up by name. The two tests share only the constant
 * answer beginnings below.
 */
#include <string>

#include <gtest/gtest.h>

#include "frame/ClassHttpReader.h"

namespace {

using TState = THttpReader::TState;

// Holds the status line alone, so a case that appends fields must also write the blank line that
// ends the head.
const std::string Ok = "HTTP/1.1 200 OK\r\n";
// The head is already complete here, so what a case appends starts at the first chunk's size line.
// Built from Ok, which must therefore stay defined above it.
const std::string Chunked = Ok + "Transfer-Encoding: chunked\r\n\r\n";

} // namespace

// Each answer is read twice, in one piece and a byte at a time, then the connection
// closes: only an answer whose framing ended is whole, whatever the pieces.
TEST(HttpReader, AnAnswerIsWholeOnlyWhereItsFramingEnds)
{
    // To add a case, work out the body from the framing. In "chunked", sizes 5, 1 and 00006 give
    // "hello", a space and "world!", and the size 0 ends the data. In "chunk size overflowing",
    // the 17 hex digits are 2 to the 64th, one more than 64 bits can hold.
    struct TCase
    {
        const char* name;
        std::string bytes;
        // The state after Close, not after the last byte fed.
        TState state;
        // For a cut answer this is the part that arrived: a chunk of 8 that stops after "wor"
        // still adds those three letters to "hello". In Bad cases it is not compared.
        std::string body;
        // 0 where no status line was read. After an interim 100 the status expected is that of the
        // final answer, 200.
        int status;
    } cases[] = {
        {"length", Ok + "Content-Length: 5\r\n\r\nhello", TState::Whole, "hello", 200},
        {"length, bytes after it ignored", Ok + "Content-Length: 2\r\n\r\nhello", TState::Whole, "he", 200},
        {"length zero", Ok + "Content-Length: 0\r\n\r\n", TState::Whole, "", 200},
        {"equal lengths", Ok + "Content-Length: 3, 3\r\nContent-Length: 3\r\n\r\nabc", TState::Whole, "abc", 200},
        {"length short", Ok + "Content-Length: 1000\r\n\r\npartial", TState::Cut, "partial", 200},
        {"chunked", Chunked + "5\r\nhello\r\n1;ext=\"a\"\r\n \r\n00006\r\nworld!\r\n0\r\nX-Sum: 1\r\n\r\n",
         TState::Whole, "hello world!", 200},
        {"chunked, upper-case size", Chunked + "A\r\n0123456789\r\n0\r\n\r\n", TState::Whole, "0123456789", 200},
        {"chunked overrides length",
         Ok + "Content-Length: 2\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", TState::Whole, "abc",
         200},
        {"chunked cut mid-chunk", Chunked + "5\r\nhello\r\n8\r\nwor", TState::Cut, "hellowor", 200},
        {"chunked cut after a chunk", Chunked + "5\r\nhello\r\n", TState::Cut, "hello", 200},
        {"chunked cut in a size line", Chunked + "5\r\nhello\r\n1", TState::Cut, "hello", 200},
        {"chunked cut before the chunk's line end", Chunked + "5\r\nhello", TState::Cut, "hello", 200},
        {"chunked cut after the last chunk's size", Chunked + "5\r\nhello\r\n0\r\n", TState::Cut, "hello", 200},
        {"chunked cut in the trailer", Chunked + "0\r\nX-Sum: 1\r\n", TState::Cut, "", 200},
        {"chunk size not hex", Chunked + "zz\r\nhello\r\n0\r\n\r\n", TState::Bad, "", 200},
        {"chunk size empty", Chunked + "\r\nhello\r\n0\r\n\r\n", TState::Bad, "", 200},
        {"chunk size negative", Chunked + "-5\r\nhello\r\n0\r\n\r\n", TState::Bad, "", 200},
        {"chunk size with junk", Chunked + "5 x\r\nhello\r\n0\r\n\r\n", TState::Bad, "", 200},
        {"chunk size overflowing", Chunked + "10000000000000000\r\nx\r\n0\r\n\r\n", TState::Bad, "", 200},
        {"chunk longer than its size", Chunked + "3\r\nhello\r\n0\r\n\r\n", TState::Bad, "hel", 200},
        {"chunk size line without end", Chunked + std::string(9000, '0'), TState::Bad, "", 200},
        {"bad trailer", Chunked + "0\r\nno colon\r\n\r\n", TState::Bad, "", 200},
        {"no framing", Ok + "Content-Type: text/plain\r\n\r\nall of it?", TState::Unframed, "", 200},
        {"other transfer coding", Ok + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", TState::Bad, "", 200},
        {"lengths disagree", Ok + "Content-Length: 3, 4\r\n\r\nabcd", TState::Bad, "", 200},
        {"length fields disagree", Ok + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", TState::Bad, "", 200},
        {"length empty", Ok + "Content-Length:\r\n\r\nabc", TState::Bad, "", 200},
        {"length not a number", Ok + "Content-Length: -3\r\n\r\nabc", TState::Bad, "", 200},
        {"length too long", Ok + "Content-Length: 1234567890123456789\r\n\r\n", TState::Bad, "", 200},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", TState::Whole, "", 204},
        {"interim answer first", "HTTP/1.1 100 Continue\r\n\r\n" + Ok + "Content-Length: 1\r\n\r\nx", TState::Whole,
         "x", 200},
        {"protocol switch", "HTTP/1.1 101 Switching Protocols\r\n\r\n", TState::Bad, "", 0},
        {"line ends of LF alone", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", TState::Whole, "ok", 200},
        {"HTTP/1.0 with length", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", TState::Whole, "ok", 200},
        {"404 with its body", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!", TState::Whole, "no!", 404},
        {"empty reason", "HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nx", TState::Whole, "x", 200},
        {"not HTTP/1", "HTTP/2 200 OK\r\nContent-Length: 1\r\n\r\nx", TState::Bad, "", 0},
        {"status not three digits", "HTTP/1.1 20 OK\r\n\r\n", TState::Bad, "", 0},
        {"status out of range", "HTTP/1.1 700 Odd\r\n\r\n", TState::Bad, "", 0},
        {"garbage", "<html>hello</html>\r\n", TState::Bad, "", 0},
        {"folded field", Ok + "Content-Length: 1\r\n X-More: 2\r\n\r\nx", TState::Bad, "", 200},
        {"space before colon", Ok + "Content-Length : 1\r\n\r\nx", TState::Bad, "", 200},
        {"bare CR in a field", Ok + "X-A: 1\rContent-Length: 1\r\n\r\nx", TState::Bad, "", 200},
        {"head too long", Ok + "X-Big: " + std::string(70000, 'a') + "\r\n\r\n", TState::Bad, "", 200},
        {"nothing", "", TState::Cut, "", 0},
        {"cut in the head", Ok + "Content-Le", TState::Cut, "", 200},
    };
    for (const TCase& c : cases) {
        // The bytewise pass splits every pair of bytes, CR from LF included, across two Feed
        // calls. Each byte is passed by the address of a loop variable that ends with its
        // iteration, so the reader cannot rely on that pointer later. For the empty case this pass
        // makes no Feed call at all.
        for (bool bytewise : {false, true}) {
            // A failed EXPECT does not stop the loop, so the trace tells which case and which pass
            // failed.
            SCOPED_TRACE(std::string(c.name) + (bytewise ? " (byte by byte)" : ""));
            THttpReader reader;
            if (bytewise)
                for (char b : c.bytes)
                    reader.Feed(&b, 1);
            else
                reader.Feed(c.bytes);
            // Close has to come before the checks, as it tells the reader that no more bytes will
            // follow: with length 1000 and 7 bytes received, the answer is then Cut.
            reader.Close();
            EXPECT_EQ(reader.State(), c.state) << reader.Error();
            if (c.state != TState::Bad) {
                EXPECT_EQ(reader.Body(), c.body);
                EXPECT_EQ(reader.Status(), c.status);
            }
            // An error text is expected for Bad alone; Cut and Unframed leave it empty.
            EXPECT_EQ(reader.Error().empty(), c.state != TState::Bad);
        }
    }
}

// Close is not called here: with a length of 0 the answer is whole as soon as the blank line is
// read.
TEST(HttpReader, FieldsAreKeptInOrderAndFoundInAnyCase)
{
    THttpReader reader;
    reader.Feed(Ok + "Set-Cookie: a=1\r\nLocation:  /next \t\r\nset-cookie: b=2\r\nContent-Length: 0\r\n\r\n");
    ASSERT_EQ(reader.State(), TState::Whole);
    EXPECT_TRUE(reader.HeadRead());
    EXPECT_EQ(reader.Reason(), "OK");
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(reader.Values("SET-COOKIE"), (std::vector<std::string>{"a=1", "b=2"}));
    // The two spaces before the value and the space and tab after it are not part of it.
    EXPECT_EQ(reader.Values("Location"), std::vector<std::string>{"/next"});
    EXPECT_TRUE(reader.Values("X-None").empty());
}
