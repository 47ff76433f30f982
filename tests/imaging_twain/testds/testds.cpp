// A TWAIN data source for the tests: the states 3 to 7 with their
// sequence checks, capabilities, the image layout, native transfers of
// queued DIBs, and a log. Enabled, with or without its user interface, it
// signals through the application's message loop (a posted message that
// MSG_PROCESSEVENT turns into MSG_XFERREADY or MSG_CLOSEDSREQ), as a real
// source does once its scan is ready; only then may images be transferred.
// Every triplet can be told to fail, with a condition code, and the source
// can announce no device, one or two.
#include "testds.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "twain_protocol.h"

namespace {

// The whole state of the source lives in this one object, so TestDS_Reset can forget a test by
// assigning a fresh Source over it.
struct Source {
  int state = 3;
  std::deque<std::vector<unsigned char>> images;
  // Keyed by data group, data type and message. The int counts down as Scripted gives the answer;
  // an entry that reached 0 stays in the map but no longer matches.
  std::map<std::tuple<DWORD, WORD, WORD>, std::pair<WORD, int>> answers;  // rc, times
  // Bytes are kept exactly as TestDS_SetCap got them and copied into a new global block for each
  // MSG_GET.
  std::map<WORD, std::pair<WORD, std::vector<unsigned char>>> caps;       // container type, bytes
  // Indexed by TestDsKey, so the order must follow that enum: signal a ready transfer, report the
  // last condition, no small handles, fail with TWCC_BUMMER, plain success on enabling, one
  // device.
  int values[kDsKeyCount] = {1, -1, 0, TWCC_BUMMER, 0, 1};
  int announced = 0;  // identities given to the source manager so far
  std::string opened;  // the device opened
  // Written by Fail and Scripted, and read by DAT_STATUS while kDsStatus is negative. A later
  // success does not clear it.
  TW_UINT16 lastCondition = TWCC_SUCCESS;
  TW_IDENTITY app{};
  std::string log;
  // 0 until UiMessage first needs it. A reset clears it too, which does no harm: registering the
  // same string again yields the same number.
  UINT uiMessage = 0;
};

Source& S() {
  static Source source;
  return source;
}

// The format attribute lets the compiler check the arguments against the format string, as it does
// for printf.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  // vsnprintf stops at 255 characters and the closing zero, so a longer line is cut instead of
  // running over the buffer.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  S().log += line;
  S().log += '\n';
}

// Records the reason before answering TWRC_FAILURE, because the application learns it later
// through a separate DAT_STATUS triplet.
TW_UINT16 Fail(TW_UINT16 condition) {
  S().lastCondition = condition;
  return TWRC_FAILURE;
}

// Refuses a triplet that does not fit the present state and leaves that state alone. The tests
// search the log for the word SEQERROR, so it has to stay in the line.
TW_UINT16 Sequence(const char* what) {
  Log("SEQERROR %s in state %d", what, S().state);
  return Fail(TWCC_SEQERROR);
}

UINT UiMessage() {
  if (!S().uiMessage) S().uiMessage = RegisterWindowMessageA("OrvoTestDS.UserInterface");
  return S().uiMessage;
}

// Rewrites the whole identity except Id, which belongs to the caller and is carried over the
// clearing.
void FillIdentity(TW_IDENTITY* id, const char* product = TESTDS_PRODUCT) {
  const TW_UINT32 keep = id->Id;
  *id = TW_IDENTITY{};
  id->Id = keep;
  id->Version.MajorNum = 1;
  id->Version.Language = 2;
  id->Version.Country = TWCY_USA;
  std::strcpy(id->Version.Info, "test");
  id->ProtocolMajor = 1;
  id->ProtocolMinor = 9;
  id->SupportedGroups = DG_CONTROL | DG_IMAGE;
  std::strcpy(id->Manufacturer, "Orvo Tests");
  std::strcpy(id->ProductFamily, "Tests");
  std::strcpy(id->ProductName, product);
}

// The source manager asks again and again while new names come; the
// devices are announced in turn.
TW_UINT16 Announce(TW_IDENTITY* id) {
  Source& s = S();
  const int devices = s.values[kDsDevices];
  // Tested before the division below, which would otherwise take a remainder by zero.
  if (devices <= 0) return Fail(TWCC_NODS);
  // With two devices the counter values 0, 1, 2 give the first name, the second and the first
  // again. With one device the remainder is 0 each time, so the same name comes back.
  FillIdentity(id, s.announced++ % devices == 0 ? TESTDS_PRODUCT : TESTDS_PRODUCT2);
  return TWRC_SUCCESS;
}

