/*
 * Supplies change notification, a check for single-instance components, a timer pool and the
 * program-wide application object. In the pool one Windows timer sends WM_TIMER to a hidden
 * window; TimerWndProc guards against nested ticks and exceptions, Tick walks the entries, Due
 * picks those whose turn it is and Fire calls their handlers. Entries measure their intervals
 * against the pool's tick count, so every restart of the timer resets both together. The
 * application object owns such a pool and hands out idents from a fixed range, while
 * JovApplication finds the newest object or makes one.
 */
#include "kitapp.h"

#include <climits>
#include <memory>

#include "forms.h"
#include "inistore.h"
#include "kitroutines.h"

// ---------------------------------------------------------------------------
// TJovObject, TJovComponent

ORVO_CLASS_INFO(TJovObject)

void TJovObject::EndUpdate(bool Notify) {
  // The flag has to fall first, or Changed would stay silent. Changes made during the update are
  // not remembered: Notify alone decides whether OnChange is called.
  updating_ = false;
  if (Notify) Changed();
}

void TJovObject::Changed() {
  if (!updating_ && OnChange) OnChange(this);
}

void TJovObject::Change() { Changed(); }

TClass TJovComponent::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJovComponent>(
      "TJovComponent", {Published("About", &TJovComponent::About, &TJovComponent::SetAbout)});
  return &info;
}

void TJovComponent::EndUpdate(bool Notify) {
  updating_ = false;
  if (Notify) Changed();
}

void TJovComponent::Changed() {
  if (!updating_ && OnChange) OnChange(this);
}

void TJovComponent::Change() { Changed(); }

// ---------------------------------------------------------------------------
// One instance per form

namespace {
std::string OneInstMessage(const std::string& ClassName, int Mode) {
  switch (Mode) {
    case 0: return ClassName + ":\rInvalid owner (<>TForm) or second instance on a form";
    case 1: return ClassName + ":\rAlready one " + ClassName + " control in this project!";
    default: return "";
  }
}
}  // namespace

JovEOneInstError::JovEOneInstError(const std::string& ClassName, int Mode)
    : Exception(OneInstMessage(ClassName, Mode)) {}

bool IsInvalidOwner(TComponent* Owner, TClass ComponentClass, bool AllowDataModule) {
  (void)AllowDataModule;  // the library has no data modules
  if (!Owner || !Owner->Is<TForm>()) return true;
  if (!ComponentClass) return false;
  // One match is allowed because the component being checked may already be in the owner's list.
  // Descendants of the class count as well.
  int found = 0;
  for (int i = 0; i < Owner->ComponentCount(); ++i)
    if (Owner->Components(i)->InheritsFrom(ComponentClass) && ++found > 1) return true;
  return false;
}

// ---------------------------------------------------------------------------
// TJovTimerItem

ORVO_CLASS_INFO(TJovTimerItem)

TJovTimerItem::TJovTimerItem(TJovTimerPool* Pool, WORD Ident, TList* List)
    : ident_(Ident), list_(List), pool_(Pool) {
  if (!Pool || !List) throw EInvalidOperation("TJovTimerItem: Invalid Owner or List");
  // The default interval of 1000 ms with a base of 50 gives 20 ticks. AddTimer replaces it at once
  // with the requested interval.
  ticksPerCall_ = interval_ / Pool->MinInterval();
}

TJovTimerItem::~TJovTimerItem() {
  active_ = false;
  OnTimer = nullptr;
  // The entry takes itself off the list, so code that deletes one must not remove it from the list
  // as well.
  list_->Remove(this);
}

void TJovTimerItem::SetActive(bool Value) {
  if (Value == active_) return;
  if (Value && callLimit_ == 0) return;
  // The Windows timer is neither started nor stopped here; the entry is just skipped or considered
  // on the pool's next ticks.
  active_ = Value;
  counter_ = 0;
  // Counted from now, not from whatever the shared tick count is.
  if (Value) phase_ = pool_->CurrentTick();
}

