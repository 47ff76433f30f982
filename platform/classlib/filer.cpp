// Component streams: TWriter writes a component with its properties and
// children, TReader reads them back into a component that loads meanwhile.
//
// Layout: "OCF1", then a component: class name, name, properties (name and
// value) ended by an empty name, children (components) ended by an empty
// class name. Texts are a 4-byte length and their characters; numbers are
// little-endian.
#include <algorithm>
#include <cstring>

#include "classes.h"
#include "typinfo.h"

namespace {

constexpr char kSignature[4] = {'O', 'C', 'F', '1'};
// Limits nested components, lists and collections when reading, and the dots in a property path
// when writing.
constexpr int kMaxDepth = 64;

// "Font.Name" gives "Font" and "Name"; a name without a dot gives itself. The result has at least
// one part, which lets ReadProperty use back() unchecked.
std::vector<std::string> SplitName(const std::string& Name) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = Name.find('.', start);
    parts.push_back(Name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

// One level deeper into nested data for the life of the object; data
// nested deeper than kMaxDepth is refused.
struct TNesting {
  int& depth;
  explicit TNesting(int& Depth) : depth(Depth) {
    // Thrown before the count goes up: the destructor does not run for an object whose constructor
    // threw, so the depth stays balanced.
    if (depth >= kMaxDepth) throw EReadError("Invalid stream format");
    ++depth;
  }
  ~TNesting() { --depth; }
  TNesting(const TNesting&) = delete;
  TNesting& operator=(const TNesting&) = delete;
};

}  // namespace

// ---------------------------------------------------------------------------
// TWriter

TWriter::TWriter(TStream* Stream, TComponent* Root) : stream_(Stream), root_(Root) {}

void TWriter::WriteValue(TValueType Type) {
  const uint8_t b = uint8_t(Type);
  stream_->WriteBuffer(&b, 1);
}

// Writes no type tag, so the reader must know that a text comes next. "Top" becomes 03 00 00 00
// and three characters; an empty text is four zero bytes and serves as the end mark of properties,
// sets and children.
void TWriter::WriteStr(const std::string& Value) {
  const int32_t n = int32_t(Value.size());
  stream_->WriteBuffer(&n, 4);
  stream_->WriteBuffer(Value.data(), n);
}

void TWriter::WriteInteger(int Value) {
  WriteValue(vaInt32);
  const int32_t v = Value;
  stream_->WriteBuffer(&v, 4);
}

void TWriter::WriteBoolean(bool Value) { WriteValue(Value ? vaTrue : vaFalse); }

void TWriter::WriteFloat(double Value) {
  // The tag says extended, but the payload is an 8-byte double; ReadFloat and SkipValue both count
  // on 8.
  WriteValue(vaExtended);
  stream_->WriteBuffer(&Value, 8);
}

void TWriter::WriteString(const std::string& Value) {
  WriteValue(vaString);
  WriteStr(Value);
}

void TWriter::WriteIdent(const std::string& Value) {
  WriteValue(vaIdent);
  WriteStr(Value);
}

void TWriter::WriteListBegin() { WriteValue(vaList); }

// vaNull closes collections as well as lists, which is why EndOfList can serve both.
void TWriter::WriteListEnd() { WriteValue(vaNull); }

void TWriter::WritePropName(const std::string& Name) { WriteStr(Name); }

void TWriter::DefineProperty(const std::string& Name, const TReaderProc&, const TWriterProc& WriteData,
                             bool HasData) {
  if (!HasData || !WriteData) return;
  // prefix_ is the path of the object whose DefineProperties is running, so "Strings" inside
  // "Items." is stored as "Items.Strings". WriteData must write just what its ReadData consumes,
  // as the next property name follows directly.
  WritePropName(prefix_ + Name);
  WriteData(this);
}

void TWriter::DefineBinaryProperty(const std::string& Name, const TStreamProc&, const TStreamProc& WriteData,
                                   bool HasData) {
  if (!HasData || !WriteData) return;
  WritePropName(prefix_ + Name);
  // Gathered in memory first because the length stands before the data. Length and bytes have the
  // form of WriteStr, so the reader can fetch them with ReadStr.
  TMemoryStream data;
  WriteData(&data);
  WriteValue(vaBinary);
  const int32_t n = int32_t(data.Size());
  stream_->WriteBuffer(&n, 4);
  stream_->WriteBuffer(data.Memory(), n);
}

void TWriter::WriteProperties(TPersistent* Instance, const std::string& Prefix) {
  // Stops objects that contain each other in a circle from recursing without end; "Font." counts
  // as one dot.
  if (std::count(Prefix.begin(), Prefix.end(), '.') > kMaxDepth) return;
  const bool component = dynamic_cast<TComponent*>(Instance) != nullptr;
  for (PPropInfo prop : GetPropList(Instance)) {
    const std::string name = Prefix + prop->Name;
    PTypeInfo type = prop->PropType;
    // The name is the component's own; read-only values cannot come back.
    if (component && Prefix.empty() && SameText(prop->Name, "Name")) continue;
    // Each case decides whether to store the property before it writes the name: a name without a
    // value would make the reader take the next name for a value.
    switch (type->Kind) {
      case tkInteger: {
        if (!prop->SetOrd) break;
        const int v = prop->GetOrd(Instance);
        std::string ident;
        WritePropName(name);
        // A registered identifier is preferred to the bare number; ReadPublished accepts either.
        if (TIntToIdent toIdent = FindIntToIdent(type); toIdent && toIdent(v, ident)) WriteIdent(ident);
        else WriteInteger(v);
        break;
      }
      case tkChar:
        if (!prop->SetOrd) break;
        WritePropName(name);
        WriteString(std::string(1, char(prop->GetOrd(Instance))));
        break;
      case tkEnumeration:
        if (!prop->SetOrd) break;
        WritePropName(name);
        if (type == TypeInfo<bool>()) WriteBoolean(prop->GetOrd(Instance) != 0);
        else WriteIdent(GetEnumName(type, prop->GetOrd(Instance)));
        break;
      case tkSet: {
        if (!prop->SetOrd) break;
        const uint32_t mask = uint32_t(prop->GetOrd(Instance));
        WritePropName(name);
        WriteValue(vaSet);
        // Elements are stored by name, so the stream does not depend on their order. With elements
        // numbered from 0, a mask of 5 writes the names of 0 and 2, then the empty text.
        for (int i = type->CompType->MinValue; i <= type->CompType->MaxValue && i < 32; ++i)
          if (mask & (uint32_t(1) << i)) WriteStr(GetEnumName(type->CompType, i));
        WriteStr("");
        break;
      }
      case tkFloat:
        if (!prop->SetFloat) break;
        WritePropName(name);
        WriteFloat(prop->GetFloat(Instance));
        break;
      case tkString:
      case tkLString:
        if (!prop->SetStr) break;
        WritePropName(name);
        WriteString(prop->GetStr(Instance));
        break;
      case tkClass: {
        TObject* value = prop->GetObject(Instance);
        if (!value) break;
        if (auto* c = dynamic_cast<TComponent*>(value)) {
          // References to the root and to what it owns, by name; others
          // (components of other roots) are not stored.
          if (!prop->SetObject || c->Name().empty()) break;
          if (c != root_ && c->Owner() != root_) break;
          WritePropName(name);
          WriteIdent(c->Name());
        } else if (auto* collection = dynamic_cast<TCollection*>(value)) {
          WritePropName(name);
          WriteCollection(collection);
        } else if (auto* p = dynamic_cast<TPersistent*>(value)) {
          // A nested object gets no record of its own: its properties are flattened into dotted
          // names such as "Font.Size". It needs no setter, since reading fills the object already
          // there.
          WriteProperties(p, name + ".");
        }
        break;
      }
      case tkMethod: {
        if (!prop->SetMethod) break;
        const TMethod m = prop->GetMethod(Instance);
        // Only handlers of the root are stored, because the reader looks the name up in its own
        // root.
        if (!m.Assigned() || m.Data != root_) break;
        const std::string method = MethodName(m);
        if (method.empty()) break;
        WritePropName(name);
        WriteIdent(method);
        break;
      }
      default:
        break;
    }
  }
  const std::string saved = prefix_;
  // Set only now, since the nested calls above use prefix_ for their own paths, and restored for
  // the caller afterwards.
  prefix_ = Prefix;
  Instance->DefineProperties(this);
  prefix_ = saved;
}

// vaCollection, then each item as a list of its properties (names and
// values, ended by an empty name), then vaNull.
void TWriter::WriteCollection(TCollection* Collection) {
  WriteValue(vaCollection);
  for (int i = 0; i < Collection->Count(); ++i) {
    WriteValue(vaList);
    // Names within an item start at the item and not at the collection's path; ReadCollection
    // resolves them with the item as the instance.
    const std::string saved = prefix_;
    prefix_.clear();
    WriteProperties(Collection->Items(i), "");
    prefix_ = saved;
    WriteStr("");
  }
  WriteValue(vaNull);
}

void TWriter::WriteComponent(TComponent* Instance) {
  WriteStr(Instance->ClassName());
  WriteStr(Instance->Name());
  WriteProperties(Instance, "");
  WriteStr("");
  // Children follow the properties and recurse in the same form. A property can therefore name a
  // component that comes later in the stream, which the reader settles with its fixups.
  Instance->GetChildren([this](TComponent* Child) { WriteComponent(Child); }, root_);
  WriteStr("");
}

void TWriter::WriteRootComponent() {
  stream_->WriteBuffer(kSignature, 4);
  WriteComponent(root_);
}

// ---------------------------------------------------------------------------
// TReader

TReader::TReader(TComponent* Root, TStream* Stream) : TReader(Root) { stream_ = Stream; }

// Does not return. Callers rely on that and use the value they have just tested without another
// check.
void TReader::PropertyError(const std::string& Message) { throw EReadError(Message); }

TValueType TReader::ReadValue() {
  uint8_t b;
  stream_->ReadBuffer(&b, 1);
  if (b > vaCollection) PropertyError("Invalid property value");
  return TValueType(b);
}

TValueType TReader::NextValue() {
  const TValueType type = ReadValue();
  // Steps back over the tag, so a peek leaves the position unchanged; the stream must be able to
  // seek.
  stream_->Seek(-1, soFromCurrent);
  return type;
}

void TReader::Expect(TValueType Type) {
  if (ReadValue() != Type) PropertyError("Invalid property value");
}

std::string TReader::ReadStr() {
  int32_t n;
  stream_->ReadBuffer(&n, 4);
  // A length beyond the stream is a short stream, found before allocating.
  if (n < 0 || n > stream_->Size() - stream_->Position()) throw EReadError("Stream read error");
  std::string s(size_t(n), '\0');
  stream_->ReadBuffer(s.data(), n);
  return s;
}

int TReader::ReadInteger() {
  Expect(vaInt32);
  int32_t v;
  stream_->ReadBuffer(&v, 4);
  return v;
}

bool TReader::ReadBoolean() {
  const TValueType type = ReadValue();
  if (type != vaFalse && type != vaTrue) PropertyError("Invalid property value");
  return type == vaTrue;
}

double TReader::ReadFloat() {
  const TValueType type = ReadValue();
  // A whole number stored as an integer is accepted for a float property.
  if (type == vaInt32) {
    int32_t v;
    stream_->ReadBuffer(&v, 4);
    return v;
  }
  if (type != vaExtended) PropertyError("Invalid property value");
  double v;
  stream_->ReadBuffer(&v, 8);
  return v;
}

std::string TReader::ReadString() {
  Expect(vaString);
  return ReadStr();
}

std::string TReader::ReadIdent() {
  Expect(vaIdent);
  return ReadStr();
}

void TReader::ReadListBegin() { Expect(vaList); }

// Only peeks: the end mark stays in the stream for ReadListEnd to consume.
bool TReader::EndOfList() { return NextValue() == vaNull; }

void TReader::ReadListEnd() { Expect(vaNull); }

// Must consume exactly one value, or the next property name is read from the wrong place. Tags
// that reach the default case carry no payload here.
void TReader::SkipValue() {
  switch (ReadValue()) {
    case vaList: {
      TNesting nesting(depth_);
      while (!EndOfList()) SkipValue();
      ReadListEnd();
      break;
    }
    case vaInt32:
      stream_->Seek(4, soFromCurrent);
      break;
    case vaExtended:
      stream_->Seek(8, soFromCurrent);
      break;
    case vaString:
    case vaIdent:
    case vaBinary:
      // Texts, identifiers and binary data share the same length and bytes, so one read passes
      // over the three.
      ReadStr();
      break;
    case vaSet:
      while (!ReadStr().empty()) {
      }
      break;
    case vaCollection:
      // SkipCollection expects the tag itself, so the one just read is given back.
      stream_->Seek(-1, soFromCurrent);
      SkipCollection();
      break;
    default:
      break;
  }
}

void TReader::SkipCollection() {
  TNesting nesting(depth_);
  Expect(vaCollection);
  while (!EndOfList()) {
    Expect(vaList);
    while (!ReadStr().empty()) SkipValue();
  }
  ReadListEnd();
}

void TReader::ReadCollection(TCollection* Collection, const std::string& Owner) {
  TNesting nesting(depth_);
  Expect(vaCollection);
  Collection->BeginUpdate();
  try {
    // The stored items replace those the collection already had. If reading fails midway the old
    // ones are gone, but the update is still closed.
    Collection->Clear();
    while (!EndOfList()) {
      Expect(vaList);
      TCollectionItem* item = Collection->Add();
      for (std::string prop = ReadStr(); !prop.empty(); prop = ReadStr()) ReadProperty(item, prop, Owner);
    }
    ReadListEnd();
  } catch (...) {
    Collection->EndUpdate();
    throw;
  }
  Collection->EndUpdate();
}

void TReader::DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc&, bool) {
  // The object's DefineProperties offers its names one after another; the first that matches
  // propName_ takes the value, and later calls do nothing.
  if (propFound_ || !SameText(Name, propName_)) return;
  propFound_ = true;
  if (ReadData) ReadData(this);
  else SkipValue();
}

