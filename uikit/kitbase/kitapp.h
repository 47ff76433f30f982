// The kit's foundation: the base value object and base component with their
// change notification, the exception of components that allow one instance
// per form, the timer pool that lets many timers share one Windows timer,
// and the program-wide kit application object.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "classes.h"
#include "typinfo.h"

class TJovIniCtrl;  // inistore.h

// A text shown only by a design environment; no run-time meaning.
using TJovAboutVar = std::string;

// ---------------------------------------------------------------------------
// TJovObject: a value object that reports its own changes to its owner.

class TJovObject : public TPersistent {
  ORVO_CLASS(TJovObject, TPersistent)
  TJovObject() = default;

  // Set by the owner; called with the object when it changes.
  TNotifyEvent OnChange;

  bool Updating() const { return updating_; }
  // No nesting count: one EndUpdate ends any number of BeginUpdate calls.
  void BeginUpdate() { updating_ = true; }
  void EndUpdate(bool Notify);
  // Calls OnChange unless updating. Descendants call it after each change.
  virtual void Changed();
  // Calls Changed (so that an override of either takes effect).
  virtual void Change();

 private:
  bool updating_ = false;
};

// ---------------------------------------------------------------------------
// TJovComponent: the base of the kit's non-visual components.

class TJovComponent : public TComponent {
  ORVO_CLASS(TJovComponent, TComponent)
  explicit TJovComponent(TComponent* AOwner) : TComponent(AOwner) {}

  const TJovAboutVar& About() const { return about_; }
  void SetAbout(const TJovAboutVar& Value) { about_ = Value; }

  TNotifyEvent OnChange;

  bool Updating() const { return updating_; }
  void BeginUpdate() { updating_ = true; }
  void EndUpdate(bool Notify);
  virtual void Changed();
  virtual void Change();

 private:
  TJovAboutVar about_;
  bool updating_ = false;
};

// ---------------------------------------------------------------------------
// Components that allow one instance on a form.

class JovEOneInstError : public Exception {
 public:
  // Mode 0: invalid owner or a second instance; mode 1: one per project;
  // other modes: an empty message.
  JovEOneInstError(const std::string& ClassName, int Mode);
};

// True when Owner is missing or no form (AllowDataModule admits nothing
// else: the library has no data modules), or, with a class given, when
// Owner already holds more than one component of that class.
bool IsInvalidOwner(TComponent* Owner, TClass ComponentClass, bool AllowDataModule);

// ---------------------------------------------------------------------------
// The timer pool.

class TJovTimerPool;

// A base interval of the pool, in milliseconds (50 to 10000).
using TJovTimerInterval = uint16_t;
inline constexpr TJovTimerInterval kJovMinTimerInterval = 50;
inline constexpr TJovTimerInterval kJovMaxTimerInterval = 10000;

using TJovTimerPoolEvent = TEvent<void(TObject* Sender, WORD Ident, int Counter)>;

// One timer of a pool: fires on every tick whose count is a multiple of its
// ticks per call. Made by TJovTimerPool::AddTimer, freed by RemoveTimer or
// with the pool.
class TJovTimerItem : public TObject {
  ORVO_CLASS(TJovTimerItem, TObject)
  // EInvalidOperation "TJovTimerItem: Invalid Owner or List" without pool or list.
  TJovTimerItem(TJovTimerPool* Pool, WORD Ident, TList* List);
  // Leaves the pool's list.
  ~TJovTimerItem() override;

  // The entry switches itself off when its counter reaches the limit;
  // -1 never matches.
  int CallLimit() const { return callLimit_; }
  void SetCallLimit(int Value) { callLimit_ = Value; }
  // Calls since the entry was last switched on or given an interval.
  int Counter() const { return counter_; }
  bool Active() const { return active_; }
  // A change restarts the counter; an entry whose call limit is 0 cannot
  // be switched on. Switched on, it next fires a whole interval later.
  void SetActive(bool Value);
  WORD Ident() const { return ident_; }
  WORD Interval() const { return interval_; }
  // Ignored unless a multiple of the pool's MinInterval; 0 stands for it.
  // A new interval is counted from now.
  void SetInterval(WORD Value);
  int TicksPerCall() const { return ticksPerCall_; }
  TJovTimerPool* Pool() const { return pool_; }

  // Called with the pool as sender; when empty, the pool's OnTimer is.
  TNotifyEvent OnTimer;

  void Fire();
  // The entry fires on this tick of its pool.
  bool Due(int Tick) const;

 private:
  friend class TJovTimerPool;
  // Intervals are counted from this tick (0: from the pool's start).
  int phase_ = 0;
  int callLimit_ = -1;
  int counter_ = 0;
  bool active_ = true;
  WORD ident_;
  WORD interval_ = 1000;
  int ticksPerCall_;
  TList* list_;
  TJovTimerPool* pool_;
};

// Many timers on one hidden window and one Windows timer, ticking every
// MinInterval milliseconds.
class TJovTimerPool : public TJovComponent {
  ORVO_CLASS(TJovTimerPool, TJovComponent)
  explicit TJovTimerPool(TComponent* AOwner);
  // MinInterval given directly (outside the range: kept at 1000).
  TJovTimerPool(TComponent* AOwner, TJovTimerInterval Interval);
  ~TJovTimerPool() override;