// Once enabled the source tells the application what happened, through
// the application's message loop.
void Signal(HWND window) {
  // Posted rather than sent, so the enabling call returns first and the message is met later in
  // the loop. The action travels in wParam, where DAT_EVENT reads it; 0 posts nothing.
  if (S().values[kDsUiAction]) PostMessageA(window, UiMessage(), WPARAM(S().values[kDsUiAction]), 0);
}

// Reads are answered from state 4 up, sets in state 4 alone. A set is logged but not stored, so a
// later MSG_GET still gives what TestDS_SetCap provided.
TW_UINT16 Capability(TW_UINT16 msg, TW_CAPABILITY* cap) {
  if (S().state < 4) return Sequence("CAPABILITY");
  if (msg == MSG_SET) {
    if (S().state != 4) return Sequence("SET CAP");
    const void* p = GlobalLock(cap->hContainer);
    // A handle that cannot be locked, such as a null one, is refused as a bad value before its
    // content is touched.
    if (!p) return Fail(TWCC_BADVALUE);
    if (cap->ConType == TWON_ONEVALUE) {
      const auto* one = static_cast<const TW_ONEVALUE*>(p);
      Log("SET CAP 0x%04X type %u value %u", cap->Cap, one->ItemType, unsigned(one->Item));
    } else {
      Log("SET CAP 0x%04X container %u", cap->Cap, cap->ConType);
    }
    GlobalUnlock(cap->hContainer);
    return TWRC_SUCCESS;
  }
  if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
  Log("GET CAP 0x%04X container %u", cap->Cap, cap->ConType);
  auto it = S().caps.find(cap->Cap);
  // A capability the test did not provide counts as unsupported.
  if (it == S().caps.end()) return Fail(TWCC_BADCAP);
  const std::vector<unsigned char>& bytes = it->second.second;
  HGLOBAL block = GlobalAlloc(GHND, bytes.size());
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  cap->ConType = it->second.first;
  // The block now belongs to the caller; nothing here keeps or frees the handle.
  cap->hContainer = block;
  return TWRC_SUCCESS;
}

TW_UINT16 Control(TW_IDENTITY* origin, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  Source& s = S();
  switch (dat) {
    case DAT_IDENTITY:
      if (msg == MSG_GET) return Announce(static_cast<TW_IDENTITY*>(data));
      if (msg == MSG_OPENDS) {
        auto* id = static_cast<TW_IDENTITY*>(data);
        // Compared before FillIdentity overwrites the name. A name other than the second device's
        // opens the first one.
        const bool second = std::strcmp(id->ProductName, TESTDS_PRODUCT2) == 0;
        // Logged ahead of the state check, so the log shows refused requests as well.
        Log("OPENDS %s", second ? TESTDS_PRODUCT2 : TESTDS_PRODUCT);
        if (s.state != 3) return Sequence("OPENDS");
        // Kept for TestDS_AppIdentity, through which a test checks how the application introduced
        // itself.
        if (origin) s.app = *origin;
        FillIdentity(id, second ? TESTDS_PRODUCT2 : TESTDS_PRODUCT);
        s.opened = id->ProductName;
        s.state = 4;
        return TWRC_SUCCESS;
      }
      if (msg == MSG_CLOSEDS) {
        Log("CLOSEDS");
        if (s.state != 4) return Sequence("CLOSEDS");
        s.state = 3;
        return TWRC_SUCCESS;
      }
      return Fail(TWCC_BADPROTOCOL);
    case DAT_CAPABILITY: return Capability(msg, static_cast<TW_CAPABILITY*>(data));
    case DAT_USERINTERFACE: {
      auto* ui = static_cast<TW_USERINTERFACE*>(data);
      if (msg == MSG_ENABLEDS) {
        Log("ENABLEDS ShowUI %u ModalUI %u", ui->ShowUI, ui->ModalUI);
        if (s.state != 4) return Sequence("ENABLEDS");
        // Scanning starts; the images are ready only when the source says
        // so, with its user interface or without.
        s.state = 5;
        Signal(HWND(ui->hParent));
        // TWRC_CHECKSTATUS is no refusal here: the source is enabled and the signal posted in both
        // cases.
        return s.values[kDsEnableCheckStatus] ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
      }
      if (msg == MSG_DISABLEDS) {
        Log("DISABLEDS");
        if (s.state != 5) return Sequence("DISABLEDS");
        s.state = 4;
        return TWRC_SUCCESS;
      }
      return Fail(TWCC_BADPROTOCOL);
    }
    case DAT_EVENT: {
      auto* event = static_cast<TW_EVENT*>(data);
      const MSG* m = static_cast<const MSG*>(event->pEvent);
      // Set first, so that a message the source does not take leaves no stale value for the
      // application to act on.
      event->TWMessage = MSG_NULL;
      // Below state 5 even the source's own message is declined, for example one still queued
      // after the source was disabled.
      if (s.state < 5 || !m || m->message != UiMessage()) return TWRC_NOTDSEVENT;
      if (m->wParam == 1) {
        Log("EVENT XFERREADY");
        event->TWMessage = MSG_XFERREADY;
        // State 6 is entered even if no image is queued; a transfer request then fails with
        // TWCC_BUMMER.
        s.state = 6;
      } else {
        Log("EVENT CLOSEDSREQ");
        // The state stays as it was, and the application is expected to disable the source in
        // reply.
        event->TWMessage = MSG_CLOSEDSREQ;
      }
      return TWRC_DSEVENT;
    }
    case DAT_PENDINGXFERS: {
      if (msg == MSG_RESET) {
        // Every pending transfer is dropped.
        Log("RESET");
        // In state 7 a reset is a sequence error; the running transfer has to be ended with
        // MSG_ENDXFER first.
        if (s.state != 6) return Sequence("RESET");
        s.images.clear();
        static_cast<TW_PENDINGXFERS*>(data)->Count = 0;
        s.state = 5;
        return TWRC_SUCCESS;
      }
      if (msg != MSG_ENDXFER) return Fail(TWCC_BADPROTOCOL);
      Log("ENDXFER");
      if (s.state != 6 && s.state != 7) return Sequence("ENDXFER");
      auto* pending = static_cast<TW_PENDINGXFERS*>(data);
      // The image of a failed transfer in state 6 is dropped here.
      if (s.state == 6 && !s.images.empty()) s.images.pop_front();
      pending->Count = TW_UINT16(s.images.size());
      // With two images queued, the first transfer takes one and enters state 7; ending it gives
      // Count 1 and state 6. Ending the second gives Count 0 and state 5, from which the source
      // can be disabled.
      s.state = s.images.empty() ? 5 : 6;
      return TWRC_SUCCESS;
    }
    case DAT_STATUS: {
      auto* status = static_cast<TW_STATUS*>(data);
      Log("STATUS");
      // A value of 0 or more overrides the recorded condition, 0 (success) included. Reading the
      // status does not clear the recorded one.
      status->ConditionCode = s.values[kDsStatus] >= 0 ? TW_UINT16(s.values[kDsStatus]) : s.lastCondition;
      status->Reserved = 0;
      return TWRC_SUCCESS;
    }
    default: return Fail(TWCC_BADPROTOCOL);
  }
}

