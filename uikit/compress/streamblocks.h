// Stream blocks of the kit's containers and waves: the chunked compressed
// stream around the block coder, plain length-prefixed blocks, and readers
// and writers of integers, bytes, short texts, string lists and bitmaps,
// including a bitmap written as a BMP file image at a chosen colour depth.
//
// Integers are 4 bytes, little-endian. A compressed stream is its total
// length (4 bytes) followed by chunks of a block length (4 bytes) and a
// block of up to kLZRWChunkSize source bytes. A plain block is a length
// (4 bytes) and that many bytes. A short text is a length byte and up to 255
// characters.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "classes.h"
#include "graphics.h"

class TJovWave;

// Colour formats of bitmap blocks: keep the bitmap's own, 2, 16 or 256
// colours, or the screen's depth.
inline constexpr int kColorFormatKeep = -1;
inline constexpr int kColorFormatScreen = 0;

// Compresses Count bytes from Source's position into Dest as a compressed
// stream. EReadError when Source holds fewer.
void WriteCompressedStream(TStream* Source, TStream* Dest, int64_t Count);
// Reads a compressed stream from Source and appends what it holds to Dest.
// EReadError for a short stream or blocks that are not valid.
void ReadCompressedStream(TStream* Source, TMemoryStream* Dest);

void WriteStreamInteger(TStream* Stream, int32_t Value);
int32_t ReadStreamInteger(TStream* Stream);
void WriteStreamByte(TStream* Stream, uint8_t Value);
uint8_t ReadStreamByte(TStream* Stream);
// Texts longer than 255 characters are cut.
void WriteStreamText(TStream* Stream, const std::string& Text);
void ReadStreamText(TStream* Stream, std::string& Text);

// A list as its lines separated by CR LF: compressed, or as a plain block.
void WriteStreamStrings(TStream* Stream, TStrings* Strings, bool Compressed);
void ReadStreamStrings(TStream* Stream, TStrings* Strings, bool Compressed);

// A bitmap as its own stream data (format -1) or as a BMP file image of the
// colour format: compressed, or as a plain block.
void WriteStreamBitmap(TStream* Stream, TBitmap* Bitmap, bool Compressed, int ColorFormat);
void ReadStreamBitmap(TStream* Stream, TBitmap* Bitmap, bool Compressed);

// A wave through its own compressed or plain block.
void WriteStreamWave(TStream* Stream, TJovWave* Wave, bool Compressed);
void ReadStreamWave(TStream* Stream, TJovWave* Wave, bool Compressed);

// The BMP file image of a bitmap handle in a colour format (-1 the bitmap's
// own depth, 2, 16, 256, 0 the screen's; more than 8 bits become 24), its
// pixels read through Palette when one is given. EInvalidGraphic "Bitmap
// image is not valid" for no bitmap.
std::vector<uint8_t> CreateBitmapFileImage(HBITMAP Bitmap, HPALETTE Palette, int ColorFormat);
// Writes that image, after its 4-byte size when WithLength.
void WriteBitmapFileImage(TStream* Stream, HBITMAP Bitmap, HPALETTE Palette, bool WithLength, int ColorFormat);
// Writes the image of Bitmap (a monochrome one always with 2 colours) and
// seeks Stream back to 0.
void WriteBitmapAsDIB(TMemoryStream* Stream, TBitmap* Bitmap, int ColorFormat);

// Reads a plain block's length and that many bytes into a new memory stream
// at position 0. EReadError when the stream holds fewer.
void ReadPlainBlock(TStream* Stream, TMemoryStream* Dest);
