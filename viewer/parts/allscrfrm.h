// TAllScrFrm: one picture on a black, borderless, maximised window until the
// user clicks (the viewer's full-screen preview; the browser links it too).
// TFrmRepaint: the small notice form the viewer creates at start-up.
#pragma once
#include "forms.h"
#include "loadimage.h"

class TAllScrFrm : public TForm {
  ORVO_CLASS(TAllScrFrm, TForm)
  explicit TAllScrFrm(TComponent* AOwner);

  TLoadImage* Image1 = nullptr;

  void ImageClick(TObject* Sender);
  void FormClick(TObject* Sender);
};

class TFrmRepaint : public TForm {
  ORVO_CLASS(TFrmRepaint, TForm)
  explicit TFrmRepaint(TComponent* AOwner);
};

// The program's instances (made at start-up, owned by the application).
extern TAllScrFrm* AllScrFrm;
extern TFrmRepaint* FrmRepaint;
