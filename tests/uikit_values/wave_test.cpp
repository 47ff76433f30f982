// The wave value object: loading and checking WAVE files made by Python's
// wave module, plain and compressed blocks, the "Data" property in a
// component stream, Assign, and the failures that leave the data as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosttools.h"
#include "jovwave.h"
#include "scratch.h"
#include "streamblocks.h"

using namespace orvo::test;

namespace {

// An empty wave has no stream at all, so null is accepted and gives an empty string. The length is
// passed along because the sound contains zero bytes. Size() is not const, hence the cast.
std::string Bytes(const TMemoryStream* s) {
  return s ? std::string(static_cast<const char*>(s->Memory()), size_t(const_cast<TMemoryStream*>(s)->Size())) : "";
}

std::string FileBytes(const std::string& name) {
  TMemoryStream m;
  m.LoadFromFile(name);
  return Bytes(&m);
}

// A mono 8 kHz 16-bit wave of a few hundred samples, written by Python.
std::string MakeWave(const ScratchDir& dir, const std::string& name, int frames) {
  // The host's Python gets the Unix form of the path, while the returned name is the one the
  // tested program uses. Each frame is one 16-bit sample, so 400 frames are 800 bytes after a
  // header of 44, and the peak of 8000 fits the range.
  const std::string script =
      "import wave,math\n"
      "w=wave.open('" + dir.UnixFile(name) + "','wb')\n"
      "w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)\n"
      "w.writeframes(b''.join(int(8000*math.sin(i/5)).to_bytes(2,'little',signed=True) for i in range(" +
      std::to_string(frames) + ")))\n"
      "w.close()\n";
  HostResult r = RunHost(std::string(kHostPython) + " -c " + ShellQuote(script));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return dir.File(name);
}

class Wave : public ::testing::Test {
 protected:
  // Runs before each test, so every test has a file of its own and may do with it what it likes.
  void SetUp() override { file = MakeWave(dir, "tone.wav", 400); }
  ScratchDir dir;
  std::string file;
};

TEST_F(Wave, LoadsAFileAndSavesItUnchanged) {
  TJovWave wave;
  int changes = 0;
  wave.OnChange = [&](TObject*) { ++changes; };
  // The size of an empty wave is asked too, which has to work without any stream behind it.
  EXPECT_TRUE(wave.IsEmpty());
  EXPECT_EQ(wave.Size(), 0);
  wave.LoadFromFile(file);
  EXPECT_EQ(changes, 1);
  const std::string original = FileBytes(file);
  EXPECT_EQ(wave.Size(), int(original.size()));
  EXPECT_FALSE(wave.IsEmpty());
  TMemoryStream out;
  wave.SaveToStream(&out);
  EXPECT_EQ(Bytes(&out), original);
  wave.SaveToFile(dir.File("copy.wav"));
  EXPECT_EQ(FileBytes(dir.File("copy.wav")), original);

  TJovWave byName(file);
  EXPECT_EQ(byName.Size(), wave.Size());
}

TEST_F(Wave, LoadsFromTheStreamsPosition) {
  TMemoryStream s;
  // Four foreign bytes stand before the sound. Loading has to start at the stream's position, so
  // they must not turn up in the wave.
  s.WriteBuffer("junk", 4);
  TMemoryStream f;
  f.LoadFromFile(file);
  s.WriteBuffer(f.Memory(), int(f.Size()));
  s.SetPosition(4);
  TJovWave wave;
  wave.LoadFromStream(&s);
  EXPECT_EQ(Bytes(wave.Data()), Bytes(&f));
}

TEST_F(Wave, RefusedDataLeavesTheWaveAsItWas) {
  TJovWave wave;
  wave.LoadFromFile(file);
  const std::string before = Bytes(wave.Data());
  // Forty bytes are enough for the header: "RIFF" at 0, the form type at 8 and the first chunk's
  // name at 12. Each bad header below overwrites just one of these three.
  std::string wave40 = before.substr(0, 40);
  struct Case {
    const char* name;
    std::string data;
    bool invalid;  // EInvalidWave, else EErrorCheckingWave
  };
  // Two kinds of failure are told apart: a header that can be read but is wrong gives
  // EInvalidWave, and one that ends too early gives EErrorCheckingWave. The cut at 33 falls inside
  // the format chunk, whose 16 bytes run from 20 to 36.
  std::string avi = wave40;
  avi.replace(8, 4, "AVI ");
  std::string notRiff = wave40;
  notRiff.replace(0, 4, "RIFX");
  std::string noFmt = wave40;
  noFmt.replace(12, 4, "data");
  const Case cases[] = {
      {"RIFF but not WAVE", avi, true},
      {"not RIFF", notRiff, true},
      {"no format chunk", noFmt, true},
      {"header cut short", before.substr(0, 33), false},
      {"ten bytes", "RIFFxxxxWA", false},
  };
  for (const Case& c : cases) {
    TStringStream s(c.data);
    int changes = 0;
    wave.OnChange = [&](TObject*) { ++changes; };
    try {
      wave.LoadFromStream(&s);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const EInvalidWave& e) {
      EXPECT_TRUE(c.invalid) << c.name;
      EXPECT_EQ(e.Message(), "TJovWave: Cannot open file %s");
    } catch (const EErrorCheckingWave& e) {
      EXPECT_FALSE(c.invalid) << c.name;
      EXPECT_EQ(e.Message(), "GetWaveData: Cannot open file %s");
    }
    // The new data has to be checked before the old is given up: after each failure the earlier
    // bytes are still there and no change was told.
    EXPECT_EQ(Bytes(wave.Data()), before) << c.name;
    EXPECT_EQ(changes, 0) << c.name;
  }
  EXPECT_THROW(wave.LoadFromFile(dir.File("missing.wav")), EFOpenError);
  EXPECT_EQ(Bytes(wave.Data()), before);
}

TEST_F(Wave, EmptyStreamClears) {
  TJovWave wave;
  wave.LoadFromFile(file);
  TMemoryStream empty;
  // A stream without a byte is not an error, unlike the ten bytes in the test before: it clears
  // the wave, and Data() is null afterwards.
  wave.LoadFromStream(&empty);
  EXPECT_TRUE(wave.IsEmpty());
  EXPECT_EQ(wave.Data(), nullptr);
}

TEST_F(Wave, PlainAndCompressedBlocks) {
  TJovWave wave, empty;
  wave.LoadFromFile(file);
  for (bool compressed : {false, true}) {
    TMemoryStream s;
    WriteStreamWave(&s, &wave, compressed);
    // An empty wave and a number follow the full one. The number is read back correctly only if
    // each block is read to exactly its end, neither short nor beyond.
    WriteStreamWave(&s, &empty, compressed);
    WriteStreamInteger(&s, 1234);
    if (!compressed) {
      // The plain block is the length and the bytes; none is a length of 0.
      EXPECT_EQ(s.Size(), 4 + wave.Size() + 4 + 4);
      s.SetPosition(0);
      EXPECT_EQ(ReadStreamInteger(&s), wave.Size());
    }
    s.SetPosition(0);
    TJovWave back, backEmpty;
    // Filled first, so that the empty block has something to clear. A reader that merely skipped
    // an empty block would leave this sound in place.
    backEmpty.LoadFromFile(file);
    ReadStreamWave(&s, &back, compressed);
    ReadStreamWave(&s, &backEmpty, compressed);
    EXPECT_EQ(ReadStreamInteger(&s), 1234);
    EXPECT_EQ(Bytes(back.Data()), Bytes(wave.Data())) << compressed;
    EXPECT_TRUE(backEmpty.IsEmpty()) << compressed;
  }
}

TEST_F(Wave, PlainBlockLongerThanTheStreamFails) {
  TJovWave wave;
  TMemoryStream s;
  // The block claims 2^30 bytes and four follow. Reading has to fail with an exception and must
  // not keep a partly filled wave.
  WriteStreamInteger(&s, 1 << 30);
  s.WriteBuffer("RIFF", 4);
  s.SetPosition(0);
  EXPECT_THROW(wave.ReadData(&s), EReadError);
  EXPECT_TRUE(wave.IsEmpty());
}

TEST_F(Wave, ANegativeBlockLengthIsADamagedStream) {
  TJovWave wave;
  wave.LoadFromFile(file);
  // The last value is the smallest 32-bit number, whose negation does not fit in an int. The wave
  // is loaded beforehand, so the test also sees that a refused length does not clear it.
  for (int length : {-1, -1000, int(0x80000000)}) {
    TMemoryStream s;
    WriteStreamInteger(&s, length);
    s.WriteBuffer("RIFF", 4);
    s.SetPosition(0);
    EXPECT_THROW(wave.ReadData(&s), EReadError) << length;
    EXPECT_FALSE(wave.IsEmpty()) << "the sound it held stays";
  }
}

TEST_F(Wave, AssignCopiesTheBytes) {
  TJovWave source, copy;
  source.LoadFromFile(file);
  int changes = 0;
  copy.OnChange = [&](TObject*) { ++changes; };
  copy.Assign(&source);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Bytes(copy.Data()), Bytes(source.Data()));
  // Equal bytes in different streams: the copy holds its own data, which is why loading another
  // file into it below cannot touch the source.
  EXPECT_NE(copy.Data(), source.Data());
  // Changing the copy leaves the source as it was.
  const std::string before = Bytes(source.Data());
  copy.LoadFromFile(MakeWave(dir, "other.wav", 50));
  EXPECT_EQ(Bytes(source.Data()), before);
  // An empty source gives an empty copy; nothing clears.
  TJovWave none;
  copy.Assign(&none);
  EXPECT_TRUE(copy.IsEmpty());
  copy.Assign(&source);
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.IsEmpty());
  TStringList other;
  EXPECT_THROW(copy.Assign(&other), EConvertError);
}