void TReader::DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData, const TStreamProc&,
                                   bool) {
  if (propFound_ || !SameText(Name, propName_)) return;
  propFound_ = true;
  Expect(vaBinary);
  // ReadData gets a copy of just these bytes, at position 0, so it cannot run on into the next
  // property however much it reads.
  TMemoryStream data;
  const std::string bytes = ReadStr();
  data.WriteBuffer(bytes.data(), int(bytes.size()));
  data.SetPosition(0);
  if (ReadData) ReadData(&data);
}

void TReader::ReadPublished(TObject* Instance, PPropInfo Prop) {
  PTypeInfo type = Prop->PropType;
  // The declared type decides what is read, and a value with an unsuitable tag is an error rather
  // than being converted; integers for floats are the exception.
  switch (type->Kind) {
    case tkInteger: {
      if (NextValue() == vaIdent) {
        const std::string ident = ReadIdent();
        int v = 0;
        TIdentToInt toInt = FindIdentToInt(type);
        if (!toInt || !toInt(ident, v)) PropertyError("Invalid property value");
        SetOrdProp(Instance, Prop, v);
      } else {
        SetOrdProp(Instance, Prop, ReadInteger());
      }
      break;
    }
    case tkChar: {
      const std::string s = ReadString();
      if (s.size() != 1) PropertyError("Invalid property value");
      // Through uint8_t a character above 127 stays positive: byte E9 gives 233 and not -23.
      SetOrdProp(Instance, Prop, uint8_t(s[0]));
      break;
    }
    case tkEnumeration:
      if (type == TypeInfo<bool>()) {
        SetOrdProp(Instance, Prop, ReadBoolean() ? 1 : 0);
      } else {
        const int v = GetEnumValue(type, ReadIdent());
        if (v < 0) PropertyError("Invalid property value");
        SetOrdProp(Instance, Prop, v);
      }
      break;
    case tkSet: {
      Expect(vaSet);
      uint32_t mask = 0;
      for (std::string ident = ReadStr(); !ident.empty(); ident = ReadStr()) {
        const int v = GetEnumValue(type->CompType, ident);
        // Refuses unknown names and elements that have no bit in the 32-bit mask; shifting by 32
        // or more would be undefined.
        if (v < 0 || v >= 32) PropertyError("Invalid property value");
        mask |= uint32_t(1) << v;
      }
      SetOrdProp(Instance, Prop, int(mask));
      break;
    }
    case tkFloat:
      SetFloatProp(Instance, Prop, ReadFloat());
      break;
    case tkString:
    case tkLString:
      SetStrProp(Instance, Prop, ReadString());
      break;
    case tkClass:
      if (NextValue() == vaNil) {
        ReadValue();
        SetObjectProp(Instance, Prop, nullptr);
      } else if (NextValue() == vaCollection) {
        // Items are read into the collection the instance already holds; none is created here.
        auto* collection = dynamic_cast<TCollection*>(Prop->GetObject(Instance));
        if (!collection) PropertyError("Invalid property value");
        const auto* component = dynamic_cast<TComponent*>(Instance);
        ReadCollection(collection, component ? component->Name() : Prop->Name);
      } else {
        // Resolved once every component of the stream exists.
        fixups_.push_back({Instance, Prop, ReadIdent()});
      }
      break;
    case tkMethod:
      if (NextValue() == vaNil) {
        ReadValue();
        SetMethodProp(Instance, Prop, TMethod());
      } else {
        const std::string name = ReadIdent();
        const TMethod m = MethodAddress(root_, name);
        // An unknown method stops the reading, whereas a reference to an unknown component is
        // passed over when the fixups are applied.
        if (!m.Assigned()) PropertyError("Method " + name + " not found");
        SetMethodProp(Instance, Prop, m);
      }
      break;
    default:
      PropertyError("Invalid property value");
  }
}