  // Taken only while the pool is loaded or designed, and only in range.
  TJovTimerInterval MinInterval() const { return minInterval_; }
  void SetMinInterval(TJovTimerInterval Value);
  const TJovTimerPoolEvent& OnTimer() const { return onTimer_; }
  void SetOnTimer(TJovTimerPoolEvent Value) { onTimer_ = std::move(Value); }

  // Adds an entry and (re)starts the Windows timer; returns its index.
  // Raises EListError for an ident the pool holds and Exception
  // "Interval does'nt fit to given MinInterval!" for an interval that is no
  // positive multiple of MinInterval; EOutOfResources "Not enough timers
  // available" when the system has no timer left (the entry stays).
  int AddTimer(WORD Ident, WORD Interval, TNotifyEvent Handler);
  // Frees the entry; the last one stops the Windows timer. Unknown: nothing.
  void RemoveTimer(WORD Ident);
  TJovTimerItem* FindTimer(WORD Ident) const;
  int IndexOfTimer(WORD Ident) const;
  int ActiveCount() const;
  int Count() const { return list_.Count(); }
  TJovTimerItem* Items(int Index) const { return static_cast<TJovTimerItem*>(list_.Items(Index)); }

  // Kills the Windows timer, then sets it again when Enable and an entry is
  // active (the tick count starts again at 1, and every entry counts its
  // interval from there).
  void UpdateTimer(bool Enable);
  // One tick of the Windows timer: fires the entries that are due.
  void Tick();
  void Clear();

  bool Running() const { return running_; }
  int TickCount() const { return tickCount_; }
  // The tick being handled, or the last one handled (0 before the first).
  int CurrentTick() const { return currentTick_; }
  HWND WindowHandle() const { return window_; }

 private:
  void TimerWndProc(TMessage& Message);

  TJovTimerInterval minInterval_ = 1000;
  TJovTimerPoolEvent onTimer_;
  TList list_;  // of TJovTimerItem, owned
  HWND window_ = nullptr;
  bool running_ = false;
  bool inTick_ = false;
  bool busy_ = false;
  int tickCount_ = 0;
  int currentTick_ = 0;
  std::shared_ptr<bool> life_ = std::make_shared<bool>(true);  // false once freed
};

// ---------------------------------------------------------------------------
// TJovApplication: one per program.

// The kit's pointing-hand cursor in the screen's cursor list.
inline constexpr int crJovHand = -255;
// The cursor resource it is loaded from.
inline constexpr int kJovHandCursorResource = 16548;

// The name of the mutex that marks a running instance of a program file:
// its file name and extension, in one case, since Windows file names are
// case-blind ("orvobrowse.exe" started by another program is the same
// program as "OrvoBrowse.exe").
std::string JovInstanceMutexName(const std::string& ProgramPath);

class TJovApplication : public TComponent {
  ORVO_CLASS(TJovApplication, TComponent)
  // Becomes the object JovApplication refers to while it lives.
  TJovApplication();
  ~TJovApplication() override;

  const std::string& Company() const { return company_; }
  void SetCompany(const std::string& Value) { company_ = Value; }
  const std::string& Version() const { return version_; }
  void SetVersion(const std::string& Value) { version_ = Value; }
  // Another instance of the same program file was running at creation.
  bool EarlierInstance() const { return earlierInstance_; }
  // The program-wide store (registry, the default path).
  TJovIniCtrl* IniCtrl() const { return iniCtrl_; }
  TJovTimerPool* TimerPool() const { return timerPool_; }
  // The busy-wait factor of the explode effects.
  int ExplodeDelay() const { return explodeDelay_; }
  void SetExplodeDelay(int Value) { explodeDelay_ = Value; }

  // "Software\" + Company\ + Title\ (the program's path when the title is
  // blank) + Version\, read at the moment of the call.
  std::string GetDefaultRegPath() const;

  // Idents 0xFD01 to 0xFDFA; 0 when all 250 are taken. The entry is active
  // at once. Exceptions of AddTimer pass on and leave the ident free.
  WORD AllocTimer(WORD Interval, TNotifyEvent Handler);
  void ReleaseTimer(WORD Ident);
  TJovTimerItem* FindTimer(WORD Ident) const;

  static constexpr WORD kTimerIdentBase = 0xFD00;
  static constexpr int kTimerSlots = 250;

 private:
  std::string company_;
  std::string version_;
  bool earlierInstance_ = false;
  HANDLE mutex_ = nullptr;
  TJovIniCtrl* iniCtrl_ = nullptr;
  TJovTimerPool* timerPool_ = nullptr;
  int explodeDelay_ = 3;
  bool slots_[kTimerSlots] = {};  // slot n-1 taken: ident 0xFD00 + n handed out
  TJovApplication* previous_ = nullptr;
};

// The current kit application object: the one made last that still lives.
// Code that finds none gets one made on first use, which lasts until the
// program ends.
class TJovApplicationRef {
 public:
  TJovApplication* operator->() const { return Get(); }
  operator TJovApplication*() const { return Get(); }
  static TJovApplication* Get();
  static TJovApplication* Peek();  // null when none lives; makes none
};
inline constexpr TJovApplicationRef JovApplication{};
