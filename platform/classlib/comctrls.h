// The common controls: status bar, page control with tab sheets, tree view.
//
// Like the standard controls, each keeps its contents (panels, pages, tree
// nodes) in the object and shows them in the system's control, so they can
// be filled before the window exists and survive a new window.
#pragma once
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "imglist.h"
#include "stdctrls.h"

// ---------------------------------------------------------------------------
// Status bar

class TStatusBar;

class TStatusPanel : public TPersistent {
  ORVO_CLASS(TStatusPanel, TPersistent)
  explicit TStatusPanel(TStatusBar* StatusBar) : statusBar_(StatusBar) {}

  const std::string& Text() const { return text_; }
  void SetText(const std::string& Value);
  int Width() const { return width_; }
  void SetWidth(int Value);
  int Index() const;

 private:
  TStatusBar* statusBar_;
  std::string text_;
  int width_ = 50;
};

class TStatusPanels : public TPersistent {
  ORVO_CLASS(TStatusPanels, TPersistent)
  explicit TStatusPanels(TStatusBar* StatusBar) : statusBar_(StatusBar) {}
  ~TStatusPanels() override;

  int Count() const { return int(items_.size()); }
  TStatusPanel* Items(int Index) const;
  TStatusPanel* operator[](int Index) const { return Items(Index); }
  TStatusPanel* Add();
  void Delete(int Index);
  void Clear();
  int IndexOf(const TStatusPanel* Panel) const;

 private:
  TStatusBar* statusBar_;
  std::vector<TStatusPanel*> items_;
};

class TStatusBar : public TWinControl {
  ORVO_CLASS(TStatusBar, TWinControl)
  explicit TStatusBar(TComponent* AOwner);
  ~TStatusBar() override;

  // Side by side from the left, each Width pixels wide; the last one
  // reaches the right edge.
  TStatusPanels* Panels() const { return panels_; }
  // One panel across the bar showing SimpleText instead of the panels.
  bool SimplePanel() const { return simplePanel_; }
  void SetSimplePanel(bool Value);
  const std::string& SimpleText() const { return simpleText_; }
  void SetSimpleText(const std::string& Value);
  bool SizeGrip() const { return sizeGrip_; }
  void SetSizeGrip(bool Value);

 protected:
  friend class TStatusPanel;
  friend class TStatusPanels;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& Message) override;
  void UpdatePanels();
  void UpdatePanelText(int Index);

 private:
  TStatusPanels* panels_;
  bool simplePanel_ = false;
  std::string simpleText_;
  bool sizeGrip_ = true;
};

// ---------------------------------------------------------------------------
// Page control

class TPageControl;

class TTabSheet : public TWinControl {
  ORVO_CLASS(TTabSheet, TWinControl)
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;

  // The page control it is a page of (also its parent).
  TPageControl* PageControl() const { return pageControl_; }
  void SetPageControl(TPageControl* Value);
  // Its place among the pages.
  int PageIndex() const;
  void SetPageIndex(int Value);
  // Its tab is shown (hidden pages keep their place).
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool Value);

 protected:
  void Dispatch(TMessage& Message) override;

 private:
  friend class TPageControl;
  TPageControl* pageControl_ = nullptr;
  bool tabVisible_ = true;
};

using TTabChangingEvent = TEvent<void(TObject* Sender, bool& AllowChange)>;

class TPageControl : public TWinControl {
  ORVO_CLASS(TPageControl, TWinControl)
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;

  int PageCount() const { return int(pages_.size()); }
  TTabSheet* Pages(int Index) const;
  // The page shown; the first page added becomes active.
  TTabSheet* ActivePage() const { return activePage_; }
  void SetActivePage(TTabSheet* Value);
  int ActivePageIndex() const;
  void SetActivePageIndex(int Value);
  // The next (or previous) page with a visible tab, wrapping around.
  TTabSheet* FindNextPage(TTabSheet* CurPage, bool GoForward);
  void SelectNextPage(bool GoForward);

  // The user clicked another tab: OnChanging may refuse, OnChange follows.
  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;

