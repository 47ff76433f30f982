/*
 * Makes the fixture files on first use and moves GIFs between files, byte vectors and images for
 * the tests. The expected side comes from giflib, whose results are copied into plain structs that
 * outlive the open file. The other side loads a TGIFImage with a warning log attached beforehand
 * and turns a load exception into text, so a test can look at the image, its warnings and the
 * error together. Bitmaps and indexed frames both become the same kind of picture, ready to be
 * compared.
 */
#include "fixtures.h"

#include <gif_lib.h>
#include <gtest/gtest.h>


#include "hosttools.h"
#include "pixels.h"

using namespace orvo::test;

namespace gif_test {

const ScratchDir& Fixtures() {
  // Made once; removed when the program ends.
  static const ScratchDir dir;
  // The initializer runs the script once, after dir exists. A failure is reported in the test that
  // asked first, and the script is not run again for later ones.
  static const bool made = [] {
    const HostResult r = RunHost(std::string(kHostPython) + " " + ShellQuote(GIF_TEST_DIR "/make_fixtures.py") + " " +
                                 ShellQuote(dir.UnixPath()));
    if (r.exitCode != 0) ADD_FAILURE() << "fixtures not made: " << r.output;
    return r.exitCode == 0;
  }();
  (void)made;
  return dir;
}

std::string Fixture(const std::string& name) { return Fixtures().File(name); }

namespace {
std::vector<Rgb> Colors(const ColorMapObject* map) {
  std::vector<Rgb> colors;
  if (!map) return colors;
  for (int i = 0; i < map->ColorCount; ++i)
    colors.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  return colors;
}
}  // namespace

Oracle ReadWithGiflib(const std::string& path) {
  Oracle o;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) {
    o.error = GifErrorString(error);
    return o;
  }
  // The error text is taken before the file is closed, since closing frees gif.
  if (DGifSlurp(gif) != GIF_OK) {
    o.error = GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    return o;
  }
  o.ok = true;
  o.width = gif->SWidth;
  o.height = gif->SHeight;
  o.background = gif->SBackGroundColor;
  o.colors = Colors(gif->SColorMap);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& s = gif->SavedImages[i];
    OracleFrame f;
    f.left = s.ImageDesc.Left;
    f.top = s.ImageDesc.Top;
    f.width = s.ImageDesc.Width;
    f.height = s.ImageDesc.Height;
    f.interlaced = s.ImageDesc.Interlace;
    // DGifSlurp has already put interlaced rows in order, so the raster is copied as it is.
    f.pixels.assign(s.RasterBits, s.RasterBits + size_t(f.width) * size_t(f.height));
    f.colors = Colors(s.ImageDesc.ColorMap);
    GraphicsControlBlock gcb;
    // Fails when the frame has no graphic control extension, and the -1, 0 and -1 of OracleFrame
    // then stay.
    if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
      for (int e = 0; e < s.ExtensionBlockCount; ++e)
        if (s.ExtensionBlocks[e].Function == GRAPHICS_EXT_FUNC_CODE) {
          f.disposal = gcb.DisposalMode;
          f.delay = gcb.DelayTime;
          f.transparent = gcb.TransparentColor;
        }
    }
    // giflib keeps the name and the data of an application extension as two blocks in a row, so
    // each block is looked at with its follower and the last one has none to pair with.
    for (int e = 0; e + 1 < s.ExtensionBlockCount; ++e) {
      const ExtensionBlock& b = s.ExtensionBlocks[e];
      const ExtensionBlock& data = s.ExtensionBlocks[e + 1];
      // The first loop extension found counts. After a leading id byte the count is stored low
      // byte first: 1, 5, 1 reads as 5 + 256 = 261.
      if (o.loops < 0 && b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
          std::string(reinterpret_cast<char*>(b.Bytes), 11) == "NETSCAPE2.0" && data.ByteCount >= 3)
        o.loops = data.Bytes[1] | (data.Bytes[2] << 8);
    }
    o.frames.push_back(std::move(f));
  }
  DGifCloseFile(gif, &error);
  return o;
}

void WarningLog::Attach(TGIFImage* image) {
  // The handler holds a pointer to this log, so the log must stay where it is for as long as the
  // image can warn.
  image->OnWarningMessage = [this](TObject* Sender, uint8_t, const std::string& Message) {
    entries.push_back((Sender ? Sender->ClassName() : std::string("?")) + ": " + Message);
  };
}

bool WarningLog::Contains(const std::string& text) const {
  for (const std::string& e : entries)
    if (e.find(text) != std::string::npos) return true;
  return false;
}

Loaded Load(const std::string& path) {
  Loaded l;
  l.image = std::make_unique<TGIFImage>();
  // Attached before loading, so that warnings raised while reading are kept.
  l.warnings.Attach(l.image.get());
  try {
    l.image->LoadFromFile(path);
  } catch (const std::exception& e) {
    // The image stays in the result after a failure, so tests tell success by an empty error.
    l.error = e.what();
  }
  return l;
}

Loaded LoadBytes(const std::vector<uint8_t>& bytes) {
  Loaded l;
  l.image = std::make_unique<TGIFImage>();
  l.warnings.Attach(l.image.get());
  TMemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), int(bytes.size()));
  // Writing leaves the position at the end, where a load would find nothing to read.
  stream.SetPosition(0);
  try {
    l.image->LoadFromStream(&stream);
  } catch (const std::exception& e) {
    l.error = e.what();
  }
  return l;
}

std::vector<uint8_t> SaveBytes(TGIFImage* image) {
  TMemoryStream stream;
  image->SaveToStream(&stream);
  const auto* p = static_cast<const uint8_t*>(stream.Memory());
  // Copied out, because the memory goes with the stream on return.
  return std::vector<uint8_t>(p, p + stream.Size());
}

Image Pixels(TBitmap* bitmap) {
  if (!bitmap || bitmap->Empty()) return {};
  return ImageFromBitmap(bitmap->Handle(), bitmap->Palette());
}

Image FramePicture(const std::vector<uint8_t>& pixels, int width, int height, const std::vector<Rgb>& colors) {
  Image image(width, height);
  for (int i = 0; i < width * height; ++i) {
    // An index beyond the table shows as black: 200 with two colours gives 0, 0, 0.
    const Rgb c = pixels[size_t(i)] < colors.size() ? colors[pixels[size_t(i)]] : Rgb{};
    image.pixels[size_t(i)] = {c.r, c.g, c.b, 255};
  }
  return image;
}

}  // namespace gif_test
