// The object model (TObject, TPersistent, TComponent, class references),
// events, sets, lists, string lists, streams, threads and message windows.
//
// Conventions: a property is a getter named after it and a Set... setter; an
// event is a TEvent, a copyable callable whose first argument is the sender;
// an owner frees what it owns.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "sysutils.h"

class TObject;
class TPersistent;
class TComponent;
class TFiler;
class TReader;
class TWriter;
class TStream;
class TClassInfo;  // typinfo.h

// A class reference: the run-time description of a class (name, parent,
// virtual constructor, published properties and methods).
using TClass = const TClassInfo*;

// Declares the class-reference members of a class; the .cpp defines
// StaticClassType() (see typinfo.h). Leaves the access public.
#define ORVO_CLASS(Cls, Base)                               \
 public:                                                    \
  using inherited = Base;                                   \
  static TClass StaticClassType();                          \
  TClass ClassType() const override { return StaticClassType(); }

// ---------------------------------------------------------------------------
// Sets of enumeration values (at most 32 members, like published sets).

template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> Items) {
    for (E e : Items) bits_ |= Bit(e);
  }
  static constexpr TSet FromMask(uint32_t Mask) { TSet s; s.bits_ = Mask; return s; }
  constexpr uint32_t Mask() const { return bits_; }

  constexpr bool Contains(E Item) const { return (bits_ & Bit(Item)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TSet& Include(E Item) { bits_ |= Bit(Item); return *this; }
  constexpr TSet& Exclude(E Item) { bits_ &= ~Bit(Item); return *this; }

  constexpr TSet operator+(TSet Other) const { return FromMask(bits_ | Other.bits_); }
  constexpr TSet operator-(TSet Other) const { return FromMask(bits_ & ~Other.bits_); }
  constexpr TSet operator*(TSet Other) const { return FromMask(bits_ & Other.bits_); }
  constexpr TSet& operator+=(TSet Other) { bits_ |= Other.bits_; return *this; }
  constexpr TSet& operator-=(TSet Other) { bits_ &= ~Other.bits_; return *this; }
  constexpr bool operator==(const TSet&) const = default;

 private:
  static constexpr uint32_t Bit(E e) { return uint32_t(1) << unsigned(e); }
  uint32_t bits_ = 0;
};

// ---------------------------------------------------------------------------
// TObject: the root of the class tree.

class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  static TClass StaticClassType();
  virtual TClass ClassType() const { return StaticClassType(); }
  std::string ClassName() const;
  bool InheritsFrom(TClass Class) const;
  template <class T>
  bool Is() const { return dynamic_cast<const T*>(this) != nullptr; }
};

// Checked down-cast: raises EInvalidCast when the object is not a T.
template <class T>
T* As(TObject* Object) {
  if (!Object) return nullptr;
  T* result = dynamic_cast<T*>(Object);
  if (!result) throw EInvalidCast("Invalid class typecast");
  return result;
}

// ---------------------------------------------------------------------------
// Events.

// Identity of a method bound into an event: the object and the raw bytes of
// the member pointer, so a published method can be found by name again.
struct TMethod {
  TObject* Data = nullptr;
  const std::type_info* Type = nullptr;  // of the member pointer; null: none
  unsigned char Code[2 * sizeof(void*)] = {};

  bool Assigned() const { return Type != nullptr; }
  template <class P>
  static TMethod Of(TObject* Data, P MemberPointer) {
    static_assert(sizeof(P) <= sizeof(Code));
    TMethod m;
    m.Data = Data;
    m.Type = &typeid(P);
    std::memcpy(m.Code, &MemberPointer, sizeof(P));
    return m;
  }
  bool SameCode(const TMethod& Other) const {
    return Type && Other.Type && *Type == *Other.Type &&
           std::memcmp(Code, Other.Code, sizeof(Code)) == 0;
  }
};

template <class Sig>
class TEvent;

