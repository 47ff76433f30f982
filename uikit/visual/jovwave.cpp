/*
 * Holds a whole wave file as one memory block and moves it between files, streams and other waves.
 * The loading methods end in LoadBytes, which checks the header before it hands the block to
 * SetData, so a load that fails keeps the previous wave. SetData is the one place where the block
 * is replaced: it stops the sound, frees the old block and notifies. In streams the wave is stored
 * either as a byte count followed by the bytes or as a compressed block.
 */
#include "jovwave.h"

#include <mmsystem.h>

#include <cstring>
#include <memory>

#include "streamblocks.h"
#include "typinfo.h"

namespace {
// What the resource text says; its placeholder stays unfilled.
constexpr char kCannotOpen[] = "Cannot open file %s";
}  // namespace

ORVO_CLASS_INFO(TJovWave)

TJovWave::TJovWave(const std::string& FileName) { LoadFromFile(FileName); }

TJovWave::~TJovWave() { SetData(nullptr); }

bool TJovWave::IsEmpty() const { return !data_ || data_->Size() == 0; }

int TJovWave::Size() const { return data_ ? int(data_->Size()) : 0; }

void TJovWave::Clear() { SetData(nullptr); }

// Takes ownership of Block, which must come from new and must not be data_ itself. Null means no
// wave.
void TJovWave::SetData(TMemoryStream* Block) {
  // A sound played from memory reads the block while it plays, so it has to stop before the
  // delete.
  if (data_) sndPlaySoundA(nullptr, SND_MEMORY);
  delete data_;
  data_ = Block;
  if (data_) data_->SetPosition(0);
  Changed();
}

void TJovWave::LoadBytes(TStream* Stream, int64_t Count) {
  if (Stream->Size() == 0 || Count <= 0) {
    SetData(nullptr);
    return;
  }
  // A count beyond what the stream holds is a short stream, found before
  // anything is allocated.
  if (Count > Stream->Size() - Stream->Position()) throw EReadError("Stream read error");
  // Owned here until the checks are done, so each throw below frees it and leaves data_ untouched.
  auto block = std::make_unique<TMemoryStream>();
  block->SetSize(Count);
  Stream->ReadBuffer(block->Memory(), int(Count));
  // "RIFF", size, "WAVE", "fmt ", chunk size, then the format tag, channels,
  // sample rate, byte rate and block alignment.
  constexpr int kHeader = 4 + 4 + 4 + 4 + 4 + 14;
  // The length of 34 bytes comes first, since the comparisons below read up to byte 15.
  if (Count < kHeader) throw EErrorCheckingWave(std::string("GetWaveData: ") + kCannotOpen);
  const auto* bytes = static_cast<const char*>(block->Memory());
  if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0 ||
      std::memcmp(bytes + 12, "fmt ", 4) != 0)
    throw EInvalidWave(ClassName() + ": " + kCannotOpen);
  SetData(block.release());
}

void TJovWave::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

// Takes what lies between the current position and the end: 800 bytes for a stream of 1000 at
// position 200.
void TJovWave::LoadFromStream(TStream* Stream) { LoadBytes(Stream, Stream->Size() - Stream->Position()); }

void TJovWave::SaveToFile(const std::string& FileName) {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(&stream);
}

void TJovWave::SaveToStream(TStream* Stream) {
  if (data_ && data_->Size() > 0) Stream->WriteBuffer(data_->Memory(), int(data_->Size()));
}

void TJovWave::ReadData(TStream* Stream) {
  const int count = ReadStreamInteger(Stream);
  // 0 is a wave with no sound; below that the block is damaged.
  if (count < 0) throw EReadError("Stream read error");
  LoadBytes(Stream, count);
}

void TJovWave::WriteData(TStream* Stream) {
  // An empty wave writes just the count 0, which ReadData turns back into no data.
  WriteStreamInteger(Stream, Size());
  SaveToStream(Stream);
}

void TJovWave::ReadCompressedData(TStream* Stream) {
  TMemoryStream memory;
  ReadCompressedStream(Stream, &memory);
  // LoadFromStream counts from the current position, and after the unpacking that is no longer the
  // start.
  memory.SetPosition(0);
  LoadFromStream(&memory);
}

void TJovWave::WriteCompressedData(TStream* Stream) {
  if (!data_) {
    // Writes an empty block, so that ReadCompressedData still has one to read.
    TMemoryStream none;
    WriteCompressedStream(&none, Stream, 0);
    return;
  }
  data_->SetPosition(0);
  WriteCompressedStream(data_, Stream, data_->Size());
}

void TJovWave::Assign(TPersistent* Source) {
  if (!Source) return Clear();
  auto* source = dynamic_cast<TJovWave*>(Source);
  if (!source) return TJovObject::Assign(Source);
  if (source == this) return;
  // A source without sound gives a block of size 0, not null: IsEmpty is true for both, but
  // DefineProperties then still offers "Data" for writing.
  auto copy = std::make_unique<TMemoryStream>();
  if (source->data_ && source->data_->Size() > 0) {
    copy->SetSize(source->data_->Size());
    std::memcpy(copy->Memory(), source->data_->Memory(), size_t(source->data_->Size()));
  }
  SetData(copy.release());
}

void TJovWave::DefineProperties(TFiler* Filer) {
  TJovObject::DefineProperties(Filer);
  Filer->DefineBinaryProperty(
      "Data", [this](TStream* S) { ReadData(S); }, [this](TStream* S) { WriteData(S); }, data_ != nullptr);
}

// The wave blocks of the stream helpers.
void WriteStreamWave(TStream* Stream, TJovWave* Wave, bool Compressed) {
  if (Compressed) Wave->WriteCompressedData(Stream);
  else Wave->WriteData(Stream);
}

// Compressed must be the value used for writing, as the two forms are laid out differently.
void ReadStreamWave(TStream* Stream, TJovWave* Wave, bool Compressed) {
  if (Compressed) Wave->ReadCompressedData(Stream);
  else Wave->ReadData(Stream);
}