 protected:
  friend class TTabSheet;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  // The pages fill the display area below the tabs.
  void AdjustClientRect(TRect& Rect) override;
  void AlignControls(TControl* AControl, TRect& Rect) override;
  virtual bool CanChange();
  virtual void Change();
  void Dispatch(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void InsertPage(TTabSheet* Page);
  void RemovePage(TTabSheet* Page);
  void UpdateTabs();
  int TabIndexOf(TTabSheet* Page) const;
  TTabSheet* PageOfTab(int TabIndex) const;
  void ShowActivePage();

  std::vector<TTabSheet*> pages_;
  TTabSheet* activePage_ = nullptr;
  bool aligningPages_ = false;
};

// ---------------------------------------------------------------------------
// Tree view

class TCustomTreeView;
class TTreeNodes;

class TTreeNode : public TPersistent {
  ORVO_CLASS(TTreeNode, TPersistent)

  TTreeNodes* Owner() const { return owner_; }
  TCustomTreeView* TreeView() const;
  TTreeNode* Parent() const { return parent_; }

  const std::string& Text() const { return text_; }
  void SetText(const std::string& Value);
  // The caller's data; the node never frees it.
  void* Data() const { return data_; }
  void SetData(void* Value) { data_ = Value; }
  // Indexes into the tree view's Images for the normal and selected look.
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int Value);
  int SelectedIndex() const { return selectedIndex_; }
  void SetSelectedIndex(int Value);
  // Shows the expand button without child nodes (set), or always while
  // it has some.
  bool HasChildren() const { return hasChildren_ || !children_.empty(); }
  void SetHasChildren(bool Value);

  int Count() const { return int(children_.size()); }
  TTreeNode* Item(int Index) const;
  TTreeNode* operator[](int Index) const { return Item(Index); }
  TTreeNode* GetFirstChild() const { return children_.empty() ? nullptr : children_.front(); }
  TTreeNode* GetLastChild() const { return children_.empty() ? nullptr : children_.back(); }
  TTreeNode* GetNextSibling() const;
  TTreeNode* GetPrevSibling() const;
  // The next node in the whole tree, each before its children.
  TTreeNode* GetNext() const;
  int Index() const;  // among its siblings
  int Level() const;  // 0 for a root
  bool IsFirstNode() const { return !parent_ && Index() == 0; }

  // Expanding asks the tree view (CanExpand) first.
  bool Expanded() const { return expanded_; }
  void SetExpanded(bool Value);
  void Expand(bool Recurse);
  void Collapse(bool Recurse);
  bool Selected() const;
  void SetSelected(bool Value);
  // Scrolls and expands the parents so that the node can be seen.
  void MakeVisible();
  // The node's rectangle in the tree's client area (empty when hidden).
  TRect DisplayRect(bool TextOnly) const;

  // Frees the node and its children (the tree's deletion events first).
  void Delete();
  void DeleteChildren();

  // The item of the node in the tree view's window (null without one).
  HTREEITEM ItemId() const { return itemId_; }

 private:
  friend class TTreeNodes;
  friend class TCustomTreeView;
  explicit TTreeNode(TTreeNodes* Owner) : owner_(Owner) {}
  ~TTreeNode() override = default;
  std::vector<TTreeNode*>& Siblings() const;
  void UpdateItem(UINT Mask);

  TTreeNodes* owner_;
  TTreeNode* parent_ = nullptr;
  std::vector<TTreeNode*> children_;
  std::string text_;
  void* data_ = nullptr;
  int imageIndex_ = -1;
  int selectedIndex_ = -1;
  bool hasChildren_ = false;
  bool expanded_ = false;
  HTREEITEM itemId_ = nullptr;
};

class TTreeNodes : public TPersistent {
  ORVO_CLASS(TTreeNodes, TPersistent)
  explicit TTreeNodes(TCustomTreeView* Owner) : owner_(Owner) {}
  ~TTreeNodes() override;

  TCustomTreeView* Owner() const { return owner_; }
  // Every node of the tree.
  int Count() const;
  // The Index-th node in the whole tree, each before its children.
  TTreeNode* Item(int Index) const;
  TTreeNode* operator[](int Index) const { return Item(Index); }
  TTreeNode* GetFirstNode() const { return roots_.empty() ? nullptr : roots_.front(); }

  // New nodes: as the last sibling of Sibling (a root for nullptr), as the
  // first sibling, before Sibling, or as the last (first) child of Parent.
  TTreeNode* Add(TTreeNode* Sibling, const std::string& S) { return AddObject(Sibling, S, nullptr); }
  TTreeNode* AddObject(TTreeNode* Sibling, const std::string& S, void* Ptr);
  TTreeNode* AddFirst(TTreeNode* Sibling, const std::string& S);
  TTreeNode* Insert(TTreeNode* Sibling, const std::string& S);
  TTreeNode* AddChild(TTreeNode* Parent, const std::string& S) { return AddChildObject(Parent, S, nullptr); }
  TTreeNode* AddChildObject(TTreeNode* Parent, const std::string& S, void* Ptr);
  TTreeNode* AddChildFirst(TTreeNode* Parent, const std::string& S);
  void Delete(TTreeNode* Node) { Node->Delete(); }
  void Clear();

