#include "wndproccomponent.h"

#include <array>
#include <utility>
#include <vector>

#include "sysutils.h"

// Each hooked window gets one of a fixed set of window procedures (stubs);
// the stub's slot names the component its messages go to. A slot whose
// component has gone, but which another subclass still calls, passes the
// messages on until the window is destroyed.
struct TJovWndProcSlot {
  bool used = false;
  TJovWndProcComponent* component = nullptr;
  WNDPROC previous = nullptr;
};

struct TJovWndProcRouter {
  using Slot = TJovWndProcSlot;
  static constexpr int kSlots = 256;
  static inline Slot slots[kSlots];

  static LRESULT Route(int Index, HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    Slot& slot = slots[Index];
    if (!slot.component) {
      WNDPROC previous = slot.previous;
      if (Msg == WM_NCDESTROY) slot = Slot();
      return previous ? CallWindowProcA(previous, Wnd, Msg, WParam, LParam) : DefWindowProcA(Wnd, Msg, WParam, LParam);
    }
    TJovWndProcComponent* component = slot.component;
    std::shared_ptr<bool> life = component->life_;
    TMessage message{Msg, WParam, LParam, 0};
    try {
      component->WndProc(message);
    } catch (...) {
      ApplicationHandleException(*life ? component : nullptr);
    }
    return message.Result;
  }

  static WNDPROC Stub(int Index) {
    static const std::array<WNDPROC, kSlots> stubs = Stubs();
    return stubs[Index];
  }
  static std::array<WNDPROC, kSlots> Stubs();
};

namespace {
template <int N>
LRESULT CALLBACK StubProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  return TJovWndProcRouter::Route(N, Wnd, Msg, WParam, LParam);
}
template <size_t... N>
std::array<WNDPROC, TJovWndProcRouter::kSlots> StubTable(std::index_sequence<N...>) {
  return {&StubProc<int(N)>...};
}
}  // namespace

std::array<WNDPROC, TJovWndProcRouter::kSlots> TJovWndProcRouter::Stubs() {
  return StubTable(std::make_index_sequence<kSlots>());
}

// Components whose window went while their form lives on (the form made a
// new window, after a change of border style say, or makes one only when it
// is shown again) hook the form's next window as it is created: while any
// waits, a thread hook sees each window's WM_CREATE return. No window is
// made from here: a form whose window went for good (with its MDI frame,
// say) keeps its component waiting until either goes.
namespace {
struct TRehooks {
  std::vector<std::pair<TJovWndProcComponent*, std::weak_ptr<bool>>> waiting;
  HHOOK hook = nullptr;

  void Add(TJovWndProcComponent* Component, std::weak_ptr<bool> Life) {
    waiting.emplace_back(Component, std::move(Life));
    if (!hook) hook = SetWindowsHookExA(WH_CALLWNDPROCRET, &Created, nullptr, GetCurrentThreadId());
  }

  // Hooks each waiting component whose form has its window now.
  void Run() {
    auto due = std::move(waiting);
    waiting.clear();
    for (auto& [component, life] : due) {
      const std::shared_ptr<bool> alive = life.lock();
      if (!alive || !*alive || !component->Enabled()) continue;
      auto* form = dynamic_cast<TForm*>(component->Owner());
      if (!form) continue;
      if (form->HandleAllocated()) {
        try {
          component->Install();
        } catch (...) {
          ApplicationHandleException(*alive ? component : nullptr);
        }
      }
      // (An MDI frame's client comes after the frame's own window.)
      if (*alive && component->Enabled() && !component->Hooked()) waiting.emplace_back(component, life);
    }
    if (waiting.empty() && hook) {
      UnhookWindowsHookEx(hook);
      hook = nullptr;
    }
  }

  static LRESULT CALLBACK Created(int Code, WPARAM WParam, LPARAM LParam);
};

TRehooks& Rehooks() {
  static TRehooks rehooks;
  return rehooks;
}

LRESULT CALLBACK TRehooks::Created(int Code, WPARAM WParam, LPARAM LParam) {
  TRehooks& r = Rehooks();
  HHOOK hook = r.hook;
  const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(LParam);
  if (Code == HC_ACTION && call->message == WM_CREATE && call->lResult != -1) r.Run();
  return CallNextHookEx(hook, Code, WParam, LParam);
}
}  // namespace

void TJovWndProcComponent::ScheduleRehook() { Rehooks().Add(this, life_); }

// ---------------------------------------------------------------------------

TClass TJovWndProcComponent::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJovWndProcComponent>(
      "TJovWndProcComponent",
      {Published("Enabled", &TJovWndProcComponent::Enabled, &TJovWndProcComponent::SetEnabled)});
  return &info;
}

