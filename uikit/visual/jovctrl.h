// The bases of the kit's visible controls and of its image-using
// non-visual components: a link to a kit image list (repainting when it
// changes, streamed as "Internal" when it is a global list), transparent
// painting with a repaint protocol between a windowed parent and its graphic
// children, mouse enter and exit events, a dashed design frame, and a mouse
// wheel event.
#pragma once
#include <windows.h>

#include <string>

#include "controls.h"
#include "jovcont.h"
#include "kitapp.h"

// Sent by a graphic kit control to itself when its transparency changed,
// and by a windowed kit control to its children when its background did.
inline constexpr UINT CM_JOVTRANSPARENTCHANGED = 0xB0CD;
inline constexpr UINT CM_JOVBACKGROUNDCHANGED = 0xB0CE;

// Sender, the mouse in client coordinates, the rotation in notches (away
// from the user positive).
using TJovMouseWheelEvent = TEvent<void(TObject* Sender, int MouseX, int MouseY, int Delta)>;

enum TJovBoundsChangeItem { bcResized, bcMoved };
using TJovBoundsChange = TSet<TJovBoundsChangeItem>;
using TJovBoundsChangeEvent = TEvent<void(TObject* Sender, TJovBoundsChange Flags)>;

// The image-list link the three bases share: the list, the item and image
// chosen, and the change link registered with the list.
class TJovImageLink {
 public:
  TJovImageLink(TComponent* Owner, TNotifyEvent OnChange);
  ~TJovImageLink();
  TJovImageLink(const TJovImageLink&) = delete;
  TJovImageLink& operator=(const TJovImageLink&) = delete;

  TJovCustomImageList* List() const { return list_; }
  // Leaves the old list, registers with the new one and asks it for its
  // free notification. Returns false when the list is the same.
  bool SetList(TJovCustomImageList* Value);
  // The list is being destroyed.
  bool Removed(TComponent* Component);
  // "Internal": the reference to a global list.
  void DefineProperties(TFiler* Filer, const std::function<void(TJovCustomImageList*)>& Set);

  int ImageIndex = 0;
  int ListIndex = 0;

 private:
  TComponent* owner_;
  TJovChangeLink* link_;
  TJovCustomImageList* list_ = nullptr;
};

// ---------------------------------------------------------------------------

class TJovContainerComponent : public TJovComponent {
  ORVO_CLASS(TJovContainerComponent, TJovComponent)
  explicit TJovContainerComponent(TComponent* AOwner);
  ~TJovContainerComponent() override;

  TJovCustomImageList* ImageList() const { return link_.List(); }
  void SetImageList(TJovCustomImageList* Value);
  // Negative values and the current one are ignored.
  int ImageIndex() const { return link_.ImageIndex; }
  void SetImageIndex(int Value);
  int ListIndex() const { return link_.ListIndex; }
  void SetListIndex(int Value);

  // The change link's handler; nothing here.
  virtual void GetChange(TObject* Sender);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void DefineProperties(TFiler* Filer) override;

 private:
  TJovImageLink link_;
};

class TJovBaseControl : public TGraphicControl {
  ORVO_CLASS(TJovBaseControl, TGraphicControl)
  explicit TJovBaseControl(TComponent* AOwner);
  ~TJovBaseControl() override;

  const TJovAboutVar& About() const { return about_; }
  void SetAbout(const TJovAboutVar& Value) { about_ = Value.substr(0, 10); }
  TJovCustomImageList* ImageList() const { return link_.List(); }
  void SetImageList(TJovCustomImageList* Value);
  int ImageIndex() const { return link_.ImageIndex; }
  void SetImageIndex(int Value) { link_.ImageIndex = Value; }
  int ListIndex() const { return link_.ListIndex; }
  void SetListIndex(int Value) { link_.ListIndex = Value; }

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseExit;

  virtual void DoBoundsChange(TJovBoundsChange Flags);
  virtual bool IsTransparentActive();
  // Repaints unless loading.
  virtual void Changed(TObject* Sender);
  virtual bool NothingToPaint();
  // The change link's handler: Changed.
  virtual void GetChange(TObject* Sender);
  virtual void MouseEnter();
  virtual void MouseExit();

 protected:
  TJovBoundsChangeEvent OnBoundsChange;
  void Dispatch(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void DefineProperties(TFiler* Filer) override;
  // A dashed black frame round the control (design time).
  void DrawDesignFrame(TCanvas* Canvas);
  // The client area in the control's colour.
  void FillBackground(TCanvas* Canvas);
  bool Loading() const { return ComponentState().Contains(csLoading); }
  bool Designing() const { return ComponentState().Contains(csDesigning); }

 private:
  TJovAboutVar about_;
  TJovImageLink link_;
};

class TJovBaseGraphicControl : public TJovBaseControl {
  ORVO_CLASS(TJovBaseGraphicControl, TJovBaseControl)
  // Transparent, 30 x 30.
  explicit TJovBaseGraphicControl(TComponent* AOwner);

  bool Transparent() const { return transparent_; }
  void SetTransparent(bool Value);

  bool IsTransparentActive() override;
  void Changed(TObject* Sender) override;

 protected:
  void Paint() override;
  void Dispatch(TMessage& Message) override;
  // Invalidates when transparent or designed, else paints at once.
  void RepaintNow();

 private:
  bool transparent_ = true;
};

class TJovCustomControl : public TCustomControl {
  ORVO_CLASS(TJovCustomControl, TCustomControl)
  // Opaque, 100 x 40.
  explicit TJovCustomControl(TComponent* AOwner);
  ~TJovCustomControl() override;

  const TJovAboutVar& About() const { return about_; }
  void SetAbout(const TJovAboutVar& Value) { about_ = Value.substr(0, 10); }
  TJovCustomImageList* ImageList() const { return link_.List(); }
  void SetImageList(TJovCustomImageList* Value);
  int ImageIndex() const { return link_.ImageIndex; }
  void SetImageIndex(int Value) { link_.ImageIndex = Value; }
  int ListIndex() const { return link_.ListIndex; }
  void SetListIndex(int Value) { link_.ListIndex = Value; }

  TJovMouseWheelEvent OnMouseWheel;

  virtual bool IsTransparentActive();
  virtual void DoMouseWheel(int MouseX, int MouseY, int Delta);
  virtual void PaintBackground();
  // The change link's reaction: invalidates when RepaintOnChange.
  virtual void ImageListChanged(TObject* Sender);
  virtual bool ShowDesignFrame();
  virtual void GetChange(TObject* Sender);
  // For descendants; 0 here.
  virtual int Hook();
  virtual bool SupportsTransparency();
  // Paints what lies behind the control into Canvas; false here.
  virtual bool PaintParentBackground(TCanvas* Canvas, const TRect& R, const TPoint& Origin, int Flags);
  virtual void TranslatePoint(const TPoint& In, TPoint& Out);

 protected:
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool Value) { transparent_ = Value; }
  bool RepaintOnChange() const { return repaintOnChange_; }
  void SetRepaintOnChange(bool Value) { repaintOnChange_ = Value; }
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void Dispatch(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void DefineProperties(TFiler* Filer) override;
  bool Loading() const { return ComponentState().Contains(csLoading); }
  bool Designing() const { return ComponentState().Contains(csDesigning); }

 private:
  void SendToChildren(UINT Msg);
  TJovAboutVar about_;
  bool transparent_ = false;
  bool repaintOnChange_ = true;
  TJovImageLink link_;
};
