/*
 * Publishes the folder picker's settings as named properties and holds the two setters that also
 * reach a live window. Each of them stores the value first, so it holds with or without an open
 * browser, and then passes it on to the custom button if customButton_ names an existing window.
 */
#include "browsefolder.h"

TClass TBrowseFolder::StaticClassType() {
  // Built once, on the first call; later calls hand out the same address.
  static const TClassInfo info = TClassInfo::Of<TBrowseFolder>(
      "TBrowseFolder",
      {Published("Directory", &TBrowseFolder::Directory, &TBrowseFolder::SetDirectory),
       Published("Title", &TBrowseFolder::Title, &TBrowseFolder::SetTitle),
       Published("Flags", &TBrowseFolder::Flags, &TBrowseFolder::SetFlags),
       Published("ShowPathInStatusArea", &TBrowseFolder::ShowPathInStatusArea,
                 &TBrowseFolder::SetShowPathInStatusArea),
       Published("RootFolder", &TBrowseFolder::RootFolder, &TBrowseFolder::SetRootFolder),
       Published("CustomButtonVisible", &TBrowseFolder::CustomButtonVisible, &TBrowseFolder::SetCustomButtonVisible),
       Published("CustomButtonEnabled", &TBrowseFolder::CustomButtonEnabled, &TBrowseFolder::SetCustomButtonEnabled),
       Published("CustomButtonCaption", &TBrowseFolder::CustomButtonCaption, &TBrowseFolder::SetCustomButtonCaption),
       Published("CustomButtonWidth", &TBrowseFolder::CustomButtonWidth, &TBrowseFolder::SetCustomButtonWidth),
       Published("SyncCustomButton", &TBrowseFolder::SyncCustomButton, &TBrowseFolder::SetSyncCustomButton),
       PublishedField("OnInitialized", &TBrowseFolder::OnInitialized),
       PublishedField("OnSelectionChanged", &TBrowseFolder::OnSelectionChanged),
       PublishedField("OnCustomButtonClick", &TBrowseFolder::OnCustomButtonClick)});
  return &info;
}

// Only the capacity grows to MAX_PATH characters; the string itself stays empty.
TBrowseFolder::TBrowseFolder(TComponent* AOwner) : TComponent(AOwner) { displayName_.reserve(MAX_PATH); }

void TBrowseFolder::SetCustomButtonEnabled(bool Value) {
  customButtonEnabled_ = Value;
  // A null handle, or one whose window is already destroyed, skips the call and leaves just the
  // stored value changed.
  if (customButton_ && IsWindow(customButton_)) EnableWindow(customButton_, Value);
}

void TBrowseFolder::SetCustomButtonCaption(const std::string& Value) {
  customButtonCaption_ = Value;
  if (customButton_ && IsWindow(customButton_)) SetWindowTextA(customButton_, Value.c_str());
}
