// TWAIN acquisition: TEnhTwain, the component that acquires images from
// scanners and cameras through the TWAIN source manager and hands each to
// its owner as a bitmap with a palette, and TTwain, the connection object
// that speaks the protocol for it (states, triplets, capabilities, the
// native transfer loop and the error texts).
#pragma once
#include <memory>
#include <string>

#include "classes.h"
#include "forms.h"
#include "graphics.h"
#include "twain_protocol.h"
#include "typinfo.h"

// Capability settings. The first value of each means "not supported"; a
// query gives the "Unknown" value for a setting it cannot map.
ORVO_ENUM(TEtwBoolean, etwbNotSupported, etwbDefault, etwbTrue, etwbFalse)
ORVO_ENUM(TEtwLightPath, lpNotSupported, lpDefault, lpUnknown, lpReflective, lpTransmissive)
ORVO_ENUM(TEtwPixelType, ptNotSupported, ptDefault, ptUnknown, ptBW, ptGray, ptRGB, ptPalette)
ORVO_ENUM(TEtwOrientation, orNotSupported, orDefault, orUnknown, orRot0, orRot90, orRot180, orRot270, orPortrait,
          orLandscape)
ORVO_ENUM(TEtwPixelFlavor, pfNotSupported, pfDefault, pfUnknown, pfChocolate, pfVanilla)
ORVO_ENUM(TEtwUnits, etwuNotSupported, etwuDefault, etwuUnknown, etwuInches, etwuCentimeters, etwuPicas, etwuPoints,
          etwuTwips, etwuPixels)
ORVO_ENUM(TBitDepth, bdNotSupported, bdDefault, bdUnknown, bd1, bd2, bd3, bd4, bd5, bd6, bd7, bd8, bd9, bd10, bd11,
          bd12, bd13, bd14, bd15)
ORVO_ENUM(TBDReduction, bdrNotSupported, bdrNone, bdrDefault, bdrUnknown, bdrThreshold, bdrHalftone,
          bdrCustHalftone, bdrDiffusion)

using PDCImageLayout = TW_IMAGELAYOUT*;
// The source's default image layout during negotiation; the handler may
// change the record, which then goes back to the source.
using TEtwLayoutEvent = TEvent<void(TObject* Sender, PDCImageLayout Layout)>;
// A packed DIB (global memory, or 0 when a transfer brought nothing); the
// handler owns it.
using TEtwRawDataEvent = TEvent<void(TObject* Sender, HGLOBAL hDIB)>;

// The source manager's entry, shared by every component of the program;
// set by each component that loads the source manager, cleared when the
// last one lets it go.
extern DSMENTRYPROC DSM_Entry;

// ---------------------------------------------------------------------------
// The connection object. Every failure of a triplet that the protocol lets
// the application report shows the error box; nothing raises.

class TTwain : public TObject {
  ORVO_CLASS(TTwain, TObject)
  // The application identity's values in the order of the record; the texts
  // are cut to 33 characters.
  TTwain(HWND Parent, TW_UINT16 MajorNum, TW_UINT16 MinorNum, TW_UINT16 Language, TW_UINT16 Country,
         const std::string& Info, TW_UINT16 ProtocolMajor, TW_UINT16 ProtocolMinor, TW_UINT32 SupportedGroups,
         const std::string& Manufacturer, const std::string& ProductFamily, const std::string& ProductName);
  ~TTwain() override;

  // The protocol's steps; a descendant may vary any of them.
  // A message from the application's queue: true when it was the source's
  // (the application must not dispatch it). Transfers and closes what the
  // source asks for.
  virtual bool ProcessEvent(MSG& Message, HWND Window);
  // Opens manager and source (closing one left open first), negotiates,
  // enables; without the source's user interface it waits, taking no
  // input, until the source has its images ready and they are transferred,
  // or the source asks to be closed, or the user presses Escape.
  virtual void Acquire(bool ShowUI, HWND Target);
  virtual void CloseSource();
  virtual bool CloseManager();  // always false
  virtual void SetCapabilities();
  virtual void DisableSource();
  virtual bool EnableSource(bool ShowUI);
  virtual bool OpenSource();
  virtual bool OpenManager();
  // The source manager's selection dialog; the return code.
  virtual TW_UINT16 UserSelect();
  // Ends pending transfers, disables, closes the source, closes the manager.
  virtual void ShutDown();
  virtual void TransferImages(HWND Window);
  // One image: delivered as WM_USER (wParam the packed DIB, or 0) to the
  // target window, synchronously.
  virtual void NativeTransfer(HWND Window);
  // The status of whoever failed last (the source, or the source manager)
  // as a message box "TWAIN Error" (the label is not shown); condition
  // code 5 shows nothing, but for a source that could not be opened.
  virtual void ErrorBox(HWND Owner, const std::string& Label);

