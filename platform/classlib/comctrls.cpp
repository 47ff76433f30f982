/*
 * Wraps the Windows status bar, tab and tree view controls as objects that keep their own state
 * and copy it to the window whenever one exists. Setters change the fields first and then send
 * messages; CreateWnd sends everything again, so contents set before the window exists, or kept
 * while it is recreated, are not lost. User actions come back as CN_NOTIFY through Dispatch, which
 * updates the fields and fires the events. Panels, pages and nodes each point back to their owner,
 * and the owner's ordered lists decide every index.
 */
#include "comctrls.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "ctlutils.h"

namespace {

void InitCommonControlClasses() {
  static std::once_flag once;
  // Each CreateParams calls this, but the window classes need registering only once per process,
  // even with several threads.
  std::call_once(once, [] {
    INITCOMMONCONTROLSEX icc = {};
    icc.dwSize = sizeof icc;
    icc.dwICC = ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_TREEVIEW_CLASSES;
    InitCommonControlsEx(&icc);
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// TStatusPanel, TStatusPanels

TClass TStatusPanel::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TStatusPanel>(
      "TStatusPanel", {Published("Text", &TStatusPanel::Text, &TStatusPanel::SetText),
                       Published("Width", &TStatusPanel::Width, &TStatusPanel::SetWidth)});
  return &info;
}

// The position is searched for on each call, so it stays right after other panels are added or
// deleted.
int TStatusPanel::Index() const { return statusBar_->Panels()->IndexOf(this); }

void TStatusPanel::SetText(const std::string& Value) {
  if (text_ == Value) return;
  text_ = Value;
  // New text touches one part only, while a new width moves the edges of the parts after it and
  // needs the full UpdatePanels.
  statusBar_->UpdatePanelText(Index());
}

void TStatusPanel::SetWidth(int Value) {
  Value = std::max(Value, 0);
  if (width_ == Value) return;
  width_ = Value;
  statusBar_->UpdatePanels();
}

ORVO_CLASS_INFO(TStatusPanels)

TStatusPanels::~TStatusPanels() {
  for (TStatusPanel* p : items_) delete p;
}

TStatusPanel* TStatusPanels::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", Index));
  return items_[size_t(Index)];
}

TStatusPanel* TStatusPanels::Add() {
  auto* panel = new TStatusPanel(statusBar_);
  items_.push_back(panel);
  statusBar_->UpdatePanels();
  return panel;
}

void TStatusPanels::Delete(int Index) {
  // Items checks the index and throws before anything has changed.
  TStatusPanel* panel = Items(Index);
  // The panel leaves the list before it is deleted, so the UpdatePanels call below cannot reach a
  // dead pointer.
  items_.erase(items_.begin() + Index);
  delete panel;
  statusBar_->UpdatePanels();
}

void TStatusPanels::Clear() {
  for (TStatusPanel* p : items_) delete p;
  items_.clear();
  statusBar_->UpdatePanels();
}

int TStatusPanels::IndexOf(const TStatusPanel* Panel) const {
  auto it = std::find(items_.begin(), items_.end(), Panel);
  return it == items_.end() ? -1 : int(it - items_.begin());
}

// ---------------------------------------------------------------------------
// TStatusBar

TClass TStatusBar::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TStatusBar>(
      "TStatusBar", {Published("SimplePanel", &TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel),
                     Published("SimpleText", &TStatusBar::SimpleText, &TStatusBar::SetSimpleText),
                     Published("SizeGrip", &TStatusBar::SizeGrip, &TStatusBar::SetSizeGrip)});
  return &info;
}

TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner), panels_(new TStatusPanels(this)) {
  SetControlStyle({csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque});
  SetColor(clBtnFace);
  SetBounds(Left(), Top(), 150, 19);
  SetAlign(alBottom);
}

TStatusBar::~TStatusBar() { delete panels_; }

void TStatusBar::CreateParams(TCreateParams& Params) {
  InitCommonControlClasses();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, STATUSCLASSNAMEA);
  // The control keeps to the bounds it is given.
  Params.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
  // The grip is read only when the window is created, which is why SetSizeGrip recreates it.
  if (sizeGrip_) Params.Style |= SBARS_SIZEGRIP;
}

void TStatusBar::CreateWnd() {
  TWinControl::CreateWnd();
  UpdatePanels();
}

void TStatusBar::UpdatePanels() {
  if (!HandleAllocated()) return;
  HWND wnd = Handle();
  SendMessageA(wnd, SB_SIMPLE, simplePanel_, 0);
  // In simple mode one text covers the whole bar. The panels are not sent; they are sent when
  // SetSimplePanel(false) comes back through here.
  if (simplePanel_) {
    SendMessageA(wnd, SB_SETTEXTA, SB_SIMPLEID, LPARAM(simpleText_.c_str()));
    return;
  }
  const int count = std::max(panels_->Count(), 1);
  // SB_SETPARTS takes right edges, not widths, and -1 runs a part to the end of the bar. Panels of
  // 50, 80 and 100 give the edges 50, 130 and -1, so the last panel's width has no effect.
  std::vector<int> edges(size_t(count), -1);
  int right = 0;
  for (int i = 0; i + 1 < panels_->Count(); ++i) {
    right += panels_->Items(i)->Width();
    edges[size_t(i)] = right;
  }
  SendMessageA(wnd, SB_SETPARTS, WPARAM(count), LPARAM(edges.data()));
  // With no panels the bar still has one part, and its text is blanked so that nothing of a
  // deleted panel stays visible.
  if (panels_->Count() == 0) SendMessageA(wnd, SB_SETTEXTA, 0, LPARAM(""));
  for (int i = 0; i < panels_->Count(); ++i) UpdatePanelText(i);
}

