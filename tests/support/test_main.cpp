// Entry point of every Windows test program.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {
// "module+offset" of a code address, for addr2line.
void PrintFrame(DWORD64 Address) {
  HMODULE module = nullptr;
  char name[MAX_PATH] = "?";
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCSTR>(Address), &module))
    GetModuleFileNameA(module, name, sizeof name);
  std::fprintf(stderr, "  %s+0x%llx\n", name,
               static_cast<unsigned long long>(Address - reinterpret_cast<DWORD64>(module)));
}

// The calls that led to a crash, as far as the unwind data reaches.
void PrintStack(const CONTEXT* Crashed) {
#ifdef _WIN64
  CONTEXT context = *Crashed;
  for (int depth = 0; depth < 32 && context.Rip; ++depth) {
    PrintFrame(context.Rip);
    DWORD64 base = 0;
    RUNTIME_FUNCTION* function = RtlLookupFunctionEntry(context.Rip, &base, nullptr);
    if (!function) {
      // A leaf function: its return address is on top of the stack.
      context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
      context.Rsp += 8;
      continue;
    }
    void* handlerData = nullptr;
    DWORD64 frame = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context.Rip, function, &context, &handlerData, &frame, nullptr);
  }
#else
  PrintFrame(Crashed->Eip);
#endif
}

// A crash ends the program with a message instead of a debugger dialog.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  std::fprintf(stderr, "crash: exception 0x%08lX at %p\n", static_cast<unsigned long>(record->ExceptionCode),
               record->ExceptionAddress);
  if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2)
    std::fprintf(stderr, "  %s address %p\n", record->ExceptionInformation[0] ? "writing" : "reading",
                 reinterpret_cast<void*>(record->ExceptionInformation[1]));
  PrintStack(info->ContextRecord);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}
}  // namespace

int main(int argc, char** argv) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(ReportCrash);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