void TReader::ReadProperty(TPersistent* Instance, const std::string& name, const std::string& Owner) {
  try {
    std::vector<std::string> parts = SplitName(name);
    TObject* object = Instance;
    // Walks to the object that holds the last part: for "Font.Size" it moves from the instance to
    // its Font and leaves "Size" to be set.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      PPropInfo prop = GetPropInfo(object, parts[i]);
      TObject* inner = prop && prop->PropType->Kind == tkClass ? prop->GetObject(object) : nullptr;
      // A path may not lead through another component. The writer stores those by name only, so
      // their properties belong to their own record.
      if (!inner || dynamic_cast<TComponent*>(inner) || !dynamic_cast<TPersistent*>(inner))
        PropertyError("Property " + parts[i] + " does not exist");
      object = inner;
    }
    // Defined properties first, then the published ones.
    propName_ = parts.back();
    propFound_ = false;
    // The cast holds because the walk starts at a TPersistent and admits nothing else.
    static_cast<TPersistent*>(object)->DefineProperties(this);
    // The result is taken and the search state cleared before ReadPublished, which comes back into
    // ReadProperty for the items of a collection.
    const bool found = propFound_;
    propName_.clear();
    propFound_ = false;
    if (found) return;
    PPropInfo prop = GetPropInfo(object, parts.back());
    if (!prop) PropertyError("Property " + parts.back() + " does not exist");
    ReadPublished(object, prop);
  } catch (const EReadError&) {
    // Already a read error, so it passes unchanged; an error inside a collection item is not
    // wrapped again at each level.
    throw;
  } catch (const Exception& e) {
    // Errors from setters become read errors that tell the place, such as "Error reading
    // Form1.Font.Size: " and the setter's message.
    throw EReadError("Error reading " + Owner + "." + name + ": " + e.Message());
  }
}