// An event handler: any callable, or an object and one of its methods (which
// the event remembers, so the type information can name it).
template <class R, class... A>
class TEvent<R(A...)> : public std::function<R(A...)> {
 public:
  using Function = std::function<R(A...)>;
  TEvent() = default;
  TEvent(std::nullptr_t) {}
  template <class F, class = std::enable_if_t<!std::is_base_of_v<Function, std::decay_t<F>> &&
                                              std::is_invocable_r_v<R, F&, A...>>>
  TEvent(F Callable) : Function(std::move(Callable)) {}
  template <class C, class M>
  TEvent(C* Object, R (M::*Method)(A...))
      : Function([Object, Method](A... Args) -> R { return (Object->*Method)(std::forward<A>(Args)...); }) {
    TObject* data = nullptr;
    if constexpr (std::is_base_of_v<TObject, C>) data = Object;
    method_ = TMethod::Of(data, Method);
  }
  // The object and method bound in, when the handler is one.
  const TMethod& Method() const { return method_; }

 private:
  TMethod method_;
};

using TNotifyEvent = TEvent<void(TObject* Sender)>;

// ---------------------------------------------------------------------------
// TPersistent: objects that can copy each other.

class TPersistent : public TObject {
  ORVO_CLASS(TPersistent, TObject)
  // Copies Source into this object: Source->AssignTo(this) by default.
  virtual void Assign(TPersistent* Source);

 protected:
  // Data streamed besides the published properties (see TFiler); nothing
  // here.
  virtual void DefineProperties(TFiler* Filer);
  friend class TReader;
  friend class TWriter;
  // The default raises EConvertError "Cannot assign a X to a Y".
  virtual void AssignTo(TPersistent* Dest);
  [[noreturn]] void AssignError(TPersistent* Source);
};

// ---------------------------------------------------------------------------
// TComponent: owned objects with names, loading and notifications.

enum TComponentStateItem { csLoading, csReading, csWriting, csDestroying, csDesigning, csFreeNotification };
using TComponentState = TSet<TComponentStateItem>;
enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
  ORVO_CLASS(TComponent, TPersistent)
  // The owner frees the component; a component made while its owner is being
  // read (see TReader) starts in the loading state.
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  // Raises EComponentError for a name that is no identifier or that another
  // component of the same owner already has (ignoring case).
  virtual void SetName(const std::string& NewName);
  int Tag() const { return tag_; }
  void SetTag(int Value) { tag_ = Value; }

  int ComponentCount() const { return int(components_.size()); }
  TComponent* Components(int Index) const;
  int ComponentIndex() const;
  // The owned component of that name, ignoring case; null when none.
  TComponent* FindComponent(const std::string& AName) const;
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  void DestroyComponents();
  void Destroying();

  TComponentState ComponentState() const { return state_; }
  // Being destroyed (with its owner, maybe): it fires no more handlers.
  bool GoingAway() const { return state_.Contains(csDestroying); }
  // Asks AComponent to call Notification(AComponent, opRemove) on this one
  // when it is destroyed (and the other way round).
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // Loading protocol hooks (see TReader).
  virtual void ReadState(TReader* Reader);
  virtual void Loaded();

  // Component streams (TStream::WriteComponent): the components written as
  // this one's children, none here; the owner of the children read back
  // (null: the root being read); the component a child read back belongs
  // to, set before its properties are read.
  virtual void GetChildren(const std::function<void(TComponent* Child)>& Proc, TComponent* Root);
  virtual TComponent* GetChildOwner();
  virtual void SetParentComponent(TComponent* Value);

 protected:
  // An owned component arrived (opInsert) or is going (opRemove). The owner
  // tells each component it owns, then itself: of an arrival those owned up
  // to and including the newcomer, of a removal all the others. A newcomer
  // made while its owner is loading is announced by TReader::Finish, fully
  // built; otherwise from its TComponent constructor, where its own class is
  // not built yet. A component going is already destroyed down to
  // TComponent. Components that asked for FreeNotification hear of it too.
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  void SetComponentState(TComponentState Value) { state_ = Value; }

 private:
  friend class TReader;
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  void ValidateRename(TComponent* AComponent, const std::string& CurName, const std::string& NewName) const;
  void AnnounceInsert(TComponent* AComponent);

  TComponent* owner_ = nullptr;
  std::string name_;
  int tag_ = 0;
  std::vector<TComponent*> components_;  // owned, in creation order
  std::vector<TComponent*> freeNotifies_;
  TComponentState state_;
  TReader* reader_ = nullptr;  // while this component is the root being read
};

// ---------------------------------------------------------------------------
// Collections: an owned list of items of one class (published properties
// whose value is a list of records). An item belongs to at most one
// collection; the collection frees its items.

class TCollection;