TW_UINT16 Image(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  Source& s = S();
  switch (dat) {
    case DAT_IMAGEINFO: {
      Log("IMAGEINFO");
      if (s.state != 6) return Sequence("IMAGEINFO");
      if (s.images.empty()) return Fail(TWCC_BUMMER);
      auto* info = static_cast<TW_IMAGEINFO*>(data);
      *info = TW_IMAGEINFO{};
      // The image is looked at in place and stays at the front of the queue for the transfer that
      // follows.
      const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(s.images.front().data());
      info->ImageWidth = h->biWidth;
      info->ImageLength = h->biHeight;
      info->BitsPerPixel = TW_INT16(h->biBitCount);
      return TWRC_SUCCESS;
    }
    case DAT_IMAGELAYOUT: {
      auto* layout = static_cast<TW_IMAGELAYOUT*>(data);
      if (s.state != 4) return Sequence("IMAGELAYOUT");
      if (msg == MSG_GETDEFAULT) {
        Log("LAYOUT GETDEFAULT");
        *layout = TW_IMAGELAYOUT{};
        // A TW_FIX32 is Whole + Frac / 65536, so 32768 is a half and the default frame is 8.5 by
        // 11.
        layout->Frame.Right = TW_FIX32{8, 32768};
        layout->Frame.Bottom = TW_FIX32{11, 0};
        layout->DocumentNumber = layout->PageNumber = layout->FrameNumber = 1;
        return TWRC_SUCCESS;
      }
      if (msg == MSG_SET) {
        // Fractions are printed as their raw 16-bit value: 8.5 appears as 8.32768. The frame is
        // not kept, so MSG_GETDEFAULT goes on giving the fixed one.
        Log("LAYOUT SET %d.%u %d.%u %d.%u %d.%u", layout->Frame.Left.Whole, layout->Frame.Left.Frac,
            layout->Frame.Top.Whole, layout->Frame.Top.Frac, layout->Frame.Right.Whole, layout->Frame.Right.Frac,
            layout->Frame.Bottom.Whole, layout->Frame.Bottom.Frac);
        return TWRC_SUCCESS;
      }
      return Fail(TWCC_BADPROTOCOL);
    }
    case DAT_IMAGENATIVEXFER: {
      Log("NATIVEXFER");
      if (s.state != 6) return Sequence("NATIVEXFER");
      if (s.images.empty()) return Fail(TWCC_BUMMER);
      auto* handle = static_cast<TW_HANDLE*>(data);
      std::vector<unsigned char> dib = std::move(s.images.front());
      // Taken off before the small-handle case is considered, so that answer uses up an image too.
      s.images.pop_front();
      s.state = 7;
      if (s.values[kDsSmallHandle] > 0) {
        // Counts down by one per transfer; 5 stands in for a handle and has no memory block behind
        // it.
        --s.values[kDsSmallHandle];
        *handle = reinterpret_cast<TW_HANDLE>(5);
        return TWRC_XFERDONE;
      }
      HGLOBAL block = GlobalAlloc(GHND, dib.size());
      std::memcpy(GlobalLock(block), dib.data(), dib.size());
      GlobalUnlock(block);
      *handle = block;
      return TWRC_XFERDONE;
    }
    default: return Fail(TWCC_BADPROTOCOL);
  }
}

