// TStrings and TStringList.
#include <algorithm>
#include <limits>
#include <memory>

#include "classes.h"
#include "typinfo.h"

// String lists with an optional object per line. TStrings builds searching, name=value access,
// text conversion, streaming and assignment on a few basic operations, and TStringList supplies
// those over an array of items, with optional sorting. Each change in TStringList is bracketed by
// Changing and Changed, which stay silent while an update is open. BeginUpdate and EndUpdate nest
// through a counter, so a bulk operation gives one notification before and one after, and every
// BeginUpdate needs its EndUpdate, also when an exception passes through.
ORVO_CLASS_INFO(TStrings)

void TStrings::Error(const char* Message, int Index) { throw EStringListError(Format(Message, Index)); }

void TStrings::SetStrings(int Index, const std::string& S) {
  // Delete drops the object along with the line, so it is fetched first and put back with the new
  // text.
  TObject* object = Objects(Index);
  Delete(Index);
  InsertObject(Index, S, object);
}

// The base keeps no objects: reading gives null and SetObjects ignores its value. A list that
// stores them overrides both.
TObject* TStrings::Objects(int) const { return nullptr; }

void TStrings::SetObjects(int, TObject*) {}

int TStrings::Add(const std::string& S) {
  int index = Count();
  Insert(index, S);
  return index;
}

int TStrings::AddObject(const std::string& S, TObject* Object) {
  // The object goes to the index Add reports, which in a sorted list is where the text landed. If
  // a duplicate was ignored, that is the existing line, whose object is replaced.
  int index = Add(S);
  SetObjects(index, Object);
  return index;
}