class TCollectionItem : public TPersistent {
  ORVO_CLASS(TCollectionItem, TPersistent)
  // Joins Collection when one is given.
  explicit TCollectionItem(TCollection* Collection = nullptr);
  // Leaves its collection.
  ~TCollectionItem() override;

  TCollection* Collection() const { return collection_; }
  // Leaves the old collection (if any) and joins the new one at its end.
  void SetCollection(TCollection* Value);
  // Unique within the collection, never reused by it.
  int ID() const { return id_; }
  int Index() const;
  void SetIndex(int Value);
  // The name an editor shows: the class name unless a class says better.
  virtual std::string DisplayName();

 protected:
  // Tells the collection that this item (or, AllItems, the whole list)
  // changed.
  void Changed(bool AllItems);

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
  int id_ = 0;
};

class TCollection : public TPersistent {
  ORVO_CLASS(TCollection, TPersistent)
  // Items are made by ItemClass's virtual constructor (a TCollectionItem
  // class that can be made without arguments).
  explicit TCollection(TClass ItemClass);
  ~TCollection() override;

  TClass ItemClass() const { return itemClass_; }
  int Count() const { return int(items_.size()); }
  TCollectionItem* Items(int Index) const;  // EListError out of range
  TCollectionItem* operator[](int Index) const { return Items(Index); }
  TCollectionItem* Add();
  TCollectionItem* Insert(int Index);
  void Delete(int Index);
  void Clear();
  TCollectionItem* FindItemID(int ID) const;

  // Changes inside an update are reported once, at its end.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  // From another collection: the same number of items, each assigned from
  // its counterpart.
  void Assign(TPersistent* Source) override;

  // What holds the collection (a component, for streaming); none here.
  virtual TPersistent* GetOwner() { return nullptr; }

 protected:
  // An item changed (null: the list or every item); nothing here.
  virtual void Update(TCollectionItem* Item) { (void)Item; }

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item, int Index);
  void RemoveItem(TCollectionItem* Item);
  void Changed(TCollectionItem* Item);

  TClass itemClass_;
  std::vector<TCollectionItem*> items_;
  int nextId_ = 0;
  int updateCount_ = 0;
};

// A collection that knows the component holding it.
class TOwnedCollection : public TCollection {
  ORVO_CLASS(TOwnedCollection, TCollection)
  TOwnedCollection(TPersistent* AOwner, TClass ItemClass) : TCollection(ItemClass), owner_(AOwner) {}
  TPersistent* GetOwner() override { return owner_; }

 private:
  TPersistent* owner_;
};

// The loading of a component tree built in code: while a TReader lives, its
// root and every component created with the root as owner carry csLoading and
// csReading, and their properties are set. Finish() then announces each
// newcomer (Notification opInsert, in creation order), clears csReading,
// calls ReadState of each (root first, then in creation order) and Loaded of
// each in the same order, which clears csLoading. The form's OnCreate follows
// (forms do it after Finish). A component freed on the way is skipped;
// components made during Finish are not part of the load. A reader destroyed
// without Finish() (an exception while building) clears the flags without
// calling Loaded.
//
// A reader made with a stream also reads a component stream into its root
// (see TStream::ReadComponent): the published properties, the properties a
// component defines (TFiler) and the children, which it makes by their
// registered classes and which load with the root.

// Property data a component streams besides its published properties: a
// value of the filer's kinds (DefineProperty) or a block of bytes
// (DefineBinaryProperty). A writer calls WriteData when HasData; a reader
// calls ReadData when the stream holds the property.
using TReaderProc = std::function<void(TReader* Reader)>;
using TWriterProc = std::function<void(TWriter* Writer)>;
using TStreamProc = std::function<void(TStream* Stream)>;

class TFiler {
 public:
  virtual ~TFiler() = default;
  virtual void DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                              bool HasData) = 0;
  virtual void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData,
                                    const TStreamProc& WriteData, bool HasData) = 0;
};

// The kinds of value in a component stream.
enum TValueType {
  vaNull, vaList, vaInt32, vaExtended, vaString, vaIdent, vaFalse, vaTrue, vaBinary, vaSet, vaNil, vaCollection
};

class TReader : public TFiler {
 public:
  explicit TReader(TComponent* Root);
  TReader(TComponent* Root, TStream* Stream);
  ~TReader() override;
  TReader(const TReader&) = delete;
  TReader& operator=(const TReader&) = delete;

  TComponent* Root() const { return root_; }
  void Finish();

