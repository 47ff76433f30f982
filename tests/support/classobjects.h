// COM's table of the class objects that running programs registered, as a
// program test that asks it for one of them needs it.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

namespace orvo::test {

// Waits up to TimeoutMs (scaled, wait.h) until COM knows no server of
// Class, so that the next one registered is the one handed out. The class
// must not be recorded under HKEY_CLASSES_ROOT\CLSID (asking would start a
// server).
// Wine's COM service keeps the class object of a program that was killed
// and hands it out ahead of every later one for as long as it runs
// (RPC_S_SERVER_UNAVAILABLE): the service is then restarted, which forgets
// them all; so it is too when a server still running has not ended in half
// the time.
::testing::AssertionResult NoServerOf(const CLSID& Class, int TimeoutMs = 60000);

}  // namespace orvo::test
