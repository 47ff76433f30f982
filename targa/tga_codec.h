// Internal steps of decoding and encoding that the entry points and the
// dialogs share.
#pragma once
#include "tga_object.h"

namespace orvo::targa {

// Fills the codec state's description and palette for the image (or its
// stamp) without making a bitmap; false with the code set.
bool PrepareDecode(HGLOBAL handle, bool stamp, Header& h, DibPlan& plan);
// The whole image as a packed DIB owned by the caller, or NULL.
HGLOBAL DecodeTGAImageIntoDIB(HGLOBAL handle, TGALineProc lineProc);

BOOL PutTGADimensionsFromDIB(HGLOBAL dib, HGLOBAL handle);
BOOL EncodeTGAImageFromDIB(HGLOBAL handle, HGLOBAL dib, TGALineProc lineProc);

}  // namespace orvo::targa
