// OrvoBrowse.exe's file commands in seeded random sequences over a scratch
// tree of three folders: copy and move (through the keys or the list's
// menu, into a folder clicked in the folder dialog, OK or Cancel, and Yes
// or No to replacing a file), delete (Yes, No or Cancel), pictures copied
// in under another name by another program, other folders and masks. The
// test keeps its own model of every folder's files and, after each step,
// checks the folders on disk and the list against it: no file is lost, none
// is replaced without a yes, no question is missing or extra.
//
// A failing sequence is cut down to a shorter one that still fails, and
// both are printed with the seed. Options (environment):
//   ORVO_BROWSE_SEQ_SEED=n          the seed (else one from the clock)
//   ORVO_BROWSE_SEQ_STEPS=n         steps (default 50)
//   ORVO_BROWSE_SEQ_ONLY=i,j,...    only these steps of the seed's sequence
//   ORVO_BROWSE_SEQ_SHRINK_RUNS=n   reruns spent on cutting a failure down
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>

#include "browser_scenario.h"

using namespace orvo::acceptance;

namespace {

constexpr int kFolderCount = 3;
const char* const kFolders[kFolderCount] = {"alpha", "bravo", "charlie"};
// Few names, so that copies and moves often meet a file of the same name.
const char* const kBmpNames[] = {"a.bmp", "b.bmp"};
const char* const kPngNames[] = {"c.png", "d.png"};
const char* const kMasks[] = {"*.bmp", "*.png", "*.bmp;*.png", "*.bmp;*.gif;*.jpg;*.pcx;*.png;*.tga;*.dcx;*.tif"};
// The mask of a first start.
constexpr const char* kFirstMask = "*.bmp";

enum class Op { Open, Copy, Move, Delete, CopyIn, Mask };

// One step, drawn before the run: which file and folder it means is taken
// from what the folders hold when it runs (an index modulo their count),
// so that any subset of a sequence is a sequence too.
struct Command {
  Op op = Op::Open;
  unsigned file = 0;    // a file of the list (CopyIn: of the source folder)
  unsigned folder = 0;  // Open: where to; Copy, Move: the target; CopyIn: the source
  unsigned other = 0;   // CopyIn: the folder copied into
  unsigned name = 0;    // CopyIn: the new name; Mask: the mask
  bool menu = false;    // through the list's menu (right click), else keys
  bool ok = true;       // the folder dialog's answer
  int answer = IDYES;   // to the delete or replace question
};

const char* AnswerText(int Answer) { return Answer == IDYES ? "Yes" : Answer == IDNO ? "No" : "Cancel"; }

std::string Describe(const Command& c) {
  std::ostringstream text;
  const char* how = c.menu ? " (menu)" : " (keys)";
  switch (c.op) {
    case Op::Open:
      text << "open " << kFolders[c.folder];
      break;
    case Op::Copy:
    case Op::Move:
      text << (c.op == Op::Copy ? "copy" : "move") << " file #" << c.file << " to " << kFolders[c.folder] << how
           << (c.ok ? ", OK" : ", Cancel") << ", replace " << AnswerText(c.answer);
      break;
    case Op::Delete:
      text << "delete file #" << c.file << how << ", " << AnswerText(c.answer);
      break;
    case Op::CopyIn:
      text << "another program copies file #" << c.file << " of " << kFolders[c.folder] << " into "
           << kFolders[c.other] << " as name #" << c.name;
      break;
    case Op::Mask:
      text << "mask " << kMasks[c.name];
      break;
  }
  return text.str();
}

Command RandomCommand(std::mt19937& Rng) {
  Command c;
  const unsigned kind = Rng() % 100;
  c.op = kind < 12 ? Op::Open : kind < 37 ? Op::Copy : kind < 57 ? Op::Move : kind < 72 ? Op::Delete
       : kind < 90 ? Op::CopyIn : Op::Mask;
  c.file = Rng() % 8;
  c.folder = Rng() % kFolderCount;
  c.other = Rng() % kFolderCount;
  c.name = Rng() % std::size(kMasks);
  c.menu = Rng() % 2 == 0;
  c.ok = Rng() % 5 != 0;
  c.answer = c.op == Op::Delete ? (Rng() % 3 == 0 ? IDCANCEL : Rng() % 2 ? IDYES : IDNO) : (Rng() % 2 ? IDYES : IDNO);
  return c;
}

bool EndsWith(const std::string& Text, const std::string& End) {
  return Text.size() >= End.size() && lstrcmpiA(Text.c_str() + Text.size() - End.size(), End.c_str()) == 0;
}

// The list's masks: "*.ext" patterns separated by ';'.
bool MaskMatches(const std::string& Mask, const std::string& Name) {
  std::stringstream parts(Mask);
  std::string part;
  while (std::getline(parts, part, ';'))
    if (part.size() > 1 && part[0] == '*' && EndsWith(Name, part.substr(1))) return true;
  return false;
}

// What the folders hold (name to bytes) and what the browser shows.
struct Model {
  std::map<std::string, std::string> files[kFolderCount];
  unsigned folder = 0;
  std::string mask = kFirstMask;