void TStatusBar::UpdatePanelText(int Index) {
  // An Index of -1, from a panel that is not in the list, is ignored. In simple mode the text
  // waits in the panel until UpdatePanels sends it.
  if (!HandleAllocated() || simplePanel_ || Index < 0 || Index >= panels_->Count()) return;
  SendMessageA(Handle(), SB_SETTEXTA, WPARAM(Index), LPARAM(panels_->Items(Index)->Text().c_str()));
}

void TStatusBar::SetSimplePanel(bool Value) {
  if (simplePanel_ == Value) return;
  simplePanel_ = Value;
  UpdatePanels();
}

void TStatusBar::SetSimpleText(const std::string& Value) {
  if (simpleText_ == Value) return;
  simpleText_ = Value;
  if (HandleAllocated() && simplePanel_) SendMessageA(Handle(), SB_SETTEXTA, SB_SIMPLEID, LPARAM(Value.c_str()));
}

void TStatusBar::SetSizeGrip(bool Value) {
  if (sizeGrip_ == Value) return;
  sizeGrip_ = Value;
  RecreateWnd();
}

void TStatusBar::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_FONTCHANGED) {
    // The base class handles the font first; then the parts and texts are sent again.
    TWinControl::Dispatch(Message);
    UpdatePanels();
    return;
  }
  TWinControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TTabSheet