  // Reads the stream's component into the root: its class must be the
  // root's. EReadError for a stream that is not a component stream, a
  // property that does not exist or a value of the wrong kind.
  void ReadRootComponent();
  // The values a defined property reads.
  TValueType NextValue();
  int ReadInteger();
  bool ReadBoolean();
  double ReadFloat();
  std::string ReadString();
  std::string ReadIdent();
  void ReadListBegin();
  bool EndOfList();
  void ReadListEnd();
  void SkipValue();

  void DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                            bool HasData) override;

 private:
  friend class TComponent;
  void Add(TComponent* Component);
  void Drop(TComponent* Component);
  bool Contains(TComponent* Component) const;
  void ClearFlags();
  void Release();

  TValueType ReadValue();
  void Expect(TValueType Type);
  std::string ReadStr();
  void ReadComponentData(TComponent* Instance);
  // Instance is a component or a collection item; Owner names it in errors.
  void ReadProperty(TPersistent* Instance, const std::string& Name, const std::string& Owner);
  void ReadCollection(TCollection* Collection, const std::string& Owner);
  void SkipCollection();
  void ReadPublished(TObject* Instance, const struct TPropInfo* Prop);
  [[noreturn]] void PropertyError(const std::string& Message);

  TComponent* root_;
  std::vector<TComponent*> loaded_;  // root first, then in creation order
  std::vector<TComponent*> owners_;  // read children of their own (GetChildOwner)
  bool finished_ = false;
  TStream* stream_ = nullptr;
  // The defined property being looked for, and whether one took it.
  std::string propName_;
  bool propFound_ = false;
  struct Fixup {
    TObject* instance;
    const struct TPropInfo* prop;
    std::string name;
  };
  std::vector<Fixup> fixups_;
  int depth_ = 0;
};

// Writes a component stream: a signature, then the root with its class
// name, name, published properties (ordinals, texts, numbers, methods of the
// root by name, references to components of the root by name, objects that
// are no components property by property, collections item by item),
// defined properties and children. Values left at null or unassigned are
// not written.
class TWriter : public TFiler {
 public:
  TWriter(TStream* Stream, TComponent* Root);
  TWriter(const TWriter&) = delete;
  TWriter& operator=(const TWriter&) = delete;

  TComponent* Root() const { return root_; }
  void WriteRootComponent();
  void WriteInteger(int Value);
  void WriteBoolean(bool Value);
  void WriteFloat(double Value);
  void WriteString(const std::string& Value);
  void WriteIdent(const std::string& Value);
  void WriteListBegin();
  void WriteListEnd();

  void DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                            bool HasData) override;

 private:
  void WriteValue(TValueType Type);
  void WriteStr(const std::string& Value);
  void WriteComponent(TComponent* Instance);
  void WriteProperties(TPersistent* Instance, const std::string& Prefix);
  void WriteCollection(TCollection* Collection);
  void WritePropName(const std::string& Name);

  TStream* stream_;
  TComponent* root_;
  std::string prefix_;
};

// Class references by name: RegisterClass makes a class findable for
// FindClass (raises EClassNotFound) and GetClass (null when unknown).
void RegisterClass(TClass Class);
void RegisterClasses(std::initializer_list<TClass> Classes);
TClass FindClass(const std::string& ClassName);
TClass GetClass(const std::string& ClassName);

// ---------------------------------------------------------------------------
// Lists.

// A list of untyped pointers; the list owns none of them.
class TList : public TObject {
  ORVO_CLASS(TList, TObject)
  TList() = default;
  ~TList() override;

  int Count() const { return int(items_.size()); }
  void* Items(int Index) const;
  void SetItems(int Index, void* Item);
  void* operator[](int Index) const { return Items(Index); }
  int Add(void* Item);
  void Insert(int Index, void* Item);
  void Delete(int Index);
  int Remove(void* Item);  // the index it had, -1 when absent
  int IndexOf(void* Item) const;
  void Exchange(int Index1, int Index2);
  void Move(int CurIndex, int NewIndex);
  void* First() const { return Items(0); }
  void* Last() const { return Items(Count() - 1); }
  void Pack();  // removes null entries
  void Sort(int (*Compare)(void* Item1, void* Item2));
  virtual void Clear();