void TJovTimerItem::SetInterval(WORD Value) {
  const WORD base = pool_->MinInterval();
  // Zero passes this test, since 0 % base is 0, and becomes one base interval below. With a base
  // of 50, 120 is ignored and 150 gives 3 ticks. Setting the present interval again does not
  // restart the wait.
  if (Value == interval_ || Value % base != 0) return;
  if (Value == 0) Value = base;
  ticksPerCall_ = Value / base;
  interval_ = Value;
  counter_ = 0;
  phase_ = pool_->CurrentTick();
}

bool TJovTimerItem::Due(int Tick) const {
  // A base above 1000 ms makes the constructor's division yield 0, which must not reach the modulo
  // below.
  const int ticks = ticksPerCall_ > 0 ? ticksPerCall_ : 1;
  // With a phase of 7 and 3 ticks per call the entry fires at 10, 13 and so on. The first test
  // stops an entry from firing in the very tick that switched it on.
  return Tick != phase_ && (Tick - phase_) % ticks == 0;
}

void TJovTimerItem::Fire() {
  if (!active_) return;
  counter_ = counter_ == INT_MAX ? 0 : counter_ + 1;
  // Done before the call, so on its last call the handler finds the entry inactive and may switch
  // it on again, which restarts the counter. A limit of 3 allows the calls numbered 1, 2 and 3.
  if (counter_ == callLimit_) active_ = false;
  if (OnTimer) {
    // A copy: the handler may free this entry.
    TNotifyEvent handler = OnTimer;
    handler(pool_);
  } else if (pool_->OnTimer()) {
    TJovTimerPoolEvent handler = pool_->OnTimer();
    handler(pool_, ident_, counter_);
  }
}

// ---------------------------------------------------------------------------
// TJovTimerPool

TClass TJovTimerPool::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJovTimerPool>(
      "TJovTimerPool", {Published("MinInterval", &TJovTimerPool::MinInterval, &TJovTimerPool::SetMinInterval),
                        Published("OnTimer", &TJovTimerPool::OnTimer, &TJovTimerPool::SetOnTimer)});
  return &info;
}

TJovTimerPool::TJovTimerPool(TComponent* AOwner) : TJovComponent(AOwner) {}

TJovTimerPool::TJovTimerPool(TComponent* AOwner, TJovTimerInterval Interval) : TJovTimerPool(AOwner) {
  if (Interval >= kJovMinTimerInterval && Interval <= kJovMaxTimerInterval) minInterval_ = Interval;
}

TJovTimerPool::~TJovTimerPool() {
  *life_ = false;
  // The entries go while the window still exists, because Clear kills the timer on that window.
  Clear();
  DeallocateHWnd(window_);
}

void TJovTimerPool::SetMinInterval(TJovTimerInterval Value) {
  const TComponentState state = ComponentState();
  // Entries store their ticks per call, worked out from the base, and nothing here recalculates
  // them after a change.
  if (!state.Contains(csLoading) && !state.Contains(csDesigning)) return;
  // A base of 0 would divide by zero at the first entry.
  if (Value < kJovMinTimerInterval || Value > kJovMaxTimerInterval) return;
  minInterval_ = Value;
}

int TJovTimerPool::AddTimer(WORD Ident, WORD Interval, TNotifyEvent Handler) {
  if (list_.Count() > 0) {
    int index = IndexOfTimer(Ident);
    if (index >= 0) throw EListError(Format("List index out of bounds (%d)", index));
  }
  if (Interval % minInterval_ != 0 || Interval < minInterval_)
    throw Exception("Interval does'nt fit to given MinInterval!");
  // The entry must be in the list with its interval set before UpdateTimer runs, since that counts
  // the active entries and resets their phases. The restart also makes the other entries begin
  // their current wait anew.
  auto* item = new TJovTimerItem(this, Ident, &list_);
  int index = list_.Add(item);
  item->SetInterval(Interval);
  item->OnTimer = std::move(Handler);
  UpdateTimer(true);
  return index;
}

