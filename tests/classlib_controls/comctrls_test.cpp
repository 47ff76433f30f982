// Status bars, page controls and tree views, read back through their
// windows.
#include <gtest/gtest.h>

#include "comctrls.h"
#include "fixture.h"

using namespace controls_test;

namespace {

using Strings = std::vector<std::string>;

// The message carries no buffer size, so a text read here has to stay below 256 characters.
std::string StatusText(HWND wnd, int part) {
  char text[256] = {};
  SendMessageA(wnd, SB_GETTEXTA, WPARAM(part), LPARAM(text));
  return text;
}

// Returns the right edge of each part, not its width; -1 stands for a last part that reaches the
// border of the bar. There is room for 16 parts, and a test must not use more.
std::vector<int> StatusEdges(HWND wnd) {
  int edges[16] = {};
  int n = int(SendMessageA(wnd, SB_GETPARTS, 16, LPARAM(edges)));
  return std::vector<int>(edges, edges + n);
}

// The items of a tree view's window under an item (the roots for null):
// texts, with the children of expanded items indented.
void ReadTree(HWND wnd, HTREEITEM parent, int depth, Strings& out) {
  // Starts at the first child, or at the first root when there is no parent, and the loop then
  // follows the siblings.
  auto item = reinterpret_cast<HTREEITEM>(
      SendMessageA(wnd, TVM_GETNEXTITEM, parent ? TVGN_CHILD : TVGN_ROOT, LPARAM(parent)));
  while (item) {
    char text[256] = {};
    TVITEMA tv = {};
    tv.mask = TVIF_TEXT | TVIF_STATE | TVIF_HANDLE;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = sizeof text;
    // Asks for the expanded bit only, which decides below whether to go deeper.
    tv.stateMask = TVIS_EXPANDED;
    SendMessageA(wnd, TVM_GETITEMA, 0, LPARAM(&tv));
    out.push_back(std::string(size_t(depth) * 2, ' ') + text);
    // Children of a closed item are left out, so the result also shows which nodes are open.
    if (tv.state & TVIS_EXPANDED) ReadTree(wnd, item, depth + 1, out);
    item = reinterpret_cast<HTREEITEM>(SendMessageA(wnd, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(item)));
  }
}

// Reads the window and not the node objects, so a test sees what the control was really told.
Strings TreeTexts(TCustomTreeView* tree) {
  Strings out;
  ReadTree(tree->Handle(), nullptr, 0, out);
  return out;
}

// A tree that reads the children of a node when it first opens: every
// node of "dir" kind has a placeholder child until then.
class LazyTree : public TTreeView {
 public:
  explicit LazyTree(TComponent* AOwner) : TTreeView(AOwner) {}
  int reads = 0;
  std::vector<std::string> deleted;
  // The new string holds the full path and belongs to the node until Delete frees it. The
  // placeholder is added without data, so its Data is null.
  TTreeNode* AddDir(TTreeNode* parent, const std::string& name) {
    TTreeNode* node = Items()->AddChildObject(parent, name, new std::string(name));
    Items()->AddChild(node, "**");  // placeholder
    return node;
  }