  // Nested; the window is redrawn once at the end.
  void BeginUpdate();
  void EndUpdate();

 private:
  friend class TTreeNode;
  friend class TCustomTreeView;
  TTreeNode* InsertNode(TTreeNode* Parent, int Position, const std::string& S, void* Ptr);
  void DeleteNode(TTreeNode* Node);
  void FireDeletion(TTreeNode* Node);
  void ClearItemIds(TTreeNode* Node);
  void Free(TTreeNode* Node);

  TCustomTreeView* owner_;
  std::vector<TTreeNode*> roots_;
  int updateCount_ = 0;
};

using TTVChangedEvent = TEvent<void(TObject* Sender, TTreeNode* Node)>;
using TTVChangingEvent = TEvent<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVExpandingEvent = TEvent<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVCollapsingEvent = TEvent<void(TObject* Sender, TTreeNode* Node, bool& AllowCollapse)>;
using TTVExpandedEvent = TEvent<void(TObject* Sender, TTreeNode* Node)>;

class TCustomTreeView : public TWinControl {
  ORVO_CLASS(TCustomTreeView, TWinControl)
  explicit TCustomTreeView(TComponent* AOwner);
  ~TCustomTreeView() override;

  TTreeNodes* Items() const { return items_; }
  // The selected node (null for none).
  TTreeNode* Selected() const { return selected_; }
  void SetSelected(TTreeNode* Value);
  // The node at the top of the visible part.
  TTreeNode* TopItem() const;
  void SetTopItem(TTreeNode* Value);
  // The node at a client point (null when none).
  TTreeNode* GetNodeAt(int X, int Y) const;

  // The images of the nodes (not owned; followed through a change link).
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* Value);

  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool Value);
  bool ShowButtons() const { return showButtons_; }
  void SetShowButtons(bool Value);
  bool ShowLines() const { return showLines_; }
  void SetShowLines(bool Value);
  bool ShowRoot() const { return showRoot_; }
  void SetShowRoot(bool Value);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle Value);

  void FullExpand();
  void FullCollapse();

  TTVChangedEvent OnChange;
  TTVChangingEvent OnChanging;
  TTVExpandingEvent OnExpanding;
  TTVExpandedEvent OnExpanded;
  TTVCollapsingEvent OnCollapsing;
  TTVExpandedEvent OnCollapsed;
  // A node is going (its data may be freed here).
  TTVExpandedEvent OnDeletion;

 protected:
  friend class TTreeNode;
  friend class TTreeNodes;
  // Asked before a node opens (the place to read its children) and closes:
  // false refuses. The defaults ask OnExpanding / OnCollapsing.
  virtual bool CanExpand(TTreeNode* Node);
  virtual bool CanCollapse(TTreeNode* Node);
  virtual void Expand(TTreeNode* Node);
  virtual void Collapse(TTreeNode* Node);
  // Asked before the selection moves; then told that it moved.
  virtual bool CanChange(TTreeNode* Node);
  virtual void Change(TTreeNode* Node);
  // A node is being freed: OnDeletion.
  virtual void Delete(TTreeNode* Node);

  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Dispatch(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void InsertItem(TTreeNode* Node);
  void InsertItems(const std::vector<TTreeNode*>& Nodes);
  void CNNotify(TMessage& Message);
  void ImageListChange(TObject* Sender);
  void ApplyImages();

  TTreeNodes* items_;
  TTreeNode* selected_ = nullptr;
  TCustomImageList* images_ = nullptr;
  TChangeLink* imageLink_;
  bool hideSelection_ = true;
  bool showButtons_ = true;
  bool showLines_ = true;
  bool showRoot_ = true;
  TBorderStyle borderStyle_ = bsSingle;
  bool restoring_ = false;  // a new window is being filled
  bool deleting_ = false;   // nodes are being taken out
};

class TTreeView : public TCustomTreeView {
  ORVO_CLASS(TTreeView, TCustomTreeView)
  explicit TTreeView(TComponent* AOwner) : TCustomTreeView(AOwner) {}
};