namespace {
int KindOf(TComponent* Owner) {
  auto* form = dynamic_cast<TForm*>(Owner);
  if (!form) return 0;
  if (form->FormStyle() == fsMDIChild) return 1;
  if (form->FormStyle() == fsMDIForm) return 2;
  return 0;
}
}  // namespace

TJovWndProcComponent::TJovWndProcComponent(TComponent* AOwner) : TJovComponent(AOwner) {
  windowKind_ = KindOf(AOwner);
}

TJovWndProcComponent::~TJovWndProcComponent() {
  *life_ = false;
  Unhook();
}

void TJovWndProcComponent::SetEnabled(bool Value) {
  if (Value == enabled_) return;
  enabled_ = Value;
  if (ComponentState().Contains(csDesigning)) return;
  if (Value) Install();
  else Uninstall();
}

HWND TJovWndProcComponent::GetWindowHandle() {
  auto* form = dynamic_cast<TForm*>(Owner());
  if (!form) return nullptr;
  try {
    HWND wnd = form->Handle();
    if (!ownWindow_ && windowKind_ == 2) return form->ClientHandle();
    return wnd;
  } catch (const Exception&) {
    return nullptr;
  }
}

bool TJovWndProcComponent::Hook() {
  if (Hooked() || ComponentState().Contains(csDesigning)) return false;
  // The owner's style may have been set after this component was made.
  windowKind_ = KindOf(Owner());
  HWND wnd = GetWindowHandle();
  // (A window made just now was hooked as it was created.)
  if (!wnd || Hooked()) return false;
  int index = 0;
  while (index < TJovWndProcRouter::kSlots && TJovWndProcRouter::slots[index].used) ++index;
  // Every window procedure taken: the component would work on nothing.
  if (index == TJovWndProcRouter::kSlots)
    throw EOutOfResources("Too many hooked windows: " + IntToStr(TJovWndProcRouter::kSlots) + " in use");
  destroyed_ = false;
  auto& slot = TJovWndProcRouter::slots[index];
  slot.used = true;
  slot.component = this;
  slot.previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(wnd, GWLP_WNDPROC));
  previous_ = slot.previous;
  hookedWindow_ = wnd;
  slot_ = index;
  SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TJovWndProcRouter::Stub(index)));
  return true;
}

void TJovWndProcComponent::Unhook() {
  if (slot_ >= 0) {
    auto& slot = TJovWndProcRouter::slots[slot_];
    const WNDPROC stub = TJovWndProcRouter::Stub(slot_);
    if (IsWindow(hookedWindow_) &&
        reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hookedWindow_, GWLP_WNDPROC)) != stub) {
      // Someone subclassed after us: stay in the chain, passing messages on.
      slot.component = nullptr;
    } else {
      if (IsWindow(hookedWindow_)) SetWindowLongPtrA(hookedWindow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
      slot = TJovWndProcRouter::Slot();
    }
  }
  slot_ = -1;
  hookedWindow_ = nullptr;
  previous_ = nullptr;
  destroyed_ = false;
}

bool TJovWndProcComponent::MainWindowHook(TMessage& Message) {
  (void)Message;
  return true;
}

void TJovWndProcComponent::Install() {
  if (enabled_ && !Hooked()) Hook();
}

void TJovWndProcComponent::WndProc(TMessage& Message) {
  // Every message goes on, those after WM_DESTROY too: the window's own
  // procedure needs WM_NCDESTROY to let go of its control.
  HWND wnd = hookedWindow_;
  WNDPROC previous = previous_;
  std::shared_ptr<bool> life = life_;
  if (Message.Msg == WM_DESTROY) destroyed_ = true;
  Message.Result = previous ? CallWindowProcA(previous, wnd, Message.Msg, Message.WParam, Message.LParam)
                            : DefWindowProcA(wnd, Message.Msg, Message.WParam, Message.LParam);
  if (!*life) return;  // freed by the window's own handling
  if (Message.Msg == WM_NCDESTROY && Hooked()) {
    TJovWndProcRouter::slots[slot_] = TJovWndProcRouter::Slot();
    slot_ = -1;
    hookedWindow_ = nullptr;
    previous_ = nullptr;
    TComponent* owner = Owner();
    if (enabled_ && owner && !owner->ComponentState().Contains(csDestroying) &&
        !ComponentState().Contains(csDestroying))
      ScheduleRehook();
  }
}

void TJovWndProcComponent::Loaded() {
  TJovComponent::Loaded();
  if (!ComponentState().Contains(csDesigning)) Install();
}
