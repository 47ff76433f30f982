// Streams: short transfers raise, seeking, sizes, copying, files.
#include <gtest/gtest.h>

#include <cstring>

#include "classes.h"
#include "hosttools.h"
#include "scratch.h"

using namespace orvo::test;

// Checks memory, file and string streams through their common calls: Read may return fewer bytes
// than asked, while ReadBuffer, WriteBuffer and CopyFrom raise when they fall short. The position
// carries over from step to step, so the expected values depend on the order of calls.
TEST(MemoryStream, ShortReadsRaiseAndSeekingClamps) {
  TMemoryStream m;
  m.WriteBuffer("abcdef", 6);
  EXPECT_EQ(m.Size(), 6);
  EXPECT_EQ(m.Position(), 6);
  m.SetPosition(2);
  char buf[8] = {};
  m.ReadBuffer(buf, 3);
  EXPECT_STREQ(buf, "cde");
  EXPECT_EQ(m.Read(buf, 8), 1);  // only "f" is left
  EXPECT_THROW(m.ReadBuffer(buf, 1), EReadError);
  m.SetPosition(4);
  // Two bytes remain from position 4 of 6, so asking for three raises.
  EXPECT_THROW(m.ReadBuffer(buf, 3), EReadError);
  EXPECT_EQ(m.Seek(-1, soFromEnd), 5);
  EXPECT_EQ(m.Seek(-10, soFromCurrent), -1);  // refused; position unchanged
  EXPECT_EQ(m.Position(), 5);
  m.SetPosition(10);  // past the end: writing there fills the gap
  // Bytes 6 to 9 become the gap and "z" lands at 10, making the size 11.
  m.WriteBuffer("z", 1);
  EXPECT_EQ(m.Size(), 11);
  m.SetSize(3);
  // The position was 11; shrinking the stream pulls it back to the new end.
  EXPECT_EQ(m.Position(), 3);
  EXPECT_EQ(std::memcmp(m.Memory(), "abc", 3), 0);
  EXPECT_THROW(m.SetSize(-1), EOutOfMemory);
  EXPECT_THROW(m.ReadBuffer(buf, -1), EReadError);
}

TEST(FileStream, CreateWriteReopenAndCopy) {
  ScratchDir dir;
  const std::string name = dir.File("s.bin");
  {
    // The inner scope closes the file before it is counted and reopened with writers denied.
    TFileStream f(name, fmCreate);
    f.WriteBuffer("0123456789", 10);
    EXPECT_EQ(f.Size(), 10);
  }
  EXPECT_EQ(RunHost("wc -c < " + ShellQuote(dir.UnixFile("s.bin"))).output, "10\n");
  TFileStream f(name, fmOpenRead | fmShareDenyWrite);
  char buf[4] = {};
  f.Seek(-3, soFromEnd);
  f.ReadBuffer(buf, 3);
  EXPECT_STREQ(buf, "789");
  EXPECT_THROW(f.ReadBuffer(buf, 1), EReadError);
  EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);  // opened for reading

  TMemoryStream m;
  f.SetPosition(7);
  EXPECT_EQ(m.CopyFrom(&f, 0), 10);  // 0: all of it, from the start
  EXPECT_EQ(m.Size(), 10);
  f.SetPosition(8);
  // Only two bytes follow position 8.
  EXPECT_THROW(m.CopyFrom(&f, 5), EReadError);

  TMemoryStream loaded;
  loaded.LoadFromFile(name);
  EXPECT_EQ(std::memcmp(loaded.Memory(), "0123456789", 10), 0);
  EXPECT_THROW(TFileStream(dir.File("missing"), fmOpenRead), EFOpenError);
  EXPECT_THROW(TFileStream(dir.File("a\\b\\c"), fmCreate), EFCreateError);
}

TEST(StringStream, ReadsAndGrows) {
  TStringStream s("hello");
  char buf[3] = {};
  s.ReadBuffer(buf, 2);
  EXPECT_STREQ(buf, "he");
  // The position is 2 after the read, so writing without this seek would not append.
  s.Seek(0, soFromEnd);
  s.WriteBuffer("!", 1);
  EXPECT_EQ(s.DataString(), "hello!");
}