  std::vector<std::string> Shown() const {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files[folder])
      if (MaskMatches(mask, name)) names.push_back(name);
    return names;  // the map keeps them sorted, as the list does
  }
};

// A folder's files on disk, name to bytes; subfolders are listed too, as
// nothing should make one.
std::map<std::string, std::string> ReadFolder(const std::string& Folder) {
  std::map<std::string, std::string> files;
  WIN32_FIND_DATAA found{};
  HANDLE find = FindFirstFileA((Folder + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return files;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    files[name] = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "<folder>" : ReadContents(Folder + "\\" + name);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return files;
}

std::string Difference(const std::map<std::string, std::string>& Expected,
                       const std::map<std::string, std::string>& Found) {
  std::string text;
  for (const auto& [name, bytes] : Expected) {
    const auto at = Found.find(name);
    if (at == Found.end()) text += " " + name + " is missing;";
    else if (at->second != bytes) text += " " + name + " holds other bytes;";
  }
  for (const auto& [name, bytes] : Found)
    if (!Expected.count(name)) text += " " + name + " should not be there;";
  return text;
}

std::optional<unsigned long> EnvNumber(const char* Name) {
  const char* value = std::getenv(Name);
  if (!value || !*value) return std::nullopt;
  return std::strtoul(value, nullptr, 10);
}

struct Failure {
  size_t position = 0;  // in the list of steps run
  std::string what;
};

class BrowserSequence : public BrowserScenario {
 protected:
  void SetUp() override {
    // The pictures every run draws from: two of each format for each name.
    const char* const colours[] = {"red", "blue", "lime", "yellow"};
    for (int i = 0; i < 4; ++i) {
      const std::string size = std::to_string(10 + 4 * i) + "x" + std::to_string(8 + 2 * i);
      MakeImage("p" + std::to_string(i) + ".bmp", size, colours[i]);
      MakeImage("p" + std::to_string(i) + ".png", size, colours[3 - i]);
    }
  }

  std::string Picture(int Index, const char* Extension) const {
    return ReadContents(images.File("p" + std::to_string(Index) + Extension));
  }

  // Runs the commands on a browser started afresh on a new tree; the first
  // step whose outcome differs from the model, or none.
  std::optional<Failure> Run(const std::vector<Command>& Commands);

 private:
  std::string FolderPath(unsigned Folder) const { return tree_->Path() + "\\" + kFolders[Folder]; }
  std::string Start();
  std::string Step(const Command& C);
  std::string Check();
  std::string ClickTreeFolder(HWND Tree, const std::string& Name);
  std::string PickFile(const std::string& Name, bool Menu, int Row, WORD Key, WORD Modifier);
  std::string Answer(const std::string& Caption, const std::string& Expected, int Answer);

  std::unique_ptr<orvo::test::ScratchDir> tree_;
  Model model_;
};

std::string BrowserSequence::Start() {
  browser.Stop();
  // Each run from clean keys: the old ones are put back before they are
  // saved again.
  state = ProgramState();
  state = BrowserState();
  tree_ = std::make_unique<orvo::test::ScratchDir>();
  model_ = Model();
  for (unsigned f = 0; f < kFolderCount; ++f)
    if (!CreateDirectoryA(FolderPath(f).c_str(), nullptr)) return "cannot make " + FolderPath(f);
  // Same names with other pictures in other folders.
  const struct {
    unsigned folder;
    const char* name;
    int picture;
  } start[] = {{0, "a.bmp", 0}, {0, "b.bmp", 1}, {0, "c.png", 0}, {1, "a.bmp", 2}, {1, "d.png", 1}, {2, "c.png", 2}};
  for (const auto& s : start) {
    const std::string bytes = Picture(s.picture, EndsWith(s.name, ".bmp") ? ".bmp" : ".png");
    orvo::test::WriteContents(FolderPath(s.folder) + "\\" + s.name, bytes);
    model_.files[s.folder][s.name] = bytes;
  }
  WriteString(HKEY_LOCAL_MACHINE, kBrowserKey, "LastDir", FolderPath(0) + "\\");
  WriteString(HKEY_LOCAL_MACHINE, kBrowserKey, "LastCopyMoveFolder", FolderPath(0) + "\\");
  if (!browser.Start()) return "the browser does not start: error " + std::to_string(GetLastError());
  main = browser.WaitWindow("OrvoBrowser -[" + FolderPath(0));
  if (!main) return "no browser window on " + FolderPath(0);
  return Check();
}

std::string BrowserSequence::ClickTreeFolder(HWND Tree, const std::string& Name) {
  if (!Tree) return "no folder tree";
  std::string selected;
  for (int attempt = 0; attempt < 5; ++attempt) {
    HTREEITEM caret = TreeItem(Tree, TVGN_CARET);
    selected = TreeItemText(Tree, caret);
    if (selected == Name) return {};
    HTREEITEM target = nullptr;
    for (HTREEITEM item : TreeChildren(Tree, TreeItem(Tree, TVGN_PARENT, caret)))
      if (TreeItemText(Tree, item) == Name) target = item;
    if (!target) return "the tree shows no " + Name + " beside " + selected;
    // Scrolled into sight, as the user would.
    SendMessageA(Tree, TVM_ENSUREVISIBLE, 0, LPARAM(target));
    if (const auto rect = TreeItemRect(Tree, target)) {
      Click(Centre(*rect));
      if (WaitUntil([&] { return TreeItemText(Tree, TreeItem(Tree, TVGN_CARET)) == Name; }, 3000)) return {};
    }
  }
  return "clicking " + Name + " in the tree leaves " + selected + " selected";
}

// Selects a file with a click and gives the command with its key, or
// right-clicks it and chooses the menu's row; either way the file must be
// the one selected when the command starts.
std::string BrowserSequence::PickFile(const std::string& Name, bool Menu, int Row, WORD Key, WORD Modifier) {
  const auto items = ListBoxItems(List());
  const int index = int(std::find(items.begin(), items.end(), Name) - items.begin());
  POINT point{};
  if (auto found = FilePoint(Name, point); !found) return found.message();
  if (Menu) {
    HWND popup = RightClickFile(Name);
    if (!popup) return "no menu on a right click on " + Name;
    if (ListBoxSelection(List()) != index) {
      Keys({VK_ESCAPE});
      return "a right click on " + Name + " leaves " + std::to_string(ListBoxSelection(List())) + " selected";
    }
    // A click that the menu missed (it was still busy) is given again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      Click(PopupRow(popup, Row));
      if (WaitUntil([&] { return !IsWindowVisible(popup); }, 3000)) return {};
    }
    return "the menu stays open after clicking its row " + std::to_string(Row);
  }
  // Clicked even when selected: the keys go where the focus is.
  Click(point);
  if (!WaitUntil([&] { return ListBoxSelection(List()) == index && FocusOf(main) == List(); }))
    return "a click does not select " + Name;
  Settle(main);
  Shortcut(Key, Modifier);
  return {};
}

// Waits for the program's question, checks that it names Expected, and
// answers it.
std::string BrowserSequence::Answer(const std::string& Caption, const std::string& Expected, int Answer) {
  HWND box = browser.WaitDialog(Caption);
  if (!box) return "no \"" + Caption + "\" question";
  const std::string text = DialogText(box);
  if (text.find(Expected) == std::string::npos) return "the question \"" + text + "\" does not name " + Expected;
  if (!AnswerBox(box, AnswerText(Answer)))
    return std::string("the question does not take ") + AnswerText(Answer);
  return {};
}

std::string BrowserSequence::Step(const Command& C) {
  if (!Activate(main)) return "the browser does not come to the front";
  Model& m = model_;
  switch (C.op) {
    case Op::Open: {
      if (auto error = ClickTreeFolder(FindChild(main, "dirtree"), kFolders[C.folder]); !error.empty()) return error;
      m.folder = C.folder;
      const std::string caption = "OrvoBrowser -[" + FolderPath(C.folder);
      if (!WaitUntil([&] { return TextOf(main).rfind(caption, 0) == 0; }))
        return "the caption reads " + TextOf(main);
      return {};
    }
    case Op::Copy:
    case Op::Move: {
      const auto shown = m.Shown();
      if (shown.empty()) return {};
      const std::string name = shown[C.file % shown.size()];
      const bool move = C.op == Op::Move;
      if (auto error = PickFile(name, C.menu, move ? 1 : 0, move ? 'M' : 'O', VK_CONTROL); !error.empty())
        return error;
      HWND dialog = browser.WaitPlacedWindow("Select Folder");
      if (!dialog) return "no folder dialog";
      if (auto error = ClickTreeFolder(FindChild(dialog, "dirtree"), kFolders[C.folder]); !error.empty())
        return "folder dialog: " + error;
      if (!AnswerBox(dialog, C.ok ? "OK" : "Cancel"))
        return "the folder dialog stays";
      if (!C.ok || C.folder == m.folder) return {};
      auto& target = m.files[C.folder];
      if (target.count(name)) {
        const std::string path = FolderPath(C.folder) + "\\" + name;
        if (auto error = Answer(move ? "Move Image File" : "Copy Image File", "'" + path + "'", C.answer);
            !error.empty())
          return error;
        if (C.answer != IDYES) return {};
      }
      target[name] = m.files[m.folder][name];
      if (move) m.files[m.folder].erase(name);
      return {};
    }
    case Op::Delete: {
      const auto shown = m.Shown();
      if (shown.empty()) return {};
      const std::string name = shown[C.file % shown.size()];
      if (auto error = PickFile(name, C.menu, 2, VK_DELETE, 0); !error.empty()) return error;
      if (auto error = Answer("Delete File", "'" + FolderPath(m.folder) + "\\" + name + "'", C.answer);
          !error.empty())
        return error;
      if (C.answer == IDYES) m.files[m.folder].erase(name);
      return {};
    }
    case Op::CopyIn: {
      const auto& from = m.files[C.folder];
      if (from.empty()) return {};
      auto source = from.begin();
      std::advance(source, C.file % from.size());
      const bool bmp = EndsWith(source->first, ".bmp");
      const std::string name = bmp ? kBmpNames[C.name % 2] : kPngNames[C.name % 2];
      if (C.folder == C.other && name == source->first) return {};
      const std::string bytes = source->second;
      if (!CopyFileA((FolderPath(C.folder) + "\\" + source->first).c_str(),
                     (FolderPath(C.other) + "\\" + name).c_str(), FALSE))
        return "the test cannot copy " + source->first;
      m.files[C.other][name] = bytes;
      return {};
    }
    case Op::Mask:
      m.mask = kMasks[C.name];
      if (!ReplaceText(MaskBox(), m.mask)) return "the mask box reads " + TextOf(MaskBox());
      Shortcut(VK_RETURN);
      return {};
  }
  return "unknown command";
}

// The folders and the list as the model has them, no box left open, the
// browser running.
std::string BrowserSequence::Check() {
  // The files are read once the command has ended: a file this process
  // holds open cannot be replaced or removed meanwhile.
  Settle(main, 20000);
  std::string difference;
  for (unsigned f = 0; f < kFolderCount; ++f) {
    const auto& expected = model_.files[f];
    if (!WaitUntil([&] { return ReadFolder(FolderPath(f)) == expected; }))
      difference += std::string(" ") + kFolders[f] + ":" + Difference(expected, ReadFolder(FolderPath(f)));
  }
  std::string open;
  for (HWND w : TopWindows(browser.Id()))
    if (ClassOf(w) == "#32770" || TextOf(w) == "Select Folder")
      open += " \"" + TextOf(w) + "\" " + DialogText(w) + ";";
  if (!difference.empty()) return "the folders differ:" + difference + (open.empty() ? "" : " open:" + open);
  if (!open.empty()) return "a window stays open:" + open;
  if (!Popups().empty()) return "a menu stays open";
  if (!WaitForList(model_.Shown())) return WaitForList(model_.Shown()).message();
  if (!browser.Running()) return "the browser has ended";
  return {};
}

std::optional<Failure> BrowserSequence::Run(const std::vector<Command>& Commands) {
  if (auto error = Start(); !error.empty()) return Failure{0, "start: " + error};
  for (size_t i = 0; i < Commands.size(); ++i) {
    std::string error = Step(Commands[i]);
    if (error.empty()) error = Check();
    if (!error.empty()) {
      browser.Stop();
      return Failure{i, error};
    }
  }
  if (!browser.CloseAndWait(main)) return Failure{Commands.size() - 1, "the browser does not close"};
  return std::nullopt;
}

std::string Listing(const std::vector<Command>& All, const std::vector<size_t>& Steps) {
  std::string text, only;
  for (size_t i : Steps) {
    text += "  step " + std::to_string(i) + ": " + Describe(All[i]) + "\n";
    only += (only.empty() ? "" : ",") + std::to_string(i);
  }
  return text + "  (ORVO_BROWSE_SEQ_ONLY=" + only + ")\n";
}

}  // namespace