void TStrings::AddStrings(TStrings* Strings) {
  BeginUpdate();
  try {
    for (int i = 0; i < Strings->Count(); ++i) AddObject(Strings->Strings(i), Strings->Objects(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::InsertObject(int Index, const std::string& S, TObject* Object) {
  Insert(Index, S);
  SetObjects(Index, Object);
}

void TStrings::Exchange(int Index1, int Index2) {
  BeginUpdate();
  try {
    // The first line is saved because the next assignments overwrite it.
    std::string s = Strings(Index1);
    TObject* o = Objects(Index1);
    SetStrings(Index1, Strings(Index2));
    SetObjects(Index1, Objects(Index2));
    SetStrings(Index2, s);
    SetObjects(Index2, o);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// NewIndex counts after the removal: in A, B, C, moving 0 to 2 first leaves B, C and then gives B,
// C, A.
void TStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  BeginUpdate();
  try {
    std::string s = Strings(CurIndex);
    TObject* o = Objects(CurIndex);
    Delete(CurIndex);
    InsertObject(NewIndex, s, o);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// A linear search that ignores case by the user's locale and returns the first match.
int TStrings::IndexOf(const std::string& S) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiCompareText(Strings(i), S) == 0) return i;
  return -1;
}

int TStrings::IndexOfObject(TObject* Object) const {
  for (int i = 0; i < Count(); ++i)
    if (Objects(i) == Object) return i;
  return -1;
}

// Splits at the first '=': "a=b=c" has the name "a". A line without '=' has an empty name.
std::string TStrings::Names(int Index) const {
  std::string s = Strings(Index);
  size_t eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

int TStrings::IndexOfName(const std::string& Name) const {
  for (int i = 0; i < Count(); ++i) {
    std::string s = Strings(i);
    size_t eq = s.find('=');
    if (eq != std::string::npos && AnsiCompareText(s.substr(0, eq), Name) == 0) return i;
  }
  return -1;
}

std::string TStrings::Values(const std::string& Name) const {
  int i = IndexOfName(Name);
  // Skips the name and its '='. For "Path=C:\x" and the name "path" the value starts at offset 5.
  return i < 0 ? std::string() : Strings(i).substr(Name.size() + 1);
}

// An empty Value removes the line, or does nothing if there is none. Replacing a line also takes
// over the spelling of Name given here.
void TStrings::SetValues(const std::string& Name, const std::string& Value) {
  int i = IndexOfName(Name);
  if (Value.empty()) {
    if (i >= 0) Delete(i);
  } else if (i < 0) {
    Add(Name + "=" + Value);
  } else {
    SetStrings(i, Name + "=" + Value);
  }
}

// Compares the text exactly, including case, unlike IndexOf. Objects are not compared.
bool TStrings::Equals(TStrings* Strings) const {
  if (Count() != Strings->Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (this->Strings(i) != Strings->Strings(i)) return false;
  return true;
}

// The last line gets a line end too, so "a" and "b" give "a\r\nb\r\n", which SetText splits into
// the same two lines.
std::string TStrings::Text() const {
  std::string text;
  for (int i = 0; i < Count(); ++i) text += Strings(i) + "\r\n";
  return text;
}

void TStrings::SetText(const std::string& Value) {
  BeginUpdate();
  try {
    Clear();
    size_t i = 0, n = Value.size();
    while (i < n) {
      size_t start = i;
      while (i < n && Value[i] != '\r' && Value[i] != '\n') ++i;
      Add(Value.substr(start, i - start));
      // CR LF, a lone CR and a lone LF each end one line, so "a\n\nb" gives "a", "" and "b". A
      // line end at the very end of the text adds no empty line.
      if (i < n && Value[i] == '\r') ++i;
      if (i < n && Value[i] == '\n') ++i;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::BeginUpdate() {
  // The update state is entered while the count is still 0, so the list's
  // OnChanging fires once for the whole update.
  if (updateCount_ == 0) SetUpdateState(true);
  ++updateCount_;
}

void TStrings::EndUpdate() {
  // The count reaches 0 before the state is left, as Changed stays silent at any other count. An
  // extra call is ignored.
  if (updateCount_ > 0 && --updateCount_ == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

void TStrings::LoadFromStream(TStream* Stream) {
  // Reads from the current position to the end, without rewinding as TMemoryStream::LoadFromStream
  // does.
  int64_t size = Stream->Size() - Stream->Position();
  if (size < 0) size = 0;
  // ReadBuffer takes an int, so a larger size could not be passed on.
  if (size > std::numeric_limits<int32_t>::max()) throw EOutOfMemory("Out of memory");
  std::string data;
  try {
    data.resize(size_t(size));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Out of memory");
  }
  if (size > 0) Stream->ReadBuffer(data.data(), int(size));
  SetText(data);
}

void TStrings::SaveToStream(TStream* Stream) const {
  std::string text = Text();
  if (!text.empty()) Stream->WriteBuffer(text.data(), int(text.size()));
}

void TStrings::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TStrings::SaveToFile(const std::string& FileName) const {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(&stream);
}

// Stores the lines as a list of strings under one property; objects are not stored. Reading clears
// the list first and adds strings until the end marker.
void TStrings::DefineProperties(TFiler* Filer) {
  Filer->DefineProperty(
      "Strings",
      [this](TReader* Reader) {
        BeginUpdate();
        try {
          Clear();
          Reader->ReadListBegin();
          while (!Reader->EndOfList()) Add(Reader->ReadString());
          Reader->ReadListEnd();
        } catch (...) {
          EndUpdate();
          throw;
        }
        EndUpdate();
      },
      [this](TWriter* Writer) {
        Writer->WriteListBegin();
        for (int i = 0; i < Count(); ++i) Writer->WriteString(Strings(i));
        Writer->WriteListEnd();
      },
      Count() > 0);
}

void TStrings::Assign(TPersistent* Source) {
  if (auto* source = dynamic_cast<TStrings*>(Source)) {
    // Clearing below would empty the source as well if it were this list.
    if (source == this) return;
    BeginUpdate();
    try {
      Clear();
      // AddStrings opens an update of its own; the counter keeps it inside this one.
      AddStrings(source);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  TPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------

ORVO_CLASS_INFO(TStringList)

TStringList::~TStringList() {
  OnChange = nullptr;
  OnChanging = nullptr;
}

void TStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count()) Error("List index out of bounds (%d)", Index);
}

std::string TStringList::Strings(int Index) const {
  CheckIndex(Index);
  return items_[size_t(Index)].text;
}

void TStringList::SetStrings(int Index, const std::string& S) {
  // Changing a line in place could break the order that the binary search in Find relies on.
  if (sorted_) throw EStringListError("Operation not allowed on sorted string list");
  CheckIndex(Index);
  Changing();
  items_[size_t(Index)].text = S;
  Changed();
}

TObject* TStringList::Objects(int Index) const {
  CheckIndex(Index);
  return items_[size_t(Index)].object;
}

void TStringList::SetObjects(int Index, TObject* Object) {
  CheckIndex(Index);
  Changing();
  items_[size_t(Index)].object = Object;
  Changed();
}

int TStringList::Add(const std::string& S) {
  // An unsorted list appends, because Find is not called and index stays at Count. In a sorted one
  // Find sets index to the match or to the place that keeps the order.
  int index = Count();
  if (sorted_ && Find(S, index)) {
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) throw EStringListError("String list does not allow duplicates");
  }
  InsertItem(index, S);
  return index;
}

void TStringList::Insert(int Index, const std::string& S) {
  if (sorted_) throw EStringListError("Operation not allowed on sorted string list");
  // Index may equal Count here, which appends; CheckIndex does not allow that.
  if (Index < 0 || Index > Count()) Error("List index out of bounds (%d)", Index);
  InsertItem(Index, S);
}

// Does not check Index; Add and Insert make sure it lies between 0 and Count. The new item starts
// without an object.
void TStringList::InsertItem(int Index, const std::string& S) {
  Changing();
  items_.insert(items_.begin() + Index, Item{S, nullptr});
  Changed();
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  Changing();
  items_.erase(items_.begin() + Index);
  Changed();
}

void TStringList::Clear() {
  // An empty list sends no notifications.
  if (items_.empty()) return;
  Changing();
  items_.clear();
  Changed();
}

void TStringList::Exchange(int Index1, int Index2) {
  // Both indexes are checked before Changing, so a bad one raises its error without any
  // notification.
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  std::swap(items_[size_t(Index1)], items_[size_t(Index2)]);
  Changed();
}

int TStringList::IndexOf(const std::string& S) const {
  if (!sorted_) return TStrings::IndexOf(S);
  int index;
  return Find(S, index) ? index : -1;
}

// Binary search that needs a sorted list. Index is set in either case: to a match, or to where S
// belongs. Looking for "c" in "a", "b", "d" gives 2 and false.
bool TStringList::Find(const std::string& S, int& Index) const {
  int low = 0, high = Count() - 1;
  bool found = false;
  while (low <= high) {
    int mid = (low + high) / 2;
    int c = AnsiCompareText(items_[size_t(mid)].text, S);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (c == 0) {
        found = true;
        // Without accepted duplicates one match is enough, and low = mid ends the loop at it. With
        // dupAccept the search goes on to the left and ends at the first of the equal lines.
        if (duplicates_ != dupAccept) low = mid;
      }
    }
  }
  Index = low;
  return found;
}

void TStringList::Sort() {
  if (items_.size() < 2) return;
  Changing();
  // The sort is stable, so lines that differ just in case keep their relative order.
  std::stable_sort(items_.begin(), items_.end(),
                   [](const Item& a, const Item& b) { return AnsiCompareText(a.text, b.text) < 0; });
  Changed();
}

void TStringList::SetSorted(bool Value) {
  if (sorted_ == Value) return;
  // The items are put in order before the flag is set, because Find depends on that order.
  // Switching sorting off leaves the lines as they are.
  if (Value) Sort();
  sorted_ = Value;
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool Updating) {
  // Called by BeginUpdate before the count rises and by EndUpdate after it falls to 0, so the
  // notification gets through both times.
  if (Updating) Changing();
  else Changed();
}