// A component that publishes a wave, to stream it.
class TWaveHolder : public TComponent {
  ORVO_CLASS(TWaveHolder, TComponent)
  explicit TWaveHolder(TComponent* AOwner) : TComponent(AOwner) {}
  // The getter is const but the caller needs a wave it can load into, hence the cast. The pointer
  // leads to the member itself, so changes through it are changes to the holder.
  TJovWave* Sound() const { return const_cast<TJovWave*>(&wave_); }
  // Copies the content and does not keep the pointer, so the caller goes on owning the wave passed
  // in.
  void SetSound(TJovWave* Value) { wave_.Assign(Value); }

 private:
  TJovWave wave_;
};

TClass TWaveHolder::StaticClassType() {
  static const TClassInfo info =
      TClassInfo::Of<TWaveHolder>("TWaveHolder", {Published("Sound", &TWaveHolder::Sound, &TWaveHolder::SetSound)});
  return &info;
}

TEST_F(Wave, DataPropertyInAComponentStream) {
  TWaveHolder holder(nullptr), empty(nullptr);
  holder.Sound()->LoadFromFile(file);
  TMemoryStream s, none;
  s.WriteComponent(&holder);
  none.WriteComponent(&empty);
  const std::string text = Bytes(&s);
  // The data is stored as a property of the nested object, under its path. An empty wave writes no
  // such entry, so the second stream lacks the name.
  EXPECT_NE(text.find("Sound.Data"), std::string::npos);
  EXPECT_EQ(Bytes(&none).find("Sound.Data"), std::string::npos);
  s.SetPosition(0);
  TWaveHolder back(nullptr);
  s.ReadComponent(&back);
  EXPECT_EQ(Bytes(back.Sound()->Data()), Bytes(holder.Sound()->Data()));
}

}  // namespace
