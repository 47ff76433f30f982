// String lists: editing, sorting, duplicates, text, change events, files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "classes.h"
#include "scratch.h"

using orvo::test::ScratchDir;

// Checks string lists as line text, sorted lists, name=value tables and holders of object
// pointers, then their change events and their loading from files and streams. Expected indexes
// and counts follow from the earlier edits in the same test, so the order of calls matters. For
// failed loads, a fake stream reports one size and delivers another number of bytes.
TEST(StringList, TextEndsEveryLineWithCrLf) {
  TStringList list;
  EXPECT_EQ(list.Text(), "");
  list.Add("a");
  list.Add("");
  list.Add("c");
  EXPECT_EQ(list.Text(), "a\r\n\r\nc\r\n");
  // CRLF, a lone LF and a lone CR each end a line. A final break closes the last line without
  // adding an empty one, so "x\r\ny\r\n" gives two lines, while "\r\n" gives one empty line.
  const struct { const char* text; std::vector<std::string> lines; } cases[] = {
      {"x\r\ny\r\n", {"x", "y"}},   {"x\ny", {"x", "y"}},  {"x\ry\r\n\r\n", {"x", "y", ""}},
      {"", {}},                     {"\r\n", {""}},        {"only", {"only"}},
  };
  for (const auto& c : cases) {
    list.SetText(c.text);
    // Fatal on mismatch, because the loop below indexes c.lines by the list's count.
    ASSERT_EQ(list.Count(), int(c.lines.size())) << c.text;
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list[i], c.lines[size_t(i)]) << c.text;
  }
}

TEST(StringList, SortedIgnoresCaseAndHandlesDuplicates) {
  TStringList list;
  list.SetSorted(true);
  for (const char* s : {"pear", "Apple", "banana", "apple"}) list.Add(s);
  ASSERT_EQ(list.Count(), 3);  // "apple" ignored: it equals "Apple"
  EXPECT_EQ(list[0], "Apple");
  EXPECT_EQ(list[1], "banana");
  int index;
  EXPECT_TRUE(list.Find("BANANA", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find("cherry", index));
  // On a miss, index is the place to insert: "cherry" belongs after "banana" at 1, where "pear"
  // now stands.
  EXPECT_EQ(index, 2);
  EXPECT_EQ(list.IndexOf("PEAR"), 2);
  // A sorted list refuses a caller's position, even one that would fit the order.
  EXPECT_THROW(list.Insert(0, "x"), EStringListError);
  list.SetDuplicates(dupError);
  EXPECT_THROW(list.Add("APPLE"), EStringListError);
  list.SetDuplicates(dupAccept);
  list.Add("APPLE");
  EXPECT_EQ(list.Count(), 4);
}

TEST(StringList, ObjectsValuesAndAssign) {
  TStringList list;
  TStringList marker;
  list.AddObject("one", &marker);
  list.Add("Key=Value");
  EXPECT_EQ(list.Objects(0), &marker);
  EXPECT_EQ(list.IndexOfObject(&marker), 0);
  EXPECT_EQ(list.Values("key"), "Value");
  // The name is not in the list yet, so a third entry is appended at index 2.
  list.SetValues("Other", "2");
  EXPECT_EQ(list[2], "Other=2");
  EXPECT_EQ(list.Names(2), "Other");
  list.Exchange(0, 2);
  // The object moves together with its string, from 0 to 2.
  EXPECT_EQ(list.Objects(2), &marker);
  TStringList copy;
  copy.Add("old");
  copy.Assign(&list);
  EXPECT_TRUE(copy.Equals(&list));
  EXPECT_EQ(copy.Objects(2), &marker);
  EXPECT_THROW(list.Strings(3), EStringListError);
  EXPECT_THROW(list.Delete(-1), EStringListError);
}

TEST(StringList, ChangeEventsFireOncePerUpdate) {
  TStringList list;
  int changing = 0, changed = 0;
  TObject* sender = nullptr;
  list.OnChanging = [&](TObject*) { ++changing; };
  list.OnChange = [&](TObject* s) {
    ++changed;
    sender = s;
  };
  list.Add("a");
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(sender, &list);
  list.SetText("x\r\ny\r\nz");
  // One event from Add and one from SetText, however many lines the text brings.
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(changed, 2);
  list.BeginUpdate();
  list.Delete(0);
  list.Delete(0);
  EXPECT_EQ(changed, 2);
  // Both deletions were held back since BeginUpdate and are reported here as one change.
  list.EndUpdate();
  EXPECT_EQ(changed, 3);
}

TEST(StringList, FilesRoundTripAndMissingFilesRaise) {
  ScratchDir dir;
  TStringList list;
  list.SetText("first\r\nsecond");
  list.SaveToFile(dir.File("l.txt"));
  TStringList back;
  back.LoadFromFile(dir.File("l.txt"));
  EXPECT_TRUE(back.Equals(&list));
  EXPECT_THROW(back.LoadFromFile(dir.File("missing.txt")), EFOpenError);
  EXPECT_THROW(list.SaveToFile(dir.File("no\\such\\dir.txt")), EFCreateError);
}

namespace {
// A stream whose size promises more than it delivers.
class TLyingStream : public TStream {
 public:
  TLyingStream(int64_t size, int delivers) : size_(size), delivers_(delivers) {}
  // Hands out what is left of delivers_, then returns 0 as at the end of a stream.
  int Read(void* Buffer, int Count) override {
    int n = std::min(Count, delivers_);
    std::memset(Buffer, 'x', size_t(n));
    delivers_ -= n;
    return n;
  }
  int Write(const void*, int) override { return 0; }
  // Keeps no position. Seeking to the end with offset 0 returns size_, which is how a caller
  // learns the promised size.
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    return Origin == soFromEnd ? size_ + Offset : Origin == soFromBeginning ? Offset : 0;
  }

 private:
  int64_t size_;
  int delivers_;
};
}  // namespace

TEST(StringList, StreamsThatFallShortOrAreTooLargeRaiseAndKeepTheList) {
  TStringList list;
  list.Add("kept");
  // The first promises 10 bytes and gives 5. The second claims 3 GiB, more than a 32-bit int
  // holds; the cast comes before the shift because 3 << 30 would overflow int.
  TLyingStream shortStream(10, 5), hugeStream(int64_t(3) << 30, 0);
  EXPECT_THROW(list.LoadFromStream(&shortStream), EReadError);
  EXPECT_THROW(list.LoadFromStream(&hugeStream), EOutOfMemory);
  EXPECT_EQ(list.Text(), "kept\r\n");
}