void TJovTimerPool::RemoveTimer(WORD Ident) {
  // While the flag is set Tick returns at once, so no tick walks the list during a deletion. The
  // destructor lowers it on every way out, including the early return for an unknown ident.
  struct Busy {
    bool& flag;
    explicit Busy(bool& f) : flag(f) { flag = true; }
    ~Busy() { flag = false; }
  } busy(busy_);
  TJovTimerItem* item = FindTimer(Ident);
  if (!item) return;
  item->SetActive(false);
  item->OnTimer = nullptr;
  delete item;
  if (list_.Count() == 0) UpdateTimer(false);
}

TJovTimerItem* TJovTimerPool::FindTimer(WORD Ident) const {
  int index = IndexOfTimer(Ident);
  return index < 0 ? nullptr : Items(index);
}

int TJovTimerPool::IndexOfTimer(WORD Ident) const {
  for (int i = 0; i < list_.Count(); ++i)
    if (Items(i)->Ident() == Ident) return i;
  return -1;
}

int TJovTimerPool::ActiveCount() const {
  int n = 0;
  for (int i = 0; i < list_.Count(); ++i)
    if (Items(i)->Active()) ++n;
  return n;
}

void TJovTimerPool::UpdateTimer(bool Enable) {
  if (ComponentState().Contains(csDesigning)) return;
  if (!window_) window_ = AllocateHWnd([this](TMessage& Message) { TimerWndProc(Message); });
  // Lowered before the attempt, so the pool does not claim to be running when SetTimer fails.
  running_ = false;
  KillTimer(window_, 1);
  if (Enable && ActiveCount() > 0) {
    if (!SetTimer(window_, 1, minInterval_, nullptr)) throw EOutOfResources("Not enough timers available");
    // The first WM_TIMER is handled as tick 1 against phase 0, so an entry of 3 ticks on a 50 ms
    // base first fires at tick 3, about 150 ms from now.
    tickCount_ = 1;
    currentTick_ = 0;
    for (int i = 0; i < list_.Count(); ++i) Items(i)->phase_ = 0;
    running_ = true;
  }
}