TEST_F(BrowserSequence, RandomFileCommandsLoseAndReplaceNothingUnasked) {
  const unsigned long seed =
      EnvNumber("ORVO_BROWSE_SEQ_SEED").value_or((GetTickCount() ^ (GetCurrentProcessId() << 16)) & 0x7fffffff);
  const size_t count = EnvNumber("ORVO_BROWSE_SEQ_STEPS").value_or(50);
  std::vector<size_t> steps;
  if (const char* only = std::getenv("ORVO_BROWSE_SEQ_ONLY"); only && *only) {
    std::stringstream list(only);
    std::string item;
    while (std::getline(list, item, ','))
      if (!item.empty()) steps.push_back(std::strtoul(item.c_str(), nullptr, 10));
  } else {
    for (size_t i = 0; i < count; ++i) steps.push_back(i);
  }
  std::mt19937 rng(seed);
  std::vector<Command> all;
  const size_t needed = steps.empty() ? 0 : *std::max_element(steps.begin(), steps.end()) + 1;
  while (all.size() < needed) all.push_back(RandomCommand(rng));
  std::cout << "browser sequence: ORVO_BROWSE_SEQ_SEED=" << seed << ", " << steps.size() << " steps" << std::endl;

  auto run = [&](const std::vector<size_t>& Subset) {
    std::vector<Command> commands;
    for (size_t i : Subset) commands.push_back(all[i]);
    return Run(commands);
  };
  const auto failure = run(steps);
  if (!failure) return;

  // Cut down: the steps up to the failing one, then leave out runs of
  // steps, halving their length, while the rest still fails.
  std::vector<size_t> shortest(steps.begin(), steps.begin() + std::ptrdiff_t(failure->position) + 1);
  std::string reason = failure->what;
  unsigned long budget = EnvNumber("ORVO_BROWSE_SEQ_SHRINK_RUNS").value_or(16);
  for (size_t chunk = std::max<size_t>(shortest.size() / 2, 1); chunk >= 1 && budget > 0; chunk /= 2) {
    for (size_t at = 0; at + chunk <= shortest.size() && shortest.size() > 1 && budget > 0;) {
      std::vector<size_t> fewer(shortest.begin(), shortest.begin() + std::ptrdiff_t(at));
      fewer.insert(fewer.end(), shortest.begin() + std::ptrdiff_t(at + chunk), shortest.end());
      --budget;
      // A run that cannot even start says nothing about the steps.
      if (const auto again = run(fewer); again && again->what.rfind("start:", 0) != 0) {
        fewer.resize(again->position + 1);
        shortest = fewer;
        reason = again->what;
      } else {
        at += chunk;
      }
    }
    if (chunk == 1) break;
  }
  ADD_FAILURE() << "seed " << seed << ": step " << steps[failure->position] << " fails: " << failure->what
                << "\nthe sequence:\n"
                << Listing(all, std::vector<size_t>(steps.begin(), steps.begin() + std::ptrdiff_t(failure->position) + 1))
                << "shortest failing sequence found (" << reason << "):\n"
                << Listing(all, shortest);
}
