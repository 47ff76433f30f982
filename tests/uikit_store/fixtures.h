// Shared by the store, form component and persistence tests: an application
// whose title makes the kit's default registry path a scratch key, and raw
// registry access through the system's own calls.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "forms.h"
#include "kitapp.h"
#include "scratch.h"

namespace storetest {

// "<no key>" or "<no value>" when absent; found tells apart.
std::string RawString(HKEY Root, const std::string& Key, const std::string& Name, bool* Found = nullptr);
void WriteRaw(HKEY Root, const std::string& Key, const std::string& Name, const std::string& Value);
void WriteRawDword(HKEY Root, const std::string& Key, const std::string& Name, DWORD Value);
bool KeyExists(HKEY Root, const std::string& Key);

bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs = 2000);

class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  std::unique_ptr<TApplication> app = std::make_unique<TApplication>(nullptr);
  std::unique_ptr<TJovApplication> kit = std::make_unique<TJovApplication>();
  orvo::test::ScratchRegKey scratch;
  orvo::test::ScratchDir dir;
};

}  // namespace storetest