  // Opens what a query needs (manager, the default source); true when a
  // source is open. CloseTemporary closes only what it opened.
  bool EnsureOpen();
  void CloseTemporary();
  // The current value of a capability (16 bits of an enumeration's current
  // item, a single value, or a range's current value).
  bool GetCapValue(TW_UINT16 Cap, TW_UINT32& Value);
  TEtwBoolean GetCapBool(TW_UINT16 Cap);
  // MSG_SET of a single value; true when the source took it.
  bool SetCapOneValue(TW_UINT16 Cap, TW_UINT16 ItemType, TW_UINT32 Value);

  // Queries of the component's properties.
  TEtwOrientation GetOrientation();
  TEtwPixelType GetPixelType();
  TEtwPixelFlavor GetPixelFlavor();
  TBDReduction GetBDReduction();
  TEtwUnits GetUnits();
  TBitDepth GetBitDepth();
  TEtwLightPath GetLightPath();
  TEtwBoolean GetIndicators();
  // The 32-bit item (whole part low, fraction high); -1 when none.
  int GetXRes();
  int GetYRes();

  // The product names of the installed sources; returns the count.
  int ListSources(TStrings* List);
  // An acquisition without the source's user interface waits for it.
  bool Waiting() const { return waiting_; }

  bool ManagerOpen() const { return managerOpen_; }
  bool SourceOpen() const { return sourceOpen_; }
  bool SourceEnabled() const { return sourceEnabled_; }
  const TW_IDENTITY& AppIdentity() const { return appId_; }
  TW_IDENTITY& SourceIdentity() { return sourceId_; }
  HWND ParentWindow() const { return parent_; }
  HWND TargetWindow() const { return target_; }

  // Settings, written by the component.
  TBitDepth BitDepth = bdDefault;
  TBDReduction BDReduction = bdrDefault;
  bool FastUI = true;
  TEtwBoolean Indicators = etwbDefault;
  TEtwLightPath LightPath = lpDefault;
  TEtwOrientation Orientation = orDefault;
  TEtwPixelFlavor PixelFlavor = pfDefault;
  TEtwPixelType PixelType = ptDefault;
  TEtwUnits Units = etwuDefault;
  int XRes = 0;  // 0 or less: not negotiated
  int YRes = 0;
  TObject* Owner = nullptr;  // the layout event's sender
  TEtwLayoutEvent OnLayout;
  // Empty: the default source. The source chosen in the selection dialog.
  TW_STR32 PreferredSource = {};

  // Attempts at one native transfer while the source answers with a
  // failure; each attempt that brings nothing delivers 0.
  static constexpr int kNativeTransferAttempts = 3;

 protected:
  // One triplet through the source manager (TWRC_FAILURE without one).
  TW_UINT16 Call(TW_IDENTITY* Dest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF Data);

 private:
  bool FindSourceByName(const char* Name);
  void WaitForTransfer();
  // MSG_ENDXFER of the image transferred: true when more are pending.
  bool EndTransfer();
  void EndTransfers();
  void SetUnitsCap(TEtwUnits Value);
  // MSG_GET of a capability into any container; Read sees the locked
  // container and its size and returns whether it took a value.
  template <class F>
  bool QueryCap(TW_UINT16 Cap, F Read);

  TW_IDENTITY appId_{};
  TW_IDENTITY sourceId_{};
  bool managerOpen_ = false;
  bool sourceOpen_ = false;
  bool sourceEnabled_ = false;
  HWND parent_;
  HWND target_ = nullptr;
  bool managerHere_ = false;
  bool sourceHere_ = false;
  bool waiting_ = false;
  // 6: images ready; 7: one transferred, its end not yet told; 0: neither.
  int transferState_ = 0;
  TW_IDENTITY* lastDest_ = nullptr;  // of the last triplet
  // False once freed: an image's receiver may free the connection.
  std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

// ---------------------------------------------------------------------------
// The component.

class TEnhTwain : public TComponent {
  ORVO_CLASS(TEnhTwain, TComponent)
  // Loads "TWAIN_32.DLL" (no message when it is missing) and makes the
  // hidden window that receives the images.
  explicit TEnhTwain(TComponent* AOwner);
  ~TEnhTwain() override;

  // Lists the installed sources into Sources.
  void Loaded() override;

  // Without the source's user interface the images arrive, in picture and
  // through the events, before this returns; with it they arrive later,
  // through the application's message loop.
  void Acquire(bool ShowUI);
  // The source manager's selection dialog: true when the user chose a
  // source, which is then the one acquired from.
  bool SelectSource();

