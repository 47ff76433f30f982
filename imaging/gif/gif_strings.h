// The GIF unit's texts: identifiers and texts of its string table
// (gif_strings.rc), shared by the resource script and the code.
#pragma once

// Numbers the GIF unit's texts and pairs each identifier with its wording, so that the resource
// script and the code take both from one place. Each name is this base plus a fixed offset, and
// the same name with _TEXT holds the string itself. The offsets run from 0 to 35 without gaps,
// which gives identifiers 0xE100 to 0xE123. Moving the base shifts them all together, and the new
// range must not meet other string identifiers in the same module.
#define GIF_STRINGS_BASE 0xE100

// The parentheses keep the sum whole inside a larger expression: sgifInvalidSignature * 2 would
// otherwise multiply only the offset.
#define sgifInvalidSignature (GIF_STRINGS_BASE + 0)
// A literal rather than a resource number, so an edit here changes the wording without touching
// the identifier.
#define sgifInvalidSignature_TEXT "Invalid GIF signature"
#define sgifScreenDescriptorColors (GIF_STRINGS_BASE + 1)
#define sgifScreenDescriptorColors_TEXT "Invalid number of colors specified in Screen Descriptor"
#define sgifImageDescriptorColors (GIF_STRINGS_BASE + 2)
#define sgifImageDescriptorColors_TEXT "Invalid number of colors specified in Image Descriptor"
#define sgifPrematureEnd (GIF_STRINGS_BASE + 3)
#define sgifPrematureEnd_TEXT "Premature end of data"
#define sgifUnknownExtension (GIF_STRINGS_BASE + 4)
#define sgifUnknownExtension_TEXT "Unknown extension type"
#define sgifBadExtensionIntroducer (GIF_STRINGS_BASE + 5)
#define sgifBadExtensionIntroducer_TEXT "Invalid extension introducer"
#define sgifExtensionLabelMismatch (GIF_STRINGS_BASE + 6)
#define sgifExtensionLabelMismatch_TEXT "Internal error: Extension Instance does not match Extension Label"
#define sgifAppExtensionBlockSize (GIF_STRINGS_BASE + 7)
#define sgifAppExtensionBlockSize_TEXT "Unsupported Application Extension block size"
#define sgifInvalidData (GIF_STRINGS_BASE + 8)
#define sgifInvalidData_TEXT "Invalid GIF data"
#define sgifUnknownBlockType (GIF_STRINGS_BASE + 9)
#define sgifUnknownBlockType_TEXT "Unknown GIF block type"
#define sgifExceedsScreen (GIF_STRINGS_BASE + 10)
#define sgifExceedsScreen_TEXT "Image exceeds Logical Screen size"
#define sgifInvalidTrailer (GIF_STRINGS_BASE + 11)
#define sgifInvalidTrailer_TEXT "Invalid Image trailer"
#define sgifInvalidColorIndex (GIF_STRINGS_BASE + 12)
#define sgifInvalidColorIndex_TEXT "Invalid color index"
#define sgifUnsupportedVersion (GIF_STRINGS_BASE + 13)
#define sgifUnsupportedVersion_TEXT "Unsupported GIF version"
#define sgifColorTableOverflow (GIF_STRINGS_BASE + 14)
#define sgifColorTableOverflow_TEXT "Color table overflow"
#define sgifOutOfResources (GIF_STRINGS_BASE + 15)
#define sgifOutOfResources_TEXT "Out of system resources"
// In an LZW table an entry extends a shorter prefix; one that leads back to itself would never
// finish expanding.
#define sgifCircularEntry (GIF_STRINGS_BASE + 16)
#define sgifCircularEntry_TEXT "Circular decoder table entry"
#define sgifBitBufferUnderrun (GIF_STRINGS_BASE + 17)
#define sgifBitBufferUnderrun_TEXT "Decoder bit buffer under-run"
#define sgifNoColorTable (GIF_STRINGS_BASE + 18)
#define sgifNoColorTable_TEXT "No global or local color table defined"
#define sgifWidthTooSmall (GIF_STRINGS_BASE + 19)
#define sgifWidthTooSmall_TEXT "Image width too small for contained frames"
#define sgifHeightTooSmall (GIF_STRINGS_BASE + 20)
#define sgifHeightTooSmall_TEXT "Image height too small for contained frames"
#define sgifUnsupportedObject (GIF_STRINGS_BASE + 21)
#define sgifUnsupportedObject_TEXT "Object type not supported for operation"
#define sgifInvalidBitmap (GIF_STRINGS_BASE + 22)
#define sgifInvalidBitmap_TEXT "Bitmap image is not valid"
#define sgifUnsupportedPixelFormat (GIF_STRINGS_BASE + 23)
#define sgifUnsupportedPixelFormat_TEXT "Unsupported PixelFormat"
#define sgifDIBAllocation (GIF_STRINGS_BASE + 24)
#define sgifDIBAllocation_TEXT "Failed to allocate memory for GIF DIB"
#define sgifDIBCreate (GIF_STRINGS_BASE + 25)
#define sgifDIBCreate_TEXT "Failed to create DIB from Bitmap"
#define sgifNoDIB (GIF_STRINGS_BASE + 26)
#define sgifNoDIB_TEXT "Image has no DIB"
#define sgifScanLineIndex (GIF_STRINGS_BASE + 27)
#define sgifScanLineIndex_TEXT "Scan line index out of range"
// Offsets 28 to 32 are progress captions, not errors. Error texts resume at 33, so an identifier's
// position in the range does not tell whether it is an error.
#define sgifLoading (GIF_STRINGS_BASE + 28)
#define sgifLoading_TEXT "Loading..."
#define sgifSaving (GIF_STRINGS_BASE + 29)
#define sgifSaving_TEXT "Saving..."
#define sgifConverting (GIF_STRINGS_BASE + 30)
#define sgifConverting_TEXT "Converting..."
#define sgifRendering (GIF_STRINGS_BASE + 31)
#define sgifRendering_TEXT "Rendering..."
#define sgifCopying (GIF_STRINGS_BASE + 32)
#define sgifCopying_TEXT "Copying..."
#define sgifBadCodeSize (GIF_STRINGS_BASE + 33)
#define sgifBadCodeSize_TEXT "Invalid LZW code size"
#define sgifImageTooLarge (GIF_STRINGS_BASE + 34)
#define sgifImageTooLarge_TEXT "Image is too large"
// A name for the graphic type, not a message. It has the highest offset, 35, so a further text
// would take 36.
#define sgifDescription (GIF_STRINGS_BASE + 35)
#define sgifDescription_TEXT "GIF Image"

// One more than the last offset (35 + 1), written by hand: it must rise with every text added.
// GIF_STRINGS_BASE + GIF_STRINGS_COUNT is 0xE124, one past the last identifier, so a loop over the
// texts stops before it.
#define GIF_STRINGS_COUNT 36
