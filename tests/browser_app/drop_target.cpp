// Another program for the browser's drag out: a window that accepts OLE
// drops and writes the dropped file names, read back with the shell's own
// DragQueryFileA, one per line into a file, then ends.
//   browser_drop_target.exe OUTPUT LEFT TOP WIDTH HEIGHT
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string output;

class Target : public IDropTarget {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID IID, void** Obj) override {
    if (IsEqualIID(IID, IID_IUnknown) || IsEqualIID(IID, IID_IDropTarget)) {
      *Obj = static_cast<IDropTarget*>(this);
      return S_OK;
    }
    *Obj = nullptr;
    return E_NOINTERFACE;
  }
  // Lives as long as the program.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* Data, DWORD, POINTL, DWORD* Effect) override {
    FORMATETC files{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    accept_ = Data->QueryGetData(&files) == S_OK;
    *Effect = accept_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* Effect) override {
    *Effect = accept_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* Data, DWORD, POINTL, DWORD* Effect) override {
    FORMATETC files{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    std::string names;
    if (Data->GetData(&files, &medium) == S_OK) {
      HDROP drop = static_cast<HDROP>(medium.hGlobal);
      const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        char name[MAX_PATH] = {};
        DragQueryFileA(drop, i, name, MAX_PATH);
        names += std::string(name) + "\n";
      }
      ReleaseStgMedium(&medium);
    }
    if (FILE* f = std::fopen(output.c_str(), "wb")) {
      std::fputs(names.c_str(), f);
      std::fclose(f);
    }
    *Effect = DROPEFFECT_COPY;
    PostQuitMessage(0);
    return S_OK;
  }

 private:
  bool accept_ = false;
};

void CALLBACK GiveUp(HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(1); }

}  // namespace

int WINAPI WinMain(HINSTANCE Instance, HINSTANCE, LPSTR, int) {
  if (__argc < 6) return 2;
  output = __argv[1];
  OleInitialize(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = Instance;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "OrvoDropTarget";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(WS_EX_TOPMOST, "OrvoDropTarget", "OrvoDropTarget", WS_POPUP | WS_BORDER,
                                std::atoi(__argv[2]), std::atoi(__argv[3]), std::atoi(__argv[4]), std::atoi(__argv[5]),
                                nullptr, nullptr, Instance, nullptr);
  Target target;
  RegisterDragDrop(window, &target);
  // Shown once it takes drops: the test waits for that before dragging.
  ShowWindow(window, SW_SHOWNA);
  // Ends by itself when no drop comes.
  SetTimer(nullptr, 0, 60000, GiveUp);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  RevokeDragDrop(window);
  DestroyWindow(window);
  OleUninitialize();
  return int(msg.wParam);
}
