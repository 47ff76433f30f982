#include "allscrfrm.h"

#include "typinfo.h"

TAllScrFrm* AllScrFrm = nullptr;
TFrmRepaint* FrmRepaint = nullptr;

ORVO_CLASS_INFO(TAllScrFrm)
ORVO_CLASS_INFO(TFrmRepaint)

TAllScrFrm::TAllScrFrm(TComponent* AOwner) : TForm(AOwner) {
  TReader Reader(this);
  SetName("AllScrFrm");
  SetCaption("AllScrFrm");
  SetBorderStyle(bsNone);
  SetColor(clBlack);
  SetWindowState(wsMaximized);
  Image1 = new TLoadImage(this);
  Image1->SetName("Image1");
  Image1->SetParent(this);
  Image1->SetBounds(0, 0, 100, 100);
  Image1->SetCompression(208);
  Image1->SetFitWindow(false);
  Image1->SetCrop(false);
  Image1->OnClick = TNotifyEvent(this, &TAllScrFrm::ImageClick);
  OnClick = TNotifyEvent(this, &TAllScrFrm::FormClick);
  Reader.Finish();
  DoCreate();
}

// A click on the picture or beside it ends the preview.
void TAllScrFrm::ImageClick(TObject*) { Close(); }
void TAllScrFrm::FormClick(TObject*) { Close(); }

TFrmRepaint::TFrmRepaint(TComponent* AOwner) : TForm(AOwner) {
  TReader Reader(this);
  SetName("FrmRepaint");
  SetCaption("Repainting...");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetBounds(0, 0, 240, 80);
  Reader.Finish();
  DoCreate();
}