 private:
  void CheckIndex(int Index) const;
  std::vector<void*> items_;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

// A TList behind a critical section, for lists shared between threads.
class TThreadList : public TObject {
  ORVO_CLASS(TThreadList, TObject)
  TThreadList();
  ~TThreadList() override;

  void Add(void* Item);  // by Duplicates (dupIgnore by default)
  void Remove(void* Item);
  void Clear();
  TList* LockList();
  void UnlockList();
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates Value) { duplicates_ = Value; }

 private:
  CRITICAL_SECTION lock_;
  TList list_;
  TDuplicates duplicates_ = dupIgnore;
};

// A growable array of bits.
class TBits : public TObject {
  ORVO_CLASS(TBits, TObject)
  int Size() const { return int(bits_.size()); }
  void SetSize(int Value);  // raises EBitsError when negative
  bool Bits(int Index) const;  // raises EBitsError out of range
  void SetBits(int Index, bool Value);  // grows the array as needed
  int OpenBit() const;  // the first clear bit; Size() when all are set

 private:
  std::vector<bool> bits_;
};

// ---------------------------------------------------------------------------
// String lists.

class TStrings : public TPersistent {
  ORVO_CLASS(TStrings, TPersistent)
  virtual int Count() const = 0;
  virtual std::string Strings(int Index) const = 0;
  virtual void SetStrings(int Index, const std::string& S);
  std::string operator[](int Index) const { return Strings(Index); }
  virtual TObject* Objects(int Index) const;
  virtual void SetObjects(int Index, TObject* Object);

  virtual int Add(const std::string& S);
  int AddObject(const std::string& S, TObject* Object);
  void AddStrings(TStrings* Strings);
  virtual void Insert(int Index, const std::string& S) = 0;
  void InsertObject(int Index, const std::string& S, TObject* Object);
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;
  virtual void Exchange(int Index1, int Index2);
  void Move(int CurIndex, int NewIndex);
  virtual int IndexOf(const std::string& S) const;  // ignoring case
  int IndexOfObject(TObject* Object) const;
  int IndexOfName(const std::string& Name) const;
  bool Equals(TStrings* Strings) const;

  // Every line followed by CR LF, the last one too. SetText splits at CR LF,
  // CR or LF.
  virtual std::string Text() const;
  virtual void SetText(const std::string& Value);
  // "Name=Value" lines.
  std::string Names(int Index) const;
  std::string Values(const std::string& Name) const;
  void SetValues(const std::string& Name, const std::string& Value);

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  virtual void LoadFromStream(TStream* Stream);
  virtual void SaveToStream(TStream* Stream) const;
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName) const;

  void Assign(TPersistent* Source) override;

 protected:
  virtual void SetUpdateState(bool Updating);
  [[noreturn]] static void Error(const char* Message, int Index);
  // The lines stream as the list property "Strings".
  void DefineProperties(TFiler* Filer) override;

 private:
  int updateCount_ = 0;
};

class TStringList : public TStrings {
  ORVO_CLASS(TStringList, TStrings)
  TStringList() = default;
  ~TStringList() override;

  int Count() const override { return int(items_.size()); }
  std::string Strings(int Index) const override;
  void SetStrings(int Index, const std::string& S) override;
  TObject* Objects(int Index) const override;
  void SetObjects(int Index, TObject* Object) override;

  // When sorted, the string goes to its place; Duplicates decides about an
  // equal one (ignoring case): ignored, accepted or EStringListError.
  int Add(const std::string& S) override;
  void Insert(int Index, const std::string& S) override;  // EStringListError when sorted
  void Delete(int Index) override;
  void Clear() override;
  void Exchange(int Index1, int Index2) override;
  int IndexOf(const std::string& S) const override;
  // Binary search of a sorted list (ignoring case): true when found; Index
  // is where S is or would go.
  bool Find(const std::string& S, int& Index) const;
  virtual void Sort();

  bool Sorted() const { return sorted_; }
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates Value) { duplicates_ = Value; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  virtual void Changed();
  virtual void Changing();
  void SetUpdateState(bool Updating) override;

 private:
  struct Item {
    std::string text;
    TObject* object = nullptr;  // not owned
  };
  void CheckIndex(int Index) const;
  void InsertItem(int Index, const std::string& S);
  std::vector<Item> items_;
  bool sorted_ = false;
  TDuplicates duplicates_ = dupIgnore;
};

// ---------------------------------------------------------------------------
// Streams.

