/*
 * Quorvel: declarations shared by the exposure merge library
 * (Quorvel.ApplyResponse) and the resampling library (Quorvel.Rescale).
 *
 * Both libraries are plain C ABIs: unmangled names, the platform's standard
 * calling convention, fixed-width arguments and no return values. Every call
 * is synchronous, runs on the caller's thread, keeps no state between calls
 * and starts no threads.
 */
#ifndef QUORVEL_COMMON_H
#define QUORVEL_COMMON_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(QUORVEL_BUILDING_LIBRARY)
#    define QUORVEL_API __declspec(dllexport)
#  else
#    define QUORVEL_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define QUORVEL_API __attribute__((visibility("default")))
#else
#  define QUORVEL_API
#endif

/*
 * The calling convention of the exports and of the progress callback:
 * __stdcall (WINAPI) on 32-bit x86 Windows, the convention that .NET's
 * DllImport, VB6, Delphi and most foreign-function hosts assume there; the
 * exports keep their plain names all the same. Empty everywhere else, where
 * the platform has one convention.
 */
#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#  define QUORVEL_CALL __stdcall
#else
#  define QUORVEL_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Progress report and cancel request.
 *
 * Called between two units of work (a pixel, a row, a column) with the number
 * of the step just completed and a total whose meaning depends on the export
 * (see each export). Return 0 to let the call go on; any nonzero value asks
 * it to stop at once. Only the low byte of the result counts, so a host whose
 * wider boolean comes back as 0x100 lets the call go on. Never called to
 * report completion.
 */
typedef uint8_t (QUORVEL_CALL *ProgressCallback)(int32_t step, int32_t total);

#ifdef __cplusplus
}
#endif

#endif /* QUORVEL_COMMON_H */