// The caller has already read the class name, which it needed to create or check the instance.
void TReader::ReadComponentData(TComponent* Instance) {
  TNesting nesting(depth_);

  const std::string name = ReadStr();
  // A root that already has a name keeps it, and the stored one is read and dropped; children take
  // theirs from the stream.
  if (Instance != root_ || Instance->Name().empty()) Instance->SetName(name);
  for (std::string prop = ReadStr(); !prop.empty(); prop = ReadStr()) ReadProperty(Instance, prop, Instance->Name());
  for (std::string cls = ReadStr(); !cls.empty(); cls = ReadStr()) {
    TClass childClass = GetClass(cls);
    if (!childClass) throw EReadError("Class " + cls + " not found");
    TComponent* owner = Instance->GetChildOwner();
    if (!owner) owner = root_;
    // An owner that already has a reader is left alone, so each one is claimed and noted in
    // owners_ once.
    if (owner != root_ && !owner->reader_) {
      // Children owned by another component load with this stream too.
      owner->reader_ = this;
      owners_.push_back(owner);
    }
    TComponent* child = childClass->CreateComponent(owner);
    // Creating the child may already have added it to this reader; the test keeps it from being
    // listed twice.
    if (!Contains(child)) Add(child);
    // Done before the child's own data is read, so its property setters run after the parent has
    // been given.
    child->SetParentComponent(Instance);
    ReadComponentData(child);
  }
}

