// The directory tree: one root per drive and the directories below them,
// with the shell's small icons and display names. Directories are read
// lazily, when a node opens or a path is selected through it.
#pragma once
#include <windows.h>

#include <string>

#include "comctrls.h"
#include "typinfo.h"

// Which directories are listed (DirTypeMatch).
ORVO_ENUM(TDirAttr, dtReadOnly, dtHidden, dtSystem, dtArchive, dtNormal, dtAll)
using TDirType = TSet<TDirAttr>;

// What every node made by the tree carries as its data (owned by the tree).
struct TDirEntry {
  std::string Path;      // with a trailing backslash: C:\ or C:\Images\ ...
  bool Scanned = false;  // the subdirectories have been read
};

// The search record of a directory scan.
struct TDirRec {
  int Attr = 0;
  std::string Name;
  HANDLE FindHandle = nullptr;
  WIN32_FIND_DATAA FindData{};
};

using TAddFileEvent = TEvent<void(TObject* Sender, const std::string& FileName, bool& DoAdd)>;
using TDirNodeEvent = TEvent<void(TObject* Sender, TTreeNode* Node)>;
// Replaces the directory enumeration: First starts a scan of Path, else it
// goes on; Result 0 means Rec holds an entry, anything else ends the scan.
using TFindDirEvent = TEvent<void(TObject* Sender, const std::string& Path, TDirRec& Rec, int& Result, bool First)>;

class TDirTree : public TCustomTreeView {
  ORVO_CLASS(TDirTree, TCustomTreeView)
  explicit TDirTree(TComponent* AOwner);
  ~TDirTree() override;

  // The selected node's path (with its trailing backslash), "?" with none.
  // Writing selects a directory, reading the nodes on its way; "?" does
  // nothing, a path that does not exist selects the current drive's root.
  std::string Directory() const;
  void SetDirectory(const std::string& Value);
  // Read the drives as soon as the window exists.
  bool ReadOnStart() const { return readOnStart_; }
  void SetReadOnStart(bool Value) { readOnStart_ = Value; }
  TDirType DirType() const { return dirType_; }
  void SetDirType(TDirType Value);
  // False: remote drives are not listed, remote paths give the Windows
  // directory.
  bool AllowNetwork() const { return allowNetwork_; }
  void SetAllowNetwork(bool Value);
  // False: nothing below a "\recycled\" directory is listed.
  bool GoBelowRecycleBin() const { return goBelowRecycleBin_; }
  void SetGoBelowRecycleBin(bool Value);
  // Every root gets an expand button without the drive being looked at.
  bool FastLoad() const { return fastLoad_; }
  void SetFastLoad(bool Value) { fastLoad_ = Value; }

  TAddFileEvent OnAddDir;
  TDirNodeEvent OnDeleteItem;  // after the node's data was freed
  TDirNodeEvent OnGetIcon;     // the node's icons were set; may change them
  TFindDirEvent OnFindDir;

  // The entry a node of the tree carries (null for a placeholder).
  static TDirEntry* EntryOf(const TTreeNode* Node);

  void ReloadDrives();
  // Rebuilds the roots and selects the directory selected before.
  void Reload();
  void ExpandNode(TTreeNode*& Node);
  void ProbeNode(TTreeNode*& Node);
  void ProbeChildren(TTreeNode* Node);
  TTreeNode* AddRootNode(TTreeNode*& Node, const std::string& Path);
  TTreeNode* AddChildNode(TTreeNode* Parent, const std::string& Path);
  void SetNodeIcon(TTreeNode* Node, int Index);
  bool AddDirAllowed(const std::string& Path);
  bool DirTypeMatch(int Attr) const;
  void ClearNodes();

  // The directory remembered for a drive letter ('A' to 'Z'): the one last
  // selected on it, at first its root (the current directory for its drive).
  std::string RememberedDirectory(char Drive) const;
  // The Windows directory with a trailing backslash.
  const std::string& WindowsDirectory() const { return windowsDir_; }

  void Loaded() override;

 protected:
  void CreateWnd() override;
  bool CanExpand(TTreeNode* Node) override;
  void Change(TTreeNode* Node) override;
  void Delete(TTreeNode* Node) override;

 private:
  // Calls Found for every listed subdirectory of Path (stopping when it
  // returns false).
  template <class F>
  void ScanDirectory(const std::string& Path, F Found);
  TTreeNode* AddNode(TTreeNode* Parent, bool Root, const std::string& Path);
  bool Designing() const { return ComponentState().Contains(csDesigning); }
  bool Loading() const { return ComponentState().Contains(csLoading); }

  TCustomImageList* images_;
  std::string windowsDir_;
  int windowsIcon_ = -1;
  int windowsOpenIcon_ = -1;
  std::string remembered_[26];
  bool drivesReady_ = false;
  bool destroying_ = false;
  std::string pendingDirectory_;  // written while loading

  bool readOnStart_ = true;
  TDirType dirType_{dtNormal, dtAll};
  bool allowNetwork_ = true;
  bool goBelowRecycleBin_ = true;
  bool fastLoad_ = false;
};