  // Receives each image (with its palette) unless OnRawData is set.
  TBitmap* picture() const { return picture_; }
  // The product names listed when the component was loaded.
  TStringList* Sources() const { return sources_; }

  // The application identity given to the source manager.
  std::string Manufacturer() const { return manufacturer_; }
  void SetManufacturer(const std::string& Value);
  std::string ProductFamily() const { return productFamily_; }
  void SetProductFamily(const std::string& Value);
  std::string ProductName() const { return productName_; }
  void SetProductName(const std::string& Value);

  // Capability settings. At run time a reading asks the current source
  // (opening the source manager and the default source for the query) and
  // gives the not-supported value (0) without a source manager. Refused
  // values show an error box and change nothing.
  TBDReduction BDReduction() const;
  void SetBDReduction(TBDReduction Value);
  TBitDepth BitDepth() const;
  void SetBitDepth(TBitDepth Value);
  // With the source's user interface, true lets the source keep its own
  // settings.
  bool FastUI() const { return fastUI_; }
  void SetFastUI(bool Value);
  TEtwBoolean Indicators() const;
  void SetIndicators(TEtwBoolean Value);
  TEtwLightPath LightPath() const;
  void SetLightPath(TEtwLightPath Value);
  TEtwOrientation orientation() const;
  void SetOrientation(TEtwOrientation Value);
  TEtwPixelFlavor PixelFlavor() const;
  void SetPixelFlavor(TEtwPixelFlavor Value);
  TEtwPixelType PixelType() const;
  void SetPixelType(TEtwPixelType Value);
  TEtwUnits Units() const;
  void SetUnits(TEtwUnits Value);
  // 0: not negotiated; -1 is refused.
  int XRes() const;
  void SetXRes(int Value);
  int YRes() const;
  void SetYRes(int Value);

  // After an image has gone into picture.
  TNotifyEvent OnCapture;
  // Each delivery instead of picture.
  TEtwRawDataEvent OnRawData;
  const TEtwLayoutEvent& OnLayout() const { return onLayout_; }
  void SetOnLayout(TEtwLayoutEvent Value);

  // The source manager loaded (with its entry).
  bool LibraryLoaded() const { return library_ != nullptr; }
  // The connection object while one is open (null otherwise).
  TTwain* Connection() const { return connection_; }
  // The window the images are delivered to.
  HWND Handle() const { return window_; }

  void OpenConnection();
  void CloseConnection();

 private:
  struct TFilterLink;
  // The application's message handler while a connection is open: the
  // source's events first, then the handler that was there before.
  struct TMessageFilter {
    std::shared_ptr<TFilterLink> link;
    void operator()(MSG& Msg, bool& Handled) const;
  };
  void WndProc(TMessage& Message);
  void CopySettings();
  bool Designing() const { return ComponentState().Contains(csDesigning); }
  // The connection for a run-time reading; null without a source manager.
  TTwain* QueryConnection() const;

  HMODULE library_ = nullptr;
  HWND window_ = nullptr;
  TBitmap* picture_;
  TStringList* sources_;
  std::string manufacturer_;
  std::string productFamily_;
  std::string productName_;
  TBitDepth bitDepth_ = bdDefault;
  TBDReduction bdReduction_ = bdrDefault;
  bool fastUI_ = true;
  TEtwBoolean indicators_ = etwbDefault;
  TEtwLightPath lightPath_ = lpDefault;
  TEtwOrientation orientation_ = orDefault;
  TEtwPixelFlavor pixelFlavor_ = pfDefault;
  TEtwPixelType pixelType_ = ptDefault;
  TEtwUnits units_ = etwuDefault;
  int xRes_ = 0;
  int yRes_ = 0;
  TEtwLayoutEvent onLayout_;
  TW_STR32 preferredSource_ = {};
  TTwain* connection_ = nullptr;
  std::shared_ptr<TFilterLink> filter_;
};

// A packed DIB as a bitmap (monochrome for a black-and-white 1-bit DIB,
// else a device bitmap made on Window's device context) and its palette (or null); the
// DIB is freed. Null for 0, a block that cannot be locked, or a DIB that
// does not fit its block.
HBITMAP DibToBitmap(HGLOBAL Dib, HWND Window, HPALETTE& Palette);
// The colours of a DIB's table (its header first).
int DibColorCount(const void* Header);
// The palette of a DIB: its colour table, the 3-3-2 palette for 24 bits
// without one, or none.
HPALETTE CreateDibPalette(const void* Header);