void TReader::ReadRootComponent() {
  // A reader can be constructed with a root alone, without a stream.
  if (!stream_) throw EInvalidOperation("The reader has no stream");
  char signature[4];
  stream_->ReadBuffer(signature, 4);
  if (std::memcmp(signature, kSignature, 4) != 0) throw EReadError("Invalid stream format");
  const std::string cls = ReadStr();
  // The class must match by name exactly; a stream of a descendant is refused too.
  if (cls != root_->ClassName()) throw EReadError("Invalid stream format: " + cls + " is no " + root_->ClassName());
  ReadComponentData(root_);
  std::vector<Fixup> fixups;
  // Moved to a local list, so none is left over in the reader if a setter throws below.
  fixups.swap(fixups_);
  for (const Fixup& f : fixups) {
    // The root is tested first because it is not among the components it owns, yet the writer
    // stores references to it as well.
    TComponent* target = SameText(f.name, root_->Name()) ? root_ : root_->FindComponent(f.name);
    if (!target) continue;  // a component this stream does not hold
    try {
      SetObjectProp(f.instance, f.prop, target);
    } catch (const Exception& e) {
      throw EReadError("Error reading " + f.prop->Name + ": " + e.Message());
    }
  }
}

// ---------------------------------------------------------------------------
// TStream