enum TSeekOrigin { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

class TStream : public TObject {
  ORVO_CLASS(TStream, TObject)
  // Transfer up to Count bytes; return how many moved.
  virtual int Read(void* Buffer, int Count) = 0;
  virtual int Write(const void* Buffer, int Count) = 0;
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  // Exactly Count bytes, or EReadError / EWriteError.
  void ReadBuffer(void* Buffer, int Count);
  void WriteBuffer(const void* Buffer, int Count);
  // Copies Count bytes from Source's position; Count 0 copies all of Source
  // from its beginning. Returns the bytes copied.
  int64_t CopyFrom(TStream* Source, int64_t Count);

  // Component streams (TWriter, TReader): Instance and its children. Reading
  // into null makes the component by its registered class, without owner.
  void WriteComponent(TComponent* Instance);
  TComponent* ReadComponent(TComponent* Instance);

  int64_t Position() { return Seek(0, soFromCurrent); }
  void SetPosition(int64_t Value) { Seek(Value, soFromBeginning); }
  virtual int64_t Size();
  virtual void SetSize(int64_t NewSize);
};

// A stream over an open file handle, which it does not close.
class THandleStream : public TStream {
  ORVO_CLASS(THandleStream, TStream)
  explicit THandleStream(HANDLE AHandle) : handle_(AHandle) {}
  HANDLE Handle() const { return handle_; }
  int Read(void* Buffer, int Count) override;
  int Write(const void* Buffer, int Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;

 protected:
  HANDLE handle_;
};

// Open modes: one access mode, or'ed with one share mode; fmCreate makes a
// new (or empties an existing) file for reading and writing.
enum : unsigned {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFFFF,
};

// A file stream that owns its handle. Raises EFOpenError "Cannot open file
// NAME" or EFCreateError "Cannot create file NAME".
class TFileStream : public THandleStream {
  ORVO_CLASS(TFileStream, THandleStream)
  TFileStream(const std::string& FileName, unsigned Mode);
  ~TFileStream() override;
  const std::string& FileName() const { return fileName_; }

 private:
  std::string fileName_;
};

// A stream in memory that grows as it is written.
class TMemoryStream : public TStream {
  ORVO_CLASS(TMemoryStream, TStream)
  TMemoryStream() = default;
  ~TMemoryStream() override;

  void* Memory() { return data_.empty() ? nullptr : data_.data(); }
  const void* Memory() const { return data_.empty() ? nullptr : data_.data(); }
  int Read(void* Buffer, int Count) override;
  int Write(const void* Buffer, int Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return int64_t(data_.size()); }
  void SetSize(int64_t NewSize) override;
  void Clear();
  void LoadFromStream(TStream* Stream);
  void LoadFromFile(const std::string& FileName);
  void SaveToStream(TStream* Stream) const;
  void SaveToFile(const std::string& FileName) const;

