/*
 * Checks the stream classes and the helpers built on them: a memory stream's seek origins, short
 * reads, resizing and freeing, a file stream's create, truncate and reopen paths with their open
 * errors, the length-prefixed short string format, and the string list's line splitting and
 * name=value lookups. Each test builds its own stream or list, so no state is shared between
 * tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/ShortString.h"
#include "base/StringList.h"
#include "base/Streams.h"
#include "TestFiles.h"

using namespace ux;

TEST(MemoryStream, SeekOriginsReadWriteAndSize) {
    TMemoryStream m;
    m.WriteBuffer("hello world", 11);
    EXPECT_EQ(m.GetSize(), 11);
    // Seeking 5 back from the end of 11 bytes lands at 11 - 5 = 6, the start of "world".
    EXPECT_EQ(m.Seek(-5, soFromEnd), 6);
    char buf[8] = {};
    // Read returns the count it got, 5 of the 8 asked, and 0 once at the end; buf was zeroed, so
    // the text stays terminated.
    EXPECT_EQ(m.Read(buf, 8), 5);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(m.Read(buf, 8), 0);
    EXPECT_EQ(m.Seek(-11, soFromCurrent), 0);
    // Shrinking to 5 keeps "hello" and leaves the position at 0; the seek to the end then appends
    // at offset 5.
    m.SetSize(5);
    EXPECT_EQ(m.Position(), 0);
    m.Seek(0, soFromEnd);
    m.WriteBuffer("!", 1);
    EXPECT_EQ(std::string(static_cast<const char*>(m.Memory()), 6), "hello!");
    m.SetSize(0);
    // At size 0 the buffer is released, so Memory() gives null.
    EXPECT_EQ(m.Memory(), nullptr);
}

TEST(MemoryStream, ExactReadOfShortStreamRaises) {
    TMemoryStream m;
    m.WriteBuffer("abc", 3);
    m.SetPosition(0);
    char buf[4];
    // Unlike Read, ReadBuffer demands every byte: 3 available of 4 asked raises EReadError.
    EXPECT_THROW(m.ReadBuffer(buf, 4), EReadError);
}

TEST(FileStream, CreateWriteReopenAndTruncate) {
    TempDir dir;
    std::string path = dir.File("a.bin");
    {
        TFileStream f(path, os::fmCreate);
        f.WriteBuffer("0123456789", 10);
        // The file is cut to 4 bytes while open; the block closes it before it is reopened for
        // reading.
        f.SetSize(4);
        EXPECT_EQ(f.GetSize(), 4);
    }
    TFileStream f(path, os::fmOpenRead);
    char buf[10] = {};
    EXPECT_EQ(f.Read(buf, 10), 4);
    EXPECT_STREQ(buf, "0123");
    EXPECT_THROW(TFileStream(dir.File("missing.bin"), os::fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(dir.File("no/such/dir/x.bin"), os::fmCreate), EFCreateError);
}

TEST(ShortString, RoundTripsAndRefusesTruncation) {
    TMemoryStream m;
    WriteShortString(m, "");
    WriteShortString(m, "Setup");
    // Each string is a two-byte little-endian length and then the text: 2 for "" plus 2 + 5 for
    // "Setup".
    EXPECT_EQ(m.GetSize(), 2 + 2 + 5);
    EXPECT_EQ(std::memcmp(m.Memory(), "\0\0\5\0Setup", 9), 0);
    m.SetPosition(0);
    EXPECT_EQ(ReadShortString(m), "");
    EXPECT_EQ(ReadShortString(m), "Setup");

    // Ends inside the text, inside the length, and right at the start.
    for (const std::string& bytes : {std::string("\5\0Set", 5), std::string("\5", 1), std::string()}) {
        TReadOnlyMemoryStream r(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        EXPECT_THROW(ReadShortString(r), EReadError) << bytes.size();
    }
    // 65536 does not fit the two-byte length, so the write raises instead of cutting the text.
    EXPECT_THROW(WriteShortString(m, std::string(65536, 'x')), EWriteError);
}

TEST(StringList, TextSplitsEveryLineEndingAndValuesIgnoreCase) {
    TStringList l;
    // Lines split at CRLF, LF and a lone CR, and the unterminated "last" still counts.
    l.SetText("a=1\r\nB=2\nc\rlast");
    ASSERT_EQ(l.Count(), 4);
    EXPECT_EQ(l.Value("b"), "2");
    // "c" has no '=', so it names nothing.
    EXPECT_EQ(l.IndexOfName("c"), -1);
    l.SetValue("A", "9");
    EXPECT_EQ(l[0], "A=9");
    // Text joins the lines with CRLF after each one, the last included.
    EXPECT_EQ(l.Text(), "A=9\r\nB=2\r\nc\r\nlast\r\n");
}