void TStream::WriteComponent(TComponent* Instance) {
  // The instance is the root of its own stream: references to components it does not own, and
  // handlers of other objects, are left out.
  TWriter writer(this, Instance);
  writer.WriteRootComponent();
}

TComponent* TStream::ReadComponent(TComponent* Instance) {
  TComponent* made = nullptr;
  if (!Instance) {
    // Without an instance the class name is read ahead to create one, then the position is put
    // back, since ReadRootComponent reads the signature and class again.
    const int64_t at = Position();
    char signature[4];
    ReadBuffer(signature, 4);
    int32_t n;
    ReadBuffer(&n, 4);
    // The length is checked before the text is allocated; a class name may have 1 to 255
    // characters.
    if (std::memcmp(signature, kSignature, 4) != 0 || n <= 0 || n > 255) throw EReadError("Invalid stream format");
    std::string cls(size_t(n), '\0');
    ReadBuffer(cls.data(), n);
    SetPosition(at);
    TClass c = GetClass(cls);
    if (!c) throw EReadError("Class " + cls + " not found");
    // Made without an owner, so the caller must delete the returned component.
    made = c->CreateComponent(nullptr);
    Instance = made;
  }
  try {
    TReader reader(Instance, this);
    reader.ReadRootComponent();
    reader.Finish();
  } catch (...) {
    // Only a component made here is deleted; for one passed in, made is null and the delete does
    // nothing. The reader has already been destroyed by then, being local to the try block.
    delete made;
    throw;
  }
  return Instance;
}