 private:
  std::vector<unsigned char> data_;
  int64_t position_ = 0;
};

// A memory stream over a string.
class TStringStream : public TStream {
  ORVO_CLASS(TStringStream, TStream)
  explicit TStringStream(std::string Data = {}) : data_(std::move(Data)) {}
  const std::string& DataString() const { return data_; }
  int Read(void* Buffer, int Count) override;
  int Write(const void* Buffer, int Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;

 private:
  std::string data_;
  int64_t position_ = 0;
};

// ---------------------------------------------------------------------------
// The seam with the application object (TApplication, forms.h), which this
// core does not see. The library catches every exception at a window
// procedure, hook, timer or thread boundary and hands it to the application's
// handler. The application object, when it is made:
//   - installs its HandleException with SetApplicationExceptionHandler;
//   - calls StartSynchronizeWindow: the synchronisation window is its own;
// and when it is destroyed, after its forms and components:
//   - calls StopSynchronizeWindow last, so that a late Synchronize fails fast;
//   - puts the previous handler back.
// Without an application object the defaults stand in: ShowException as the
// handler (a message box titled with the program's name; EAbort is silent),
// and the first TThread made in the GUI thread creates the window.

using TExceptionHandler = std::function<void(TObject* Sender, std::exception_ptr E)>;
// Installs a handler; an empty one restores the default. Returns the old one.
TExceptionHandler SetApplicationExceptionHandler(TExceptionHandler Handler);
// Call inside a catch block: passes the current exception to the handler.
// Never throws.
void ApplicationHandleException(TObject* Sender) noexcept;
// The message box the default handler shows.
void ShowException(const std::exception_ptr& E);

// The GUI thread: the thread that started the program.
extern DWORD MainThreadID;

// ---------------------------------------------------------------------------
// Message windows: a hidden window whose messages go to a method. The method
// sets Result (for unhandled messages, DefWindowProc's). An exception from it
// goes to the application's handler.

struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};
using TWndMethod = std::function<void(TMessage& Message)>;

// A hidden window whose Method receives what is sent or posted to it; freed
// with DeallocateHWnd. AllocateHWnd's is top-level and hears broadcasts
// (settings, end of session); AllocateMessageHWnd's is message-only: it hears
// none, but costs a fraction to make, as the display never learns of it
// (for timers and hot keys, which a window or document makes several of).
HWND AllocateHWnd(TWndMethod Method);
HWND AllocateMessageHWnd(TWndMethod Method);
void DeallocateHWnd(HWND Wnd);

// ---------------------------------------------------------------------------
// Threads.

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// A thread object. It is always created suspended (a C++ base cannot start a
// thread before the derived object exists): Resume() starts Execute; Resume
// and Suspend count. With FreeOnTerminate the object deletes itself when
// Execute ends (it may be gone as soon as Resume returns); otherwise the
// owner deletes it, which terminates and waits for a running thread (a class
// whose Execute uses its own members does that in its own destructor, before
// they go) and never runs a thread that was not started. An exception that
// escapes Execute ends the thread and is kept in FatalException.
class TThread : public TObject {
  ORVO_CLASS(TThread, TObject)
  TThread();
  ~TThread() override;

  void Resume();
  void Suspend();
  void Terminate() { terminated_ = true; }
  // Waits for the end of Execute; in the GUI thread it keeps running
  // synchronised calls meanwhile. Returns ReturnValue.
  DWORD WaitFor();

  bool Suspended() const { return suspended_; }
  bool Terminated() const { return terminated_; }
  bool Finished() const { return finished_; }
  bool FreeOnTerminate() const { return freeOnTerminate_; }
  void SetFreeOnTerminate(bool Value) { freeOnTerminate_ = Value; }
  TThreadPriority Priority() const;
  void SetPriority(TThreadPriority Value);
  HANDLE Handle() const { return handle_; }
  DWORD ThreadID() const { return threadId_; }
  DWORD ReturnValue() const { return returnValue_; }
  std::exception_ptr FatalException() const { return fatalException_; }

  // Runs in the GUI thread (through Synchronize) after Execute ends.
  TNotifyEvent OnTerminate;

  // Runs Method in the GUI thread and waits for it; an exception it raises
  // is raised again here. From the GUI thread itself Method just runs.
  // Raises EThread when the synchronisation window is gone.
  static void Synchronize(const std::function<void()>& Method);

 protected:
  virtual void Execute() = 0;
  void SetReturnValue(DWORD Value) { returnValue_ = Value; }

 private:
  static DWORD WINAPI ThreadProc(LPVOID Parameter);

  HANDLE handle_ = nullptr;
  DWORD threadId_ = 0;
  volatile bool terminated_ = false;
  volatile bool finished_ = false;
  bool suspended_ = true;
  int suspendCount_ = 1;  // Resume calls still needed to run
  bool started_ = false;
  bool freeOnTerminate_ = false;
  DWORD returnValue_ = 0;
  std::exception_ptr fatalException_;
};

// The synchronisation window: a hidden window of the GUI thread to which
// TThread::Synchronize sends message 0x8FFF; the request runs wherever the
// GUI thread checks its messages (its loop, a modal loop, a message box, the
// pumps below). The application object makes it at start and destroys it
// last (see above); after that Synchronize raises EThread at once, and a
// request still waiting is refused with EThread.
inline constexpr UINT CM_EXECPROC = 0x8FFF;
void StartSynchronizeWindow();  // GUI thread only; nothing when it exists
void StopSynchronizeWindow();
bool SynchronizeWindowActive();
// The filtered pump: runs the pending Synchronize requests; every posted
// message other than 0x8FFF stays in the queue.
void CheckSynchronize();
// Waits for a handle while running Synchronize requests (and no other
// messages). Returns WAIT_OBJECT_0 or WAIT_TIMEOUT.
DWORD WaitWithSynchronize(HANDLE Handle, DWORD Timeout = INFINITE);