TClass TTabSheet::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TTabSheet>(
      "TTabSheet", {Published("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex),
                    Published("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible)});
  return &info;
}

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
  SetControlStyle({csAcceptsControls, csClickEvents, csDoubleClicks});
  SetColor(clBtnFace);
  // A sheet starts hidden; ShowActivePage makes it visible when it becomes the active page.
  SetVisible(false);
}

TTabSheet::~TTabSheet() {
  if (pageControl_) pageControl_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* Value) {
  if (pageControl_ == Value) return;
  // RemovePage clears pageControl_ and InsertPage sets it, so a sheet is in one control's list at
  // a time. A null Value only detaches it.
  if (pageControl_) pageControl_->RemovePage(this);
  if (Value) Value->InsertPage(this);
}

int TTabSheet::PageIndex() const {
  if (!pageControl_) return -1;
  auto& pages = pageControl_->pages_;
  // A sheet with a page control is in that control's list, so the search finds it. Hidden tabs
  // count here, unlike in TabIndexOf.
  return int(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int Value) {
  if (!pageControl_) return;
  auto& pages = pageControl_->pages_;
  // The list holds at least this sheet, so the upper bound is never below 0.
  Value = std::clamp(Value, 0, int(pages.size()) - 1);
  int current = PageIndex();
  if (current == Value) return;
  pages.erase(pages.begin() + current);
  // Value is the final position because the sheet has already been taken out: moving A to 2 in A,
  // B, C leaves B, C and then gives B, C, A.
  pages.insert(pages.begin() + Value, this);
  pageControl_->UpdateTabs();
}

void TTabSheet::SetTabVisible(bool Value) {
  if (tabVisible_ == Value) return;
  tabVisible_ = Value;
  if (pageControl_) pageControl_->UpdateTabs();
}

void TTabSheet::Dispatch(TMessage& Message) {
  // The base class goes first, so that the rebuilt tabs read the new caption.
  TWinControl::Dispatch(Message);
  if (Message.Msg == CM_TEXTCHANGED && pageControl_) pageControl_->UpdateTabs();
}

// ---------------------------------------------------------------------------
// TPageControl

ORVO_CLASS_INFO(TPageControl)

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner) {
  SetControlStyle({csDoubleClicks});
  SetBounds(Left(), Top(), 289, 193);
  SetTabStop(true);
  SetColor(clBtnFace);
}

TPageControl::~TPageControl() {
  // The pages go with this control (they are its children): they must not
  // come back here.
  for (TTabSheet* page : pages_) page->pageControl_ = nullptr;
  // With every back pointer cleared above, a page's destructor skips RemovePage and does not touch
  // this list again.
  pages_.clear();
}

TTabSheet* TPageControl::Pages(int Index) const {
  if (Index < 0 || Index >= PageCount()) throw EListError(Format("List index out of bounds (%d)", Index));
  return pages_[size_t(Index)];
}

void TPageControl::CreateParams(TCreateParams& Params) {
  InitCommonControlClasses();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, WC_TABCONTROLA);
  // WS_CLIPCHILDREN keeps the tab control from painting over its pages, which are child windows.
  Params.Style |= WS_CLIPCHILDREN | WS_TABSTOP | TCS_TABS;
}

void TPageControl::CreateWnd() {
  TWinControl::CreateWnd();
  UpdateTabs();
}

void TPageControl::InsertPage(TTabSheet* Page) {
  pages_.push_back(Page);
  Page->pageControl_ = this;
  Page->SetParent(this);
  // The first page added becomes the active one, even if its tab is hidden.
  if (!activePage_) activePage_ = Page;
  UpdateTabs();
}

void TPageControl::RemovePage(TTabSheet* Page) {
  auto it = std::find(pages_.begin(), pages_.end(), Page);
  if (it == pages_.end()) return;
  // The successor is chosen while Page is still in the list, since FindNextPage starts from its
  // position.
  TTabSheet* next = activePage_ == Page ? FindNextPage(Page, true) : activePage_;
  pages_.erase(it);
  Page->pageControl_ = nullptr;
  // The search wraps right round, so it returns Page itself when no other page has a visible tab.
  // Then no page is active.
  if (next == Page) next = nullptr;
  activePage_ = next;
  // During destruction the list and the active page are still kept right, but the window is left
  // alone.
  if (!ComponentState().Contains(csDestroying)) UpdateTabs();
}

// Tab numbers count visible tabs only. With pages A, B (hidden) and C, C is tab 1 and B gives -1;
// a page that is not in the list also gives -1.
int TPageControl::TabIndexOf(TTabSheet* Page) const {
  int tab = 0;
  for (TTabSheet* p : pages_) {
    if (p == Page) return p->tabVisible_ ? tab : -1;
    if (p->tabVisible_) ++tab;
  }
  return -1;
}

TTabSheet* TPageControl::PageOfTab(int TabIndex) const {
  int tab = 0;
  // The inverse of TabIndexOf. The counter advances on visible pages only, because the test stops
  // early at a hidden one.
  for (TTabSheet* p : pages_)
    if (p->tabVisible_ && tab++ == TabIndex) return p;
  return nullptr;
}

void TPageControl::UpdateTabs() {
  if (HandleAllocated()) {
    HWND wnd = Handle();
    // The tabs are rebuilt from the list each time, so adding, moving, hiding and renaming a page
    // all share this one path.
    SendMessageA(wnd, TCM_DELETEALLITEMS, 0, 0);
    int tab = 0;
    for (TTabSheet* p : pages_) {
      if (!p->tabVisible_) continue;
      std::string text = p->Caption();
      TCITEMA item = {};
      item.mask = TCIF_TEXT | TCIF_PARAM;
      // The local copy gives the writable pointer the structure asks for and lives until the
      // message returns.
      item.pszText = text.data();
      item.lParam = reinterpret_cast<LPARAM>(p);
      SendMessageA(wnd, TCM_INSERTITEMA, WPARAM(tab++), LPARAM(&item));
    }
    // Deleting the items lost the selection, so it is set again. This message sends no selection
    // notices, so neither OnChanging nor OnChange fires. An active page with a hidden tab gives
    // -1, which selects no tab.
    SendMessageA(wnd, TCM_SETCURSEL, WPARAM(TabIndexOf(activePage_)), 0);
  }
  // Captions and tab count can change the number of tab rows, and with it the area left for the
  // pages.
  Realign();
  ShowActivePage();
}

void TPageControl::ShowActivePage() {
  for (TTabSheet* p : pages_) p->SetVisible(p == activePage_);
  if (activePage_) activePage_->BringToFront();
}

void TPageControl::SetActivePage(TTabSheet* Value) {
  // A page of another control is ignored. Null is accepted and leaves every page hidden.
  if (Value && Value->pageControl_ != this) return;
  if (activePage_ == Value) return;
  activePage_ = Value;
  if (HandleAllocated()) SendMessageA(Handle(), TCM_SETCURSEL, WPARAM(TabIndexOf(Value)), 0);
  ShowActivePage();
}

int TPageControl::ActivePageIndex() const { return activePage_ ? activePage_->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int Value) {
  // An index out of range clears the active page instead of throwing, unlike Pages.
  SetActivePage(Value >= 0 && Value < PageCount() ? pages_[size_t(Value)] : nullptr);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* CurPage, bool GoForward) {
  const int count = PageCount();
  if (count == 0) return nullptr;
  auto it = std::find(pages_.begin(), pages_.end(), CurPage);
  // For a page not in the list the start is chosen so that the first step lands on an end: with 3
  // pages, forward starts at 2 and steps to 0, backward starts at 0 and steps to 2.
  int start = it == pages_.end() ? (GoForward ? count - 1 : 0) : int(it - pages_.begin());
  int i = start;
  // Taking count steps makes the starting page the last candidate, so it is returned if its tab is
  // the only visible one.
  for (int step = 0; step < count; ++step) {
    // Adding count before subtracting keeps the remainder from going negative: from 0 of 3,
    // backward gives 2.
    i = GoForward ? (i + 1) % count : (i + count - 1) % count;
    if (pages_[size_t(i)]->tabVisible_) return pages_[size_t(i)];
  }
  return nullptr;
}

void TPageControl::SelectNextPage(bool GoForward) {
  TTabSheet* page = FindNextPage(activePage_, GoForward);
  // SetActivePage fires no events, so this method asks OnChanging before it and reports OnChange
  // after it, as a click on a tab does.
  if (page && page != activePage_ && CanChange()) {
    SetActivePage(page);
    Change();
  }
}

void TPageControl::AdjustClientRect(TRect& Rect) {
  TWinControl::AdjustClientRect(Rect);
  // With FALSE the control turns its full rectangle into the display area by taking off the tabs
  // and borders. Without a window nothing is taken off.
  if (HandleAllocated()) SendMessageA(Handle(), TCM_ADJUSTRECT, FALSE, LPARAM(&Rect));
}

void TPageControl::AlignControls(TControl* AControl, TRect& Rect) {
  // Every page fills the display area (a page moved here does not ask
  // for another alignment).
  if (!aligningPages_) {
    // SetBounds on a page can lead back into this method; the flag stops the nested call from
    // placing the pages again. It is cleared on an exception too, or the pages would never be
    // placed again.
    aligningPages_ = true;
    try {
      TRect display = ClientRect();
      AdjustClientRect(display);
      for (TTabSheet* p : pages_) p->SetBounds(display.left, display.top, RectWidth(display), RectHeight(display));
    } catch (...) {
      aligningPages_ = false;
      throw;
    }
    aligningPages_ = false;
  }
  TWinControl::AlignControls(AControl, Rect);
}

bool TPageControl::CanChange() {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TPageControl::Change() {
  if (OnChange && !GoingAway()) OnChange(this);
}

void TPageControl::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == opRemove)
    if (auto* page = dynamic_cast<TTabSheet*>(AComponent); page && page->pageControl_ == this) RemovePage(page);
}

