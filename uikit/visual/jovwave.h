// TJovWave: a RIFF WAVE file image held in memory, checked when it is
// loaded, streamed as the hidden property "Data" of its owner, loaded and
// saved from files and streams, plainly or through the kit's block
// compression. Playing it is not part of it; only the stop request before
// its data changes is.
#pragma once
#include <string>

#include "classes.h"
#include "kitapp.h"

// Not a RIFF WAVE image.
class EInvalidWave : public Exception {
 public:
  using Exception::Exception;
};
// Too short to hold the header that is checked.
class EErrorCheckingWave : public Exception {
 public:
  using Exception::Exception;
};

class TJovWave : public TJovObject {
  ORVO_CLASS(TJovWave, TJovObject)
  TJovWave() = default;
  // Loads the file.
  explicit TJovWave(const std::string& FileName);
  ~TJovWave() override;

  bool IsEmpty() const;
  int Size() const;
  // The wave file's bytes (null when empty).
  const TMemoryStream* Data() const { return data_; }
  void Clear();

  virtual void LoadFromFile(const std::string& FileName);
  // Everything from the stream's position to its end.
  virtual void LoadFromStream(TStream* Stream);
  virtual void SaveToFile(const std::string& FileName);
  // The bytes as they are, without a length; nothing when empty.
  virtual void SaveToStream(TStream* Stream);

  // The plain block: a 4-byte length and the bytes.
  virtual void ReadData(TStream* Stream);
  virtual void WriteData(TStream* Stream);
  // The bytes as a compressed stream.
  void ReadCompressedData(TStream* Stream);
  void WriteCompressedData(TStream* Stream);

  // From a wave: a copy of its bytes; from nothing: cleared.
  void Assign(TPersistent* Source) override;

 protected:
  void DefineProperties(TFiler* Filer) override;

 private:
  // Takes Block (or nothing) as the data, stopping any sound first.
  void SetData(TMemoryStream* Block);
  // Reads Count bytes of Stream, checks them and takes them.
  void LoadBytes(TStream* Stream, int64_t Count);

  TMemoryStream* data_ = nullptr;
};
