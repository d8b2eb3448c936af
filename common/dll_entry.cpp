// Library entry of the Windows DLLs. Nothing of ours runs at load or unload:
// the entry only turns off per-thread notifications, which no part of the
// libraries needs. It reports success for every notification, also when
// DisableThreadLibraryCalls declines (it does for DLLs with TLS data, as the
// MinGW runtime's are).
#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
#endif