void TPageControl::Dispatch(TMessage& Message) {
  if (Message.Msg == CN_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(Message.LParam);
    if (header->code == UINT(TCN_SELCHANGING)) {
      // A nonzero result makes the control keep its current tab.
      Message.Result = CanChange() ? 0 : 1;
      return;
    }
    if (header->code == UINT(TCN_SELCHANGE)) {
      // The control has already moved its selection by now, so the new tab is read from it and
      // translated to a page past any hidden ones.
      int tab = int(SendMessageA(Handle(), TCM_GETCURSEL, 0, 0));
      activePage_ = PageOfTab(tab);
      ShowActivePage();
      Change();
      return;
    }
  }
  if (Message.Msg == WM_SIZE) {
    TWinControl::Dispatch(Message);
    // The display area follows the window's size, so the pages are placed again once the base
    // class has handled the change.
    Realign();
    return;
  }
  TWinControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TTreeNode

ORVO_CLASS_INFO(TTreeNode)

TCustomTreeView* TTreeNode::TreeView() const { return owner_->owner_; }

// Returns the list itself, not a copy, so DeleteNode can erase through it. Nodes without a parent
// live in the owner's root list.
std::vector<TTreeNode*>& TTreeNode::Siblings() const { return parent_ ? parent_->children_ : owner_->roots_; }

void TTreeNode::UpdateItem(UINT Mask) {
  TCustomTreeView* tree = TreeView();
  // Without a tree item there is nothing to change now; InsertItem sends all of the node's fields
  // when the item is made.
  if (!itemId_ || !tree->HandleAllocated()) return;
  TVITEMA item = {};
  // All fields are filled in below, but the window reads only those that Mask names.
  item.mask = Mask | TVIF_HANDLE;
  item.hItem = itemId_;
  std::string text = text_;
  item.pszText = text.data();
  item.iImage = imageIndex_;
  item.iSelectedImage = selectedIndex_;
  item.cChildren = HasChildren() ? 1 : 0;
  item.stateMask = TVIS_EXPANDED;
  item.state = expanded_ ? TVIS_EXPANDED : 0;
  SendMessageA(tree->Handle(), TVM_SETITEMA, 0, LPARAM(&item));
}

void TTreeNode::SetText(const std::string& Value) {
  if (text_ == Value) return;
  text_ = Value;
  UpdateItem(TVIF_TEXT);
}

void TTreeNode::SetImageIndex(int Value) {
  if (imageIndex_ == Value) return;
  imageIndex_ = Value;
  UpdateItem(TVIF_IMAGE);
}

void TTreeNode::SetSelectedIndex(int Value) {
  if (selectedIndex_ == Value) return;
  selectedIndex_ = Value;
  UpdateItem(TVIF_SELECTEDIMAGE);
}

void TTreeNode::SetHasChildren(bool Value) {
  hasChildren_ = Value;
  UpdateItem(TVIF_CHILDREN);
}

TTreeNode* TTreeNode::Item(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", Index));
  return children_[size_t(Index)];
}

int TTreeNode::Index() const {
  auto& siblings = Siblings();
  return int(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

TTreeNode* TTreeNode::GetNextSibling() const {
  auto& siblings = Siblings();
  size_t i = size_t(Index()) + 1;
  return i < siblings.size() ? siblings[i] : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
  int i = Index();
  return i > 0 ? Siblings()[size_t(i - 1)] : nullptr;
}

TTreeNode* TTreeNode::GetNext() const {
  // Goes through the tree in display order: first child, else the next sibling of this node or of
  // its nearest ancestor that has one. For A with child B, followed by C, the order is A, B, C,
  // null. Closed nodes are entered too.
  if (!children_.empty()) return children_.front();
  for (const TTreeNode* n = this; n; n = n->parent_)
    if (TTreeNode* next = n->GetNextSibling()) return next;
  return nullptr;
}

int TTreeNode::Level() const {
  int level = 0;
  for (TTreeNode* p = parent_; p; p = p->parent_) ++level;
  return level;
}

void TTreeNode::SetExpanded(bool Value) {
  if (Value) Expand(false);
  else Collapse(false);
}

void TTreeNode::Expand(bool Recurse) {
  TCustomTreeView* tree = TreeView();
  // The order is ask, record, tell the window, report. A refusal by OnExpanding leaves this node
  // closed, but with Recurse its children are still handled.
  if (!expanded_ && HasChildren() && tree->CanExpand(this)) {
    // Asked already: the window's own notice must not ask again.
    expanded_ = true;
    if (itemId_ && tree->HandleAllocated()) {
      // The old value is put back instead of false, because this call may come while restoring_ is
      // already set.
      bool saved = tree->restoring_;
      tree->restoring_ = true;
      SendMessageA(tree->Handle(), TVM_EXPAND, TVE_EXPAND, LPARAM(itemId_));
      tree->restoring_ = saved;
      // Sends the expanded state itself, so that the item agrees with expanded_ even where the
      // expand message changed nothing.
      UpdateItem(TVIF_STATE);
    }
    // CNNotify stays silent while restoring_ is set, so OnExpanded is fired from here, with or
    // without a window.
    tree->Expand(this);
  }
  // Indexing with a fresh size each time copes with handlers that add children during the walk,
  // which would invalidate an iterator.
  if (Recurse)
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->Expand(true);
}

void TTreeNode::Collapse(bool Recurse) {
  TCustomTreeView* tree = TreeView();
  if (expanded_ && tree->CanCollapse(this)) {
    // Mirrors Expand: the flag changes before the message, and OnCollapsed comes from the call
    // below instead of from the window's notice.
    expanded_ = false;
    if (itemId_ && tree->HandleAllocated()) {
      bool saved = tree->restoring_;
      tree->restoring_ = true;
      SendMessageA(tree->Handle(), TVM_EXPAND, TVE_COLLAPSE, LPARAM(itemId_));
      tree->restoring_ = saved;
    }
    tree->Collapse(this);
  }
  if (Recurse)
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->Collapse(true);
}

bool TTreeNode::Selected() const { return TreeView()->Selected() == this; }

void TTreeNode::SetSelected(bool Value) {
  TCustomTreeView* tree = TreeView();
  if (Value) tree->SetSelected(this);
  else if (tree->Selected() == this) tree->SetSelected(nullptr);
}

void TTreeNode::MakeVisible() {
  TCustomTreeView* tree = TreeView();
  if (itemId_ && tree->HandleAllocated()) {
    SendMessageA(tree->Handle(), TVM_ENSUREVISIBLE, 0, LPARAM(itemId_));
    return;
  }
  // Without a window there is nothing to scroll, so the ancestors are opened instead. Each may be
  // refused by OnExpanding.
  for (TTreeNode* p = parent_; p; p = p->parent_) p->Expand(false);
}

TRect TTreeNode::DisplayRect(bool TextOnly) const {
  TRect r{0, 0, 0, 0};
  TCustomTreeView* tree = TreeView();
  if (!itemId_ || !tree->HandleAllocated()) return r;
  // The item goes in where the rectangle comes back.
  std::memcpy(&r, &itemId_, sizeof itemId_);
  // The message fails for an item that is not showing, such as one under a closed parent; the
  // handle bytes left in r are then replaced by an empty rectangle.
  if (!SendMessageA(tree->Handle(), TVM_GETITEMRECT, TextOnly, LPARAM(&r))) r = TRect{0, 0, 0, 0};
  return r;
}

void TTreeNode::Delete() { owner_->DeleteNode(this); }

void TTreeNode::DeleteChildren() {
  owner_->BeginUpdate();
  // Children go from the back until none are left. The handler ends the update on an exception,
  // since a missed EndUpdate would leave the tree without redrawing.
  try {
    while (!children_.empty()) owner_->DeleteNode(children_.back());
  } catch (...) {
    owner_->EndUpdate();
    throw;
  }
  // Without children it is collapsed.
  expanded_ = false;
  UpdateItem(TVIF_STATE | TVIF_CHILDREN);
  owner_->EndUpdate();
}

// ---------------------------------------------------------------------------
// TTreeNodes

ORVO_CLASS_INFO(TTreeNodes)

TTreeNodes::~TTreeNodes() {
  // The tree is going: its nodes go silently.
  for (TTreeNode* root : roots_) Free(root);
  roots_.clear();
}

// Counts by walking every node, so the cost grows with the tree. Calling Item(i) in a loop up to
// Count() is quadratic; GetFirstNode and GetNext visit the same order in one pass.
int TTreeNodes::Count() const {
  int count = 0;
  for (TTreeNode* n = GetFirstNode(); n; n = n->GetNext()) ++count;
  return count;
}

// Index is the position in GetNext order over all levels, not among the roots.
TTreeNode* TTreeNodes::Item(int Index) const {
  int i = 0;
  for (TTreeNode* n = GetFirstNode(); n; n = n->GetNext())
    if (i++ == Index) return n;
  throw EListError(Format("List index out of bounds (%d)", Index));
}

TTreeNode* TTreeNodes::InsertNode(TTreeNode* Parent, int Position, const std::string& S, void* Ptr) {
  auto* node = new TTreeNode(this);
  node->parent_ = Parent;
  node->text_ = S;
  node->data_ = Ptr;
  auto& siblings = Parent ? Parent->children_ : roots_;
  Position = std::clamp(Position, 0, int(siblings.size()));
  siblings.insert(siblings.begin() + Position, node);
  // If the parent has no item yet, the node waits: InsertItem adds a node's children along with
  // it.
  if (owner_->HandleAllocated() && (!Parent || Parent->itemId_)) {
    owner_->InsertItem(node);
    // The parent has just gained its first child, so its item is told that it has children now.
    if (Parent && Parent->children_.size() == 1) Parent->UpdateItem(TVIF_CHILDREN);
  }
  return node;
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* Sibling, const std::string& S, void* Ptr) {
  TTreeNode* parent = Sibling ? Sibling->parent_ : nullptr;
  // The node goes after the last of Sibling's siblings, not right after Sibling. Without a Sibling
  // it becomes the last root.
  return InsertNode(parent, int((parent ? parent->children_ : roots_).size()), S, Ptr);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* Sibling, const std::string& S) {
  return InsertNode(Sibling ? Sibling->parent_ : nullptr, 0, S, nullptr);
}

TTreeNode* TTreeNodes::Insert(TTreeNode* Sibling, const std::string& S) {
  if (!Sibling) return AddObject(nullptr, S, nullptr);
  // Taking Sibling's own index puts the new node directly before it.
  return InsertNode(Sibling->parent_, Sibling->Index(), S, nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* Parent, const std::string& S, void* Ptr) {
  return InsertNode(Parent, int((Parent ? Parent->children_ : roots_).size()), S, Ptr);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* Parent, const std::string& S) {
  return InsertNode(Parent, 0, S, nullptr);
}

void TTreeNodes::FireDeletion(TTreeNode* Node) {
  // The list size is read again on each step, so a handler that changes the children does not
  // leave a dead iterator behind.
  for (size_t i = 0; i < Node->children_.size(); ++i) FireDeletion(Node->children_[i]);
  owner_->Delete(Node);
}

void TTreeNodes::ClearItemIds(TTreeNode* Node) {
  Node->itemId_ = nullptr;
  for (TTreeNode* child : Node->children_) ClearItemIds(child);
}

void TTreeNodes::Free(TTreeNode* Node) {
  // Frees a whole branch without events and without touching the list that holds Node; the caller
  // takes care of that list.
  for (TTreeNode* child : Node->children_) Free(child);
  delete Node;
}

void TTreeNodes::DeleteNode(TTreeNode* Node) {
  // Everyone hears first, children before their parents, while the
  // nodes are whole.
  FireDeletion(Node);
  TCustomTreeView* tree = owner_;
  bool selectedGoes = false;
  // Walks up from the selected node to learn whether it is Node or lies anywhere below it.
  for (TTreeNode* s = tree->selected_; s; s = s->parent_)
    if (s == Node) selectedGoes = true;
  if (Node->itemId_ && tree->HandleAllocated()) {
    // The window moves the selection away (and says so) by itself.
    HTREEITEM item = Node->itemId_;
    // The handles are dropped before the window deletes the items, so an UpdateItem call from an
    // event handler meanwhile sends nothing for these nodes.
    ClearItemIds(Node);
    SendMessageA(tree->Handle(), TVM_DELETEITEM, 0, LPARAM(item));
  }
  if (selectedGoes) {
    // Still pointing into the deleted nodes (no window, or it chose none).
    bool stale = false;
    // Checked a second time because the deletion above may have moved selected_ through CNNotify.
    for (TTreeNode* s = tree->selected_; s; s = s->parent_)
      if (s == Node) stale = true;
    if (stale) tree->selected_ = nullptr;
  }
  // Read before Free, since both the parent and the sibling list are reached through Node.
  TTreeNode* parent = Node->parent_;
  auto& siblings = Node->Siblings();
  siblings.erase(std::remove(siblings.begin(), siblings.end(), Node), siblings.end());
  Free(Node);
  // The last child has gone, so the parent's item is brought up to date with HasChildren.
  if (parent && parent->children_.empty()) parent->UpdateItem(TVIF_CHILDREN);
}

void TTreeNodes::Clear() {
  BeginUpdate();
  try {
    while (!roots_.empty()) DeleteNode(roots_.back());
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TTreeNodes::BeginUpdate() {
  // Calls nest, and only the outermost one turns drawing off.
  if (updateCount_++ == 0 && owner_->HandleAllocated()) SendMessageA(owner_->Handle(), WM_SETREDRAW, FALSE, 0);
}

void TTreeNodes::EndUpdate() {
  // A surplus EndUpdate is ignored, so the count cannot go below zero.
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0 && owner_->HandleAllocated()) {
    SendMessageA(owner_->Handle(), WM_SETREDRAW, TRUE, 0);
    // What changed while drawing was off has not been painted, so the whole tree is redrawn.
    owner_->Invalidate();
  }
}

// ---------------------------------------------------------------------------
// TCustomTreeView

TClass TCustomTreeView::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TCustomTreeView>(
      "TCustomTreeView",
      {Published("HideSelection", &TCustomTreeView::HideSelection, &TCustomTreeView::SetHideSelection),
       Published("ShowButtons", &TCustomTreeView::ShowButtons, &TCustomTreeView::SetShowButtons),
       Published("ShowLines", &TCustomTreeView::ShowLines, &TCustomTreeView::SetShowLines),
       Published("ShowRoot", &TCustomTreeView::ShowRoot, &TCustomTreeView::SetShowRoot)});
  return &info;
}

ORVO_CLASS_INFO(TTreeView)

TCustomTreeView::TCustomTreeView(TComponent* AOwner)
    : TWinControl(AOwner), items_(new TTreeNodes(this)), imageLink_(new TChangeLink) {
  SetControlStyle({csDoubleClicks});
  SetBounds(Left(), Top(), 121, 97);
  SetTabStop(true);
  SetColor(clWindow);
  imageLink_->OnChange = TNotifyEvent([this](TObject* Sender) { ImageListChange(Sender); });
}

TCustomTreeView::~TCustomTreeView() {
  // The image list may outlive the tree, so it must drop the link before the link is deleted.
  if (images_) images_->UnRegisterChanges(imageLink_);
  delete imageLink_;
  selected_ = nullptr;
  delete items_;
}

void TCustomTreeView::CreateParams(TCreateParams& Params) {
  InitCommonControlClasses();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, WC_TREEVIEWA);
  Params.Style |= WS_TABSTOP | TVS_DISABLEDRAGDROP;
  // These styles are fixed from the fields at creation, so the matching setters recreate the
  // window.
  if (showButtons_) Params.Style |= TVS_HASBUTTONS;
  if (showLines_) Params.Style |= TVS_HASLINES;
  if (showRoot_) Params.Style |= TVS_LINESATROOT;
  if (!hideSelection_) Params.Style |= TVS_SHOWSELALWAYS;
  if (borderStyle_ == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomTreeView::InsertItem(TTreeNode* Node) {
  TVINSERTSTRUCTA insert = {};
  // The parent's item must exist already. InsertNode checks for that, and the recursion below goes
  // from parent to child.
  insert.hParent = Node->parent_ ? Node->parent_->itemId_ : TVI_ROOT;
  TTreeNode* previous = Node->GetPrevSibling();
  // The new item is placed after the previous sibling, whose item must exist too, so siblings are
  // inserted in list order.
  insert.hInsertAfter = previous ? previous->itemId_ : TVI_FIRST;
  std::string text = Node->text_;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN | TVIF_STATE;
  insert.item.pszText = text.data();
  insert.item.iImage = Node->imageIndex_;
  insert.item.iSelectedImage = Node->selectedIndex_;
  // The item carries its node's pointer. CNNotify, TopItem and GetNodeAt rely on it to get from an
  // item back to the node.
  insert.item.lParam = reinterpret_cast<LPARAM>(Node);
  insert.item.cChildren = Node->HasChildren() ? 1 : 0;
  insert.item.stateMask = TVIS_EXPANDED;
  insert.item.state = Node->expanded_ ? TVIS_EXPANDED : 0;
  Node->itemId_ = reinterpret_cast<HTREEITEM>(SendMessageA(Handle(), TVM_INSERTITEMA, 0, LPARAM(&insert)));
  if (!Node->itemId_) throw EOutOfResources("Failed to add a tree node");
  // The children come last because they need the handle just stored.
  InsertItems(Node->children_);
}

void TCustomTreeView::InsertItems(const std::vector<TTreeNode*>& Nodes) {
  for (TTreeNode* n : Nodes) InsertItem(n);
}

void TCustomTreeView::CreateWnd() {
  TWinControl::CreateWnd();
  // Filling the window makes it send selection notices; with this flag they fire no events, as
  // nothing has changed for the program.
  restoring_ = true;
  try {
    ApplyImages();
    InsertItems(items_->roots_);
    // Selects the node that was selected before the window existed or was recreated.
    if (selected_ && selected_->itemId_)
      SendMessageA(Handle(), TVM_SELECTITEM, TVGN_CARET, LPARAM(selected_->itemId_));
  } catch (...) {
    restoring_ = false;
    throw;
  }
  restoring_ = false;
}

void TCustomTreeView::DestroyWnd() {
  // The window's last notices (deletions, selection) are not ours.
  restoring_ = true;
  // Keeps CNNotify from overwriting selected_ while the items go, so the selection is still known
  // when CreateWnd runs again.
  deleting_ = true;
  try {
    TWinControl::DestroyWnd();
  } catch (...) {
    restoring_ = deleting_ = false;
    throw;
  }
  restoring_ = deleting_ = false;
  // The handles died with the window, but the nodes stay and are given new ones by the next
  // CreateWnd.
  for (TTreeNode* n = items_->GetFirstNode(); n; n = n->GetNext()) n->itemId_ = nullptr;
}

void TCustomTreeView::SetSelected(TTreeNode* Value) {
  if (Value == selected_) return;
  if (HandleAllocated() && (!Value || Value->itemId_)) {
    // The window asks CanChange and reports the change.
    SendMessageA(Handle(), TVM_SELECTITEM, TVGN_CARET, LPARAM(Value ? Value->itemId_ : nullptr));
    // selected_ is not set here: CNNotify sets it when the window reports the change, so a refusal
    // leaves it as it was.
    return;
  }
  // With no item to select, the same steps are taken here: ask, store, report.
  if (!CanChange(Value)) return;
  selected_ = Value;
  Change(Value);
}

TTreeNode* TCustomTreeView::TopItem() const {
  // Nothing can be scrolled without a window, so the first node counts as the top one.
  if (!HandleAllocated()) return items_->GetFirstNode();
  auto* self = const_cast<TCustomTreeView*>(this);
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(self->Handle(), TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0));
  if (!item) return nullptr;
  TVITEMA tv = {};
  tv.mask = TVIF_PARAM | TVIF_HANDLE;
  tv.hItem = item;
  SendMessageA(self->Handle(), TVM_GETITEMA, 0, LPARAM(&tv));
  return reinterpret_cast<TTreeNode*>(tv.lParam);
}

void TCustomTreeView::SetTopItem(TTreeNode* Value) {
  if (Value && Value->itemId_ && HandleAllocated())
    SendMessageA(Handle(), TVM_SELECTITEM, TVGN_FIRSTVISIBLE, LPARAM(Value->itemId_));
}

TTreeNode* TCustomTreeView::GetNodeAt(int X, int Y) const {
  if (!HandleAllocated()) return nullptr;
  auto* self = const_cast<TCustomTreeView*>(this);
  TVHITTESTINFO hit = {};
  hit.pt = {X, Y};
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(self->Handle(), TVM_HITTEST, 0, LPARAM(&hit)));
  // Only the item, its button, its indent and the space to its right count as a hit. A point below
  // the last item returns null.
  if (!item || !(hit.flags & (TVHT_ONITEM | TVHT_ONITEMBUTTON | TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT))) return nullptr;
  TVITEMA tv = {};
  tv.mask = TVIF_PARAM | TVIF_HANDLE;
  tv.hItem = item;
  SendMessageA(self->Handle(), TVM_GETITEMA, 0, LPARAM(&tv));
  return reinterpret_cast<TTreeNode*>(tv.lParam);
}

void TCustomTreeView::SetImages(TCustomImageList* Value) {
  if (images_ == Value) return;
  // The old list loses both ties, for changes and for its destruction, before the new one gets
  // them. Otherwise the old list would still call back into this tree.
  if (images_) {
    images_->UnRegisterChanges(imageLink_);
    images_->RemoveFreeNotification(this);
  }
  images_ = Value;
  if (Value) {
    Value->RegisterChanges(imageLink_);
    Value->FreeNotification(this);
  }
  ApplyImages();
}

void TCustomTreeView::ApplyImages() {
  if (HandleAllocated())
    SendMessageA(Handle(), TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(images_ ? images_->Handle() : nullptr));
}

void TCustomTreeView::ImageListChange(TObject*) { ApplyImages(); }

void TCustomTreeView::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == images_) {
    // The list is being destroyed: only forget it.
    images_ = nullptr;
    if (HandleAllocated()) SendMessageA(Handle(), TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
  }
}

void TCustomTreeView::SetHideSelection(bool Value) {
  if (hideSelection_ == Value) return;
  hideSelection_ = Value;
  // Recreating keeps the nodes, their expanded state and the selection, since CreateWnd fills the
  // new window from the fields.
  RecreateWnd();
}

void TCustomTreeView::SetShowButtons(bool Value) {
  if (showButtons_ == Value) return;
  showButtons_ = Value;
  RecreateWnd();
}

void TCustomTreeView::SetShowLines(bool Value) {
  if (showLines_ == Value) return;
  showLines_ = Value;
  RecreateWnd();
}

void TCustomTreeView::SetShowRoot(bool Value) {
  if (showRoot_ == Value) return;
  showRoot_ = Value;
  RecreateWnd();
}

void TCustomTreeView::SetBorderStyle(TBorderStyle Value) {
  if (borderStyle_ == Value) return;
  borderStyle_ = Value;
  RecreateWnd();
}

void TCustomTreeView::FullExpand() {
  // Only the roots are visited here; Expand(true) goes down through each branch.
  for (TTreeNode* n = items_->GetFirstNode(); n; n = n->GetNextSibling()) n->Expand(true);
}

void TCustomTreeView::FullCollapse() {
  for (TTreeNode* n = items_->GetFirstNode(); n; n = n->GetNextSibling()) n->Collapse(true);
}

bool TCustomTreeView::CanExpand(TTreeNode* Node) {
  // The change is allowed unless a handler clears the flag.
  bool allow = true;
  if (OnExpanding) OnExpanding(this, Node, allow);
  return allow;
}

bool TCustomTreeView::CanCollapse(TTreeNode* Node) {
  bool allow = true;
  if (OnCollapsing) OnCollapsing(this, Node, allow);
  return allow;
}

void TCustomTreeView::Expand(TTreeNode* Node) {
  if (OnExpanded) OnExpanded(this, Node);
}

void TCustomTreeView::Collapse(TTreeNode* Node) {
  if (OnCollapsed) OnCollapsed(this, Node);
}

bool TCustomTreeView::CanChange(TTreeNode* Node) {
  bool allow = true;
  if (OnChanging) OnChanging(this, Node, allow);
  return allow;
}

void TCustomTreeView::Change(TTreeNode* Node) {
  if (OnChange) OnChange(this, Node);
}

void TCustomTreeView::Delete(TTreeNode* Node) {
  if (OnDeletion) OnDeletion(this, Node);
}

void TCustomTreeView::CNNotify(TMessage& Message) {
  auto* tv = reinterpret_cast<NMTREEVIEWA*>(Message.LParam);
  auto nodeOf = [](const TVITEMA& item) { return reinterpret_cast<TTreeNode*>(item.lParam); };
  switch (tv->hdr.code) {
    // The window may send either the ANSI or the wide form of a notice. Only the item pointer and
    // the action are read, and these lie at the same place in both.
    case TVN_SELCHANGINGA:
    case TVN_SELCHANGINGW:
      // Zero lets the change go ahead. While restoring_ is set it is let through without asking
      // OnChanging.
      Message.Result = (restoring_ || CanChange(nodeOf(tv->itemNew))) ? 0 : 1;
      return;
    case TVN_SELCHANGEDA:
    case TVN_SELCHANGEDW:
      if (deleting_) return;
      // Becomes null when the window has no selected item left.
      selected_ = nodeOf(tv->itemNew);
      if (!restoring_) Change(selected_);
      return;
    case TVN_ITEMEXPANDINGA:
    case TVN_ITEMEXPANDINGW: {
      TTreeNode* node = nodeOf(tv->itemNew);
      // Expand and Collapse have already asked before they sent their message, so it is let
      // through here.
      if (restoring_ || !node) {
        Message.Result = 0;
        return;
      }
      const bool expand = (tv->action & TVE_EXPAND) != 0;
      Message.Result = (expand ? CanExpand(node) : CanCollapse(node)) ? 0 : 1;
      return;
    }
    case TVN_ITEMEXPANDEDA:
    case TVN_ITEMEXPANDEDW: {
      TTreeNode* node = nodeOf(tv->itemNew);
      if (restoring_ || !node) return;
      // Records what the user did with the mouse or keyboard; a change made by Expand or Collapse
      // has set the flag itself.
      node->expanded_ = (tv->action & TVE_EXPAND) != 0;
      if (node->expanded_) Expand(node);
      else Collapse(node);
      return;
    }
  }
}

void TCustomTreeView::Dispatch(TMessage& Message) {
  if (Message.Msg == CN_NOTIFY) {
    // Notices end here and do not reach the base class, including those CNNotify leaves
    // unanswered.
    CNNotify(Message);
    return;
  }
  TWinControl::Dispatch(Message);
}