// A triplet the test told to answer otherwise. A cancelled native transfer
// still takes its image, as a source does.
bool Scripted(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_UINT16& rc) {
  Source& s = S();
  auto it = s.answers.find({dg, dat, msg});
  // Without an entry, or with a used-up one, the triplet goes on to its normal handling.
  if (it == s.answers.end() || it->second.second <= 0) return false;
  rc = it->second.first;
  --it->second.second;
  Log("ANSWER %04X %04X %04X rc %u", unsigned(dg), dat, msg, rc);
  // Stored as Fail would store it, so the DAT_STATUS that follows gives the condition chosen by
  // the test.
  if (rc == TWRC_FAILURE) s.lastCondition = TW_UINT16(s.values[kDsFailCondition]);
  // Other scripted answers leave state and queue alone. After a scripted TWRC_FAILURE the source
  // is still in state 6 with the same image in front, so a repeated request can still bring it.
  if (dat == DAT_IMAGENATIVEXFER && rc == TWRC_CANCEL && s.state == 6) {
    if (!s.images.empty()) s.images.pop_front();
    s.state = 7;
  }
  return true;
}

}  // namespace

extern "C" {

TW_UINT16 WINAPI DS_Entry(TW_IDENTITY* pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                                                TW_MEMREF pData) {
  TW_UINT16 rc;
  // These triplets bypass the scripted answers. Such an answer returns without filling the
  // caller's structure, which would leave TWMessage or ConditionCode unset.
  const bool fixed = DG == DG_CONTROL && (DAT == DAT_EVENT || DAT == DAT_STATUS ||
                                          (DAT == DAT_IDENTITY && MSG == MSG_GET));
  if (!fixed && Scripted(DG, DAT, MSG, rc))
    return rc;
  if (DG == DG_CONTROL) return Control(pOrigin, DAT, MSG, pData);
  if (DG == DG_IMAGE) return Image(DAT, MSG, pData);
  return Fail(TWCC_BADPROTOCOL);
}

// What the source manager learnt when it looked for sources stays.
void WINAPI TestDS_Reset() {
  const int devices = S().values[kDsDevices], announced = S().announced;
  // The state returns to 3 without any closing triplets, and pointers given out by TestDS_Log stop
  // being valid.
  S() = Source{};
  S().values[kDsDevices] = devices;
  S().announced = announced;
}

void WINAPI TestDS_AddImage(const void* Dib, DWORD Size) {
  const auto* p = static_cast<const unsigned char*>(Dib);
  // The bytes are copied, so the caller's buffer may go as soon as the call returns.
  S().images.emplace_back(p, p + Size);
}

void WINAPI TestDS_SetValue(int Key, int Value) {
  // Keys outside the table are ignored instead of writing beyond it.
  if (Key >= 0 && Key < kDsKeyCount) S().values[Key] = Value;
}

void WINAPI TestDS_Answer(DWORD DG, WORD DAT, WORD MSG, WORD Rc, int Times) {
  // Replaces an earlier answer for the same triplet, including what was left of its count. A count
  // of 0 or less switches the answer off.
  S().answers[{DG, DAT, MSG}] = {Rc, Times};
}

void WINAPI TestDS_SetCap(WORD Cap, WORD ConType, const void* Container, DWORD Size) {
  const auto* p = static_cast<const unsigned char*>(Container);
  S().caps[Cap] = {ConType, std::vector<unsigned char>(p, p + Size)};
}

// The pointer goes into the live string and holds until the next logged line or reset; copy the
// text to keep it longer.
const char* WINAPI TestDS_Log() { return S().log.c_str(); }


// The caller provides room for a whole TW_IDENTITY. It receives zeros if no source has been opened
// since the last reset.
void WINAPI TestDS_AppIdentity(void* Identity) { std::memcpy(Identity, &S().app, sizeof(TW_IDENTITY)); }

int WINAPI TestDS_State() { return S().state; }

}  // extern "C"