 protected:
  // A single child with the text "**" marks a node not read yet. It is replaced by two folders, so
  // "C:" gets "C:\a" and "C:\b", each with a placeholder of its own. On the next opening there are
  // two children, the test fails and nothing is read again.
  bool CanExpand(TTreeNode* Node) override {
    auto* scanned = static_cast<std::string*>(Node->Data());
    if (Node->Count() == 1 && Node->Item(0)->Text() == "**") {
      ++reads;
      // Runs Delete for the placeholder, which is why "**" turns up in the list of deleted nodes.
      Node->DeleteChildren();
      AddDir(Node, *scanned + "\\a");
      AddDir(Node, *scanned + "\\b");
    }
    // The base class gives the final answer, by which time the children have already been read.
    return TTreeView::CanExpand(Node);
  }
  // Called for each node that goes, placeholders included; deleting their null data does nothing.
  // The data is cleared before the base class is called, so nothing reached from there can find
  // the freed string.
  void Delete(TTreeNode* Node) override {
    deleted.push_back(Node->Text());
    delete static_cast<std::string*>(Node->Data());
    Node->SetData(nullptr);
    TTreeView::Delete(Node);
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// TStatusBar

TEST_F(FormFixture, StatusBarPanelsWithTextAndWidthAndASimplePanel) {
  auto* bar = new TStatusBar(form);
  TStatusPanel* hints = bar->Panels()->Add();
  hints->SetWidth(300);
  hints->SetText("Loading...Please Wait");
  bar->Panels()->Add()->SetWidth(100);
  bar->SetParent(form);
  HWND wnd = bar->Handle();
  EXPECT_EQ(bar->Align(), alBottom);
  EXPECT_EQ(bar->Top() + bar->Height(), form->ClientHeight());
  // The last panel takes the rest of the bar, so its edge is -1 and its width of 100 has no effect
  // yet.
  EXPECT_EQ(StatusEdges(wnd), (std::vector<int>{300, -1}));
  EXPECT_EQ(StatusText(wnd, 0), "Loading...Please Wait");
  bar->Panels()->Items(1)->SetText("640 x 480");
  EXPECT_EQ(StatusText(wnd, 1), "640 x 480");
  hints->SetWidth(250);
  EXPECT_EQ(StatusEdges(wnd), (std::vector<int>{250, -1}));
  bar->Panels()->Add();
  // The second panel is no longer the last, so its width now counts: 250 + 100 = 350.
  EXPECT_EQ(StatusEdges(wnd), (std::vector<int>{250, 350, -1}));
  bar->Panels()->Delete(2);

  bar->SetSimplePanel(true);
  bar->SetSimpleText("Open an Image File");
  EXPECT_TRUE(SendMessageA(wnd, SB_ISSIMPLE, 0, 0));
  // (Wine reads the simple text back as part 0.)
  EXPECT_EQ(StatusText(wnd, 0), "Open an Image File");
  bar->SetSimplePanel(false);
  EXPECT_FALSE(SendMessageA(wnd, SB_ISSIMPLE, 0, 0));
  // The panels keep their texts while the simple text is shown.
  EXPECT_EQ(StatusText(wnd, 1), "640 x 480");
  // Two panels are left after the deletion, so index 5 is out of range.
  EXPECT_THROW(bar->Panels()->Items(5), EListError);
}

// ---------------------------------------------------------------------------
// TPageControl

TEST_F(FormFixture, PageControlShowsTheActivePageInTheDisplayArea) {
  auto* pages = new TPageControl(form);
  pages->SetParent(form);
  pages->SetBounds(8, 8, 300, 200);
  auto* viewing = new TTabSheet(form);
  viewing->SetCaption("Viewing");
  viewing->SetPageControl(pages);
  auto* capture = new TTabSheet(form);
  capture->SetCaption("Screen Capture");
  capture->SetPageControl(pages);
  HWND wnd = pages->Handle();
  ASSERT_EQ(SendMessageA(wnd, TCM_GETITEMCOUNT, 0, 0), 2);
  char text[64] = {};
  TCITEMA item = {};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  SendMessageA(wnd, TCM_GETITEMA, 1, LPARAM(&item));
  EXPECT_STREQ(text, "Screen Capture");
  // No page was chosen, so the first one added is the active one.
  EXPECT_EQ(pages->ActivePage(), viewing);
  EXPECT_TRUE(IsWindowVisible(viewing->Handle()));
  EXPECT_FALSE(IsWindowVisible(capture->Handle()));
  RECT display;
  GetClientRect(wnd, &display);
  // With FALSE the control turns its own rectangle into the area below the tabs. Asking it keeps
  // the expected numbers free of font and theme.
  SendMessageA(wnd, TCM_ADJUSTRECT, FALSE, LPARAM(&display));
  EXPECT_EQ(viewing->BoundsRect().top, display.top);
  EXPECT_EQ(viewing->BoundsRect().left, display.left);
  EXPECT_EQ(viewing->Width(), display.right - display.left);

  // Choosing a page in code has to move the tab of the window as well as swap the visible sheets.
  pages->SetActivePage(capture);
  EXPECT_EQ(SendMessageA(wnd, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_TRUE(IsWindowVisible(capture->Handle()));
  EXPECT_FALSE(IsWindowVisible(viewing->Handle()));
  EXPECT_EQ(pages->ActivePageIndex(), 1);

  viewing->SetCaption("View");
  SendMessageA(wnd, TCM_GETITEMA, 0, LPARAM(&item));
  EXPECT_STREQ(text, "View");
  // A sheet that is freed has to leave the page list and take its tab with it.
  delete viewing;
  EXPECT_EQ(pages->PageCount(), 1);
  EXPECT_EQ(SendMessageA(wnd, TCM_GETITEMCOUNT, 0, 0), 1);
}

TEST_F(FormFixture, PageControlTabClicksAskOnChangingThenReportOnChange) {
  auto* pages = new TPageControl(form);
  pages->SetParent(form);
  pages->SetBounds(8, 8, 300, 200);
  TTabSheet* sheets[2];
  for (int i = 0; i < 2; ++i) {
    sheets[i] = new TTabSheet(form);
    sheets[i]->SetCaption(i == 0 ? "First" : "Second");
    sheets[i]->SetPageControl(pages);
  }
  bool allow = false;
  std::vector<std::string> events;
  // The handler reads allow at the time of each click, so the same handler refuses the first click
  // and permits the second.
  pages->OnChanging = [&](TObject*, bool& a) {
    events.push_back("changing");
    a = allow;
  };
  pages->OnChange = [&](TObject*) { events.push_back("change"); };
  HWND wnd = pages->Handle();
  RECT tab;
  SendMessageA(wnd, TCM_GETITEMRECT, 1, LPARAM(&tab));
  auto click = [&] {
    // The middle of the second tab, away from its edges.
    LPARAM at = MAKELPARAM((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
    SendMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(wnd, WM_LBUTTONUP, 0, at);
    Pump();
  };
  click();
  EXPECT_EQ(pages->ActivePage(), sheets[0]);
  // The refused click asks but reports no change. The list is not cleared, so the check after the
  // second click shows three entries.
  EXPECT_EQ(events, (Strings{"changing"}));
  allow = true;
  click();
  EXPECT_EQ(pages->ActivePage(), sheets[1]);
  EXPECT_EQ(events, (Strings{"changing", "changing", "change"}));
  EXPECT_TRUE(IsWindowVisible(sheets[1]->Handle()));
}

// ---------------------------------------------------------------------------
// Tree view

TEST_F(FormFixture, TreeNodesAddedBeforeAndAfterTheWindowAppearInOrder) {
  auto* tree = new TTreeView(form);
  TTreeNode* c = tree->Items()->Add(nullptr, "C:\\");
  // The node passed in names the level, not a parent: "D:\" becomes a sibling at the end of the
  // level of c, and AddFirst puts "A:\" at its start.
  TTreeNode* d = tree->Items()->Add(c, "D:\\");
  tree->Items()->AddChild(c, "Images");
  tree->Items()->AddFirst(c, "A:\\");
  c->SetImageIndex(3);
  c->SetSelectedIndex(4);
  // Set while there is no window, so it has to be kept and applied later; "Images" shows up below
  // only if that worked.
  c->SetExpanded(true);
  tree->SetParent(form);
  tree->SetBounds(8, 8, 250, 250);
  HWND wnd = tree->Handle();
  EXPECT_EQ(TreeTexts(tree), (Strings{"A:\\", "C:\\", "  Images", "D:\\"}));
  tree->Items()->Insert(d, "Before D");
  tree->Items()->AddChildFirst(c, "First");
  d->SetText("E:\\");
  EXPECT_EQ(TreeTexts(tree), (Strings{"A:\\", "C:\\", "  First", "  Images", "Before D", "E:\\"}));

  TVITEMA tv = {};
  tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_HANDLE;
  tv.hItem = c->ItemId();
  SendMessageA(wnd, TVM_GETITEMA, 0, LPARAM(&tv));
  EXPECT_EQ(tv.iImage, 3);
  EXPECT_EQ(tv.iSelectedImage, 4);
  // A flag and not a count: c has two children by now.
  EXPECT_EQ(tv.cChildren, 1);
  // An expand button without children, and none for a leaf.
  d->SetHasChildren(true);
  tv.hItem = d->ItemId();
  SendMessageA(wnd, TVM_GETITEMA, 0, LPARAM(&tv));
  EXPECT_EQ(tv.cChildren, 1);

  EXPECT_EQ(tree->Items()->Count(), 6);
  // The index runs over the whole tree in display order: "A:\" is 0, "C:\" 1, "First" 2 and
  // "Images" 3.
  EXPECT_EQ(tree->Items()->Item(3)->Text(), "Images");
  EXPECT_EQ(tree->Items()->GetFirstNode()->Text(), "A:\\");
  EXPECT_EQ(c->Item(1)->Level(), 1);
  EXPECT_EQ(c->GetFirstChild()->GetNextSibling()->Text(), "Images");
  // Index counts siblings only: "A:\", "C:\", "Before D", and then this node with 3.
  EXPECT_EQ(d->Index(), 3);

  // A new window shows the same tree.
  tree->SetShowLines(false);
  // The change of style makes a new window, so wnd and item handles read before it must not be
  // used any more.
  EXPECT_NE(tree->Handle(), wnd);
  EXPECT_EQ(TreeTexts(tree), (Strings{"A:\\", "C:\\", "  First", "  Images", "Before D", "E:\\"}));
}

TEST_F(FormFixture, TreeNodesAreReadWhenFirstExpandedByTheUser) {
  auto* tree = new LazyTree(form);
  tree->SetParent(form);
  tree->SetBounds(8, 8, 250, 250);
  TTreeNode* root = tree->AddDir(nullptr, "C:");
  tree->AddDir(nullptr, "D:");
  // Both nodes are closed, so their placeholders do not show.
  EXPECT_EQ(TreeTexts(tree), (Strings{"C:", "D:"}));
  std::vector<std::string> expanded;
  tree->OnExpanded = [&](TObject*, TTreeNode* n) { expanded.push_back(n->Text()); };

  // The user opens C: with the keyboard.
  tree->SetSelected(root);
  // The right arrow key opens the selected node, so the control itself starts the expansion and
  // has to ask CanExpand through its notification.
  SendMessageA(tree->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
  Pump();
  EXPECT_EQ(tree->reads, 1);
  EXPECT_TRUE(root->Expanded());
  EXPECT_EQ(TreeTexts(tree), (Strings{"C:", "  C:\\a", "  C:\\b", "D:"}));
  EXPECT_EQ(expanded, (Strings{"C:"}));
  EXPECT_EQ(tree->deleted, (Strings{"**"}));  // the placeholder went with its event

  // Closed and opened again: nothing is read twice.
  SendMessageA(tree->Handle(), WM_KEYDOWN, VK_LEFT, 0);
  Pump();
  EXPECT_FALSE(root->Expanded());
  root->Expand(false);
  EXPECT_EQ(tree->reads, 1);
  EXPECT_TRUE(root->Expanded());

  // A refusal keeps a node closed.
  tree->OnExpanding = [](TObject*, TTreeNode*, bool& allow) { allow = false; };
  TTreeNode* a = root->Item(0);
  a->Expand(false);
  EXPECT_FALSE(a->Expanded());
  EXPECT_EQ(TreeTexts(tree), (Strings{"C:", "  C:\\a", "  C:\\b", "D:"}));
}

TEST_F(FormFixture, TreeDeletionReportsEveryNodeChildrenFirst) {
  auto* tree = new LazyTree(form);
  tree->SetParent(form);
  tree->SetBounds(8, 8, 250, 250);
  TTreeNode* root = tree->AddDir(nullptr, "C:");
  root->Expand(false);  // C:\a, C:\b with placeholders
  // Opening the root has already recorded its placeholder, which would spoil the lists compared
  // below.
  tree->deleted.clear();
  root->Item(0)->Delete();
  EXPECT_EQ(tree->deleted, (Strings{"**", "C:\\a"}));
  EXPECT_EQ(TreeTexts(tree), (Strings{"C:", "  C:\\b"}));
  tree->deleted.clear();
  tree->Items()->Clear();
  // Depth first: the placeholder under "C:\b", then "C:\b", then the root. A node can thus rely on
  // its parent while it is reported.
  EXPECT_EQ(tree->deleted, (Strings{"**", "C:\\b", "C:"}));
  EXPECT_EQ(tree->Items()->Count(), 0);
  EXPECT_EQ(SendMessageA(tree->Handle(), TVM_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(tree->Selected(), nullptr);
}

TEST_F(FormFixture, TreeSelectionTopItemAndUpdates) {
  auto* tree = new TTreeView(form);
  tree->SetParent(form);
  tree->SetBounds(8, 8, 200, 100);
  std::vector<TTreeNode*> nodes;
  tree->Items()->BeginUpdate();
  for (int i = 0; i < 40; ++i) nodes.push_back(tree->Items()->Add(nullptr, "node " + std::to_string(i)));
  tree->Items()->EndUpdate();

  std::vector<TTreeNode*> changes;
  tree->OnChange = [&](TObject*, TTreeNode* n) { changes.push_back(n); };
  tree->SetSelected(nodes[5]);
  EXPECT_EQ(tree->Selected(), nodes[5]);
  EXPECT_TRUE(nodes[5]->Selected());
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageA(tree->Handle(), TVM_GETNEXTITEM, TVGN_CARET, 0)),
            nodes[5]->ItemId());
  // A selection made in code is reported as well, and just once.
  EXPECT_EQ(changes, std::vector<TTreeNode*>{nodes[5]});
  // The user moves it; OnChanging may refuse.
  SendMessageA(tree->Handle(), WM_KEYDOWN, VK_DOWN, 0);
  Pump();
  EXPECT_EQ(tree->Selected(), nodes[6]);
  tree->OnChanging = [](TObject*, TTreeNode*, bool& allow) { allow = false; };
  SendMessageA(tree->Handle(), WM_KEYDOWN, VK_DOWN, 0);
  Pump();
  EXPECT_EQ(tree->Selected(), nodes[6]);
  // Removed again, or it would also refuse the selection change when the selected node is deleted
  // below.
  tree->OnChanging = nullptr;

  tree->SetTopItem(nodes[20]);
  EXPECT_EQ(tree->TopItem(), nodes[20]);
  // The window is 100 pixels high and shows only a few of the 40 nodes, so it normally has to
  // scroll to reach this one.
  nodes[30]->MakeVisible();
  TRect r = nodes[30]->DisplayRect(true);
  EXPECT_GT(r.bottom, 0);
  EXPECT_LE(r.bottom, tree->ClientHeight());
  // One pixel inside the top left corner of the text, so the point belongs to this node and not to
  // its neighbour.
  EXPECT_EQ(tree->GetNodeAt(r.left + 1, r.top + 1), nodes[30]);

  // Deleting the selected node moves the selection in the window.
  nodes[6]->Delete();
  // Checks only that some node is selected; which one is left to the control.
  EXPECT_NE(tree->Selected(), nullptr);
  EXPECT_EQ(tree->Items()->Count(), 39);
}

TEST_F(FormFixture, TreeImagesFollowTheImageList) {
  auto* tree = new TTreeView(form);
  tree->SetParent(form);
  auto* images = new TImageList(form);
  tree->SetImages(images);
  HWND wnd = tree->Handle();
  EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageA(wnd, TVM_GETIMAGELIST, TVSIL_NORMAL, 0)), images->Handle());
  // The shell's list, shared: the tree follows the list's new handle.
  images->SetShareImages(true);
  images->SetHandle(SystemImageList(true));
  EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageA(wnd, TVM_GETIMAGELIST, TVSIL_NORMAL, 0)), SystemImageList(true));
  delete images;
  // The tree has to drop its pointer when the list is freed, and the window its handle.
  EXPECT_EQ(tree->Images(), nullptr);
  EXPECT_EQ(SendMessageA(wnd, TVM_GETIMAGELIST, TVSIL_NORMAL, 0), 0);
  // The shared list outlives its holder.
  EXPECT_GT(ImageList_GetImageCount(SystemImageList(true)), 0);
}