void TJovTimerPool::TimerWndProc(TMessage& Message) {
  if (Message.Msg != WM_TIMER) {
    Message.Result = DefWindowProcA(window_, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  // Ticks that arrive while a handler runs a message loop are dropped.
  if (inTick_) return;
  // A handler may delete the pool. This copy keeps the flag readable afterwards, and members may
  // be touched only while it is true.
  std::shared_ptr<bool> life = life_;
  inTick_ = true;
  try {
    Tick();
  } catch (...) {
    ApplicationHandleException(*life ? this : nullptr);
  }
  // Also after an exception, so that the pool goes on ticking.
  if (*life) inTick_ = false;
}

void TJovTimerPool::Tick() {
  if (busy_) return;
  std::shared_ptr<bool> life = life_;
  // Set before any handler runs, so that SetActive and SetInterval called from one take this tick
  // as the new phase.
  currentTick_ = tickCount_;
  for (int i = 0; i < list_.Count(); ++i) {
    TJovTimerItem* item = Items(i);
    if (item->Active() && item->Due(currentTick_)) {
      item->Fire();
      if (!*life) return;  // a handler freed the pool
    }
  }
  tickCount_ = tickCount_ == INT_MAX ? 0 : tickCount_ + 1;
}

void TJovTimerPool::Clear() {
  // Stopped first so that no tick is due while the entries go. Each deletion shortens the list by
  // one, which ends the loop.
  UpdateTimer(false);
  while (list_.Count() > 0) delete Items(list_.Count() - 1);
}

// ---------------------------------------------------------------------------
// TJovApplication

namespace {

TJovApplication*& Current() {
  static TJovApplication* current = nullptr;
  return current;
}

// The one made on first use lasts until the program ends.
std::unique_ptr<TJovApplication>& FirstUse() {
  static std::unique_ptr<TJovApplication> object;
  return object;
}

}  // namespace

std::string JovInstanceMutexName(const std::string& ProgramPath) {
  // "C:\Tools\Edit.exe" gives "EDIT.EXE". Dropping the folders also keeps backslashes, which have
  // a special meaning in mutex names, out of the name; equal file names in different folders share
  // one mutex.
  return AnsiUpperCase(ExtractFileName(ProgramPath));
}

TClass TJovApplication::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJovApplication>("TJovApplication");
  return &info;
}

TJovApplication::TJovApplication() : TComponent(nullptr) {
  explodeDelay_ = 3;
  iniCtrl_ = new TJovIniCtrl(nullptr);
  // Marks a running instance of this program file; nobody waits on it.
  mutex_ = CreateMutexA(nullptr, FALSE, JovInstanceMutexName(ParamStr(0)).c_str());
  // CreateMutexA also returns a handle when the name already exists, so the last error alone tells
  // the cases apart. Keep this test next to the call, as later system calls can overwrite it.
  if (mutex_ && GetLastError() == ERROR_ALREADY_EXISTS) earlierInstance_ = true;
  // The base of 50 ms means that AllocTimer accepts positive multiples of 50.
  timerPool_ = new TJovTimerPool(nullptr, 50);
  // The program's own cursor is preferred, with the system's hand as the fallback. If neither
  // loads, the crJovHand entry is not set.
  HCURSOR hand = LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kJovHandCursorResource));
  if (!hand) hand = LoadCursorA(nullptr, IDC_HAND);
  if (hand) Screen->SetCursors(crJovHand, hand);
  // Living objects form a stack through this pointer, which relies on their being destroyed in
  // reverse order of creation.
  previous_ = Current();
  Current() = this;
}

TJovApplication::~TJovApplication() {
  if (Current() == this) Current() = previous_;
  delete iniCtrl_;
  delete timerPool_;
  if (mutex_) CloseHandle(mutex_);
}

std::string TJovApplication::GetDefaultRegPath() const {
  std::string path = "Software\\";
  // Blank parts are left out so that no empty level appears. Company "Firm", title "Editor" and
  // version "2" give "Software\Firm\Editor\2\".
  if (!IsBlank(company_)) path += AddBackslash(company_);
  const std::string title = Application->Title();
  path += IsBlank(title) ? AddBackslash(ParamStr(0)) : AddBackslash(title);
  if (!IsBlank(version_)) path += AddBackslash(version_);
  return path;
}

WORD TJovApplication::AllocTimer(WORD Interval, TNotifyEvent Handler) {
  int slot = 0;
  while (slot < kTimerSlots && slots_[slot]) ++slot;
  if (slot == kTimerSlots) return 0;
  // Slot 0 becomes 0xFD01 and slot 249 becomes 0xFDFA, so 0 stays free to mean that none was left.
  const WORD ident = WORD(kTimerIdentBase + slot + 1);
  timerPool_->AddTimer(ident, Interval, std::move(Handler));
  slots_[slot] = true;
  return ident;
}

void TJovApplication::ReleaseTimer(WORD Ident) {
  // Keeps the slot index below within the array, and makes releasing the 0 of a failed AllocTimer
  // do nothing.
  if (Ident <= kTimerIdentBase || Ident > kTimerIdentBase + kTimerSlots) return;
  timerPool_->RemoveTimer(Ident);
  slots_[Ident - kTimerIdentBase - 1] = false;
}

TJovTimerItem* TJovApplication::FindTimer(WORD Ident) const { return timerPool_->FindTimer(Ident); }

TJovApplication* TJovApplicationRef::Get() {
  // The constructor enters the new object in Current itself, so the return below is not null.
  if (!Current()) FirstUse() = std::make_unique<TJovApplication>();
  return Current();
}

TJovApplication* TJovApplicationRef::Peek() { return Current(); }
