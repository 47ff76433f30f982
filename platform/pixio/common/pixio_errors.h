// The imaging kit's one error-code space. Every kit DLL reports through it:
// pixio_core keeps the last code (ImgError, ImgSetError) and ImgErrorString
// gives the text of any code. No Windows header: portable decoders use it too.
#pragma once

namespace pixio {

enum ErrorCode : int {
  kErrNone = 0,
  kErrFailed = 1,            // a load or save failed without a closer reason
  kErrFileNotFound = 2,
  kErrCannotOpen = 3,        // exists, but cannot be opened (access, sharing)
  kErrCannotCreate = 4,
  kErrRead = 5,
  kErrWrite = 6,
  kErrDiskFull = 7,
  kErrNotThisFormat = 8,     // the file is some other kind of file
  kErrCorrupt = 9,
  kErrTruncated = 10,
  kErrUnsupported = 11,      // a valid variant that the kit does not handle
  kErrCompression = 12,      // an unknown or unsupported compression code
  kErrNoMemory = 13,
  kErrInvalidArgument = 14,
  kErrPageRange = 15,
  kErrCancelled = 16,
  kErrTooLarge = 17,         // dimensions beyond the kit's limits
  kErrEmptyImage = 18,       // zero width or height
  kErrBadBitmap = 19,        // not a usable HBITMAP
  kErrBadDib = 20,           // not a usable packed DIB
  kErrGdi = 21,              // a GDI call failed
  kErrLibrary = 22,          // the underlying codec library reported a fault
  kErrSampleFormat = 23,     // samples of a width or number type no reader takes
  kErrErrorCount             // one past the last code
};

// The text buffer that callers pass to ImgErrorString holds this many bytes,
// terminator included.
inline constexpr int kErrorTextSize = 63;

// The text of a code; unknown codes give nullptr.
constexpr const char* ErrorText(int code) {
  switch (code) {
    case kErrNone: return "No error";
    case kErrFailed: return "The image could not be loaded or saved";
    case kErrFileNotFound: return "File not found";
    case kErrCannotOpen: return "Cannot open the file";
    case kErrCannotCreate: return "Cannot create the file";
    case kErrRead: return "Error reading the file";
    case kErrWrite: return "Error writing the file";
    case kErrDiskFull: return "The disk is full";
    case kErrNotThisFormat: return "The file is not in the expected image format";
    case kErrCorrupt: return "The image data is corrupt";
    case kErrTruncated: return "The image data is truncated";
    case kErrUnsupported: return "This kind of image is not supported";
    case kErrCompression: return "Unsupported compression";
    case kErrNoMemory: return "Not enough memory";
    case kErrInvalidArgument: return "Invalid argument";
    case kErrPageRange: return "Page number out of range";
    case kErrCancelled: return "Operation cancelled";
    case kErrTooLarge: return "The image is too large";
    case kErrEmptyImage: return "The image has no pixels";
    case kErrBadBitmap: return "Invalid bitmap";
    case kErrBadDib: return "Invalid device-independent bitmap";
    case kErrGdi: return "A Windows graphics call failed";
    case kErrLibrary: return "The codec library reported an error";
    case kErrSampleFormat: return "The image's sample format is not supported";
    default: return nullptr;
  }
}

}  // namespace pixio
