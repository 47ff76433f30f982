// TAllScrFrm: one picture on a black, borderless window that covers the
// screen until the user clicks or presses a key (the viewer's full-screen
// preview; the browser links it too). A picture larger than the screen is
// fitted into it, a smaller one shown 1:1 at the top-left corner.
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
  void FormShow(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);

 protected:
  void Dispatch(TMessage& Message) override;
};

class TFrmRepaint : public TForm {
  ORVO_CLASS(TFrmRepaint, TForm)
  explicit TFrmRepaint(TComponent* AOwner);
};

// The program's instances (made at start-up, owned by the application).
extern TAllScrFrm* AllScrFrm;
extern TFrmRepaint* FrmRepaint;
