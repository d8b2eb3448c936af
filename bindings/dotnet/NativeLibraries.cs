// Where the current .NET target finds the two libraries. The runtime's own
// probing would find them too (it appends ".dll" on Windows and tries
// lib<name>.so on Linux), but only after trying the bare dotted name first,
// which LoadLibrary takes as a file with the extension ".ApplyResponse".
// Asking for each platform's file name is exact and cannot pick up a
// stranger's file of that bare name.
#if NET
using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Quorvel
{
    internal static class NativeLibraries
    {
        // Runs when the assembly is loaded, before any export can be called.
#pragma warning disable CA2255 // the resolver must be in place before the first P/Invoke, whoever makes it
        [ModuleInitializer]
#pragma warning restore CA2255
        internal static void Register()
        {
            NativeLibrary.SetDllImportResolver(typeof(NativeLibraries).Assembly, Resolve);
        }

        /// <summary>The platform's file name of one of the two libraries, or null.</summary>
        internal static string? FileName(string libraryName)
        {
            if (libraryName != NativeMethods.ApplyResponseLibrary && libraryName != NativeMethods.RescaleLibrary)
                return null;
            if (OperatingSystem.IsWindows()) return libraryName + ".dll";
            if (OperatingSystem.IsMacOS()) return "lib" + libraryName + ".dylib";
            return "lib" + libraryName + ".so";
        }

        private static IntPtr Resolve(string libraryName, Assembly assembly, DllImportSearchPath? searchPath)
        {
            string? file = FileName(libraryName);
            // Same search as for a DllImport: the application's folder, the
            // package's runtimes/<rid>/native folder, then the system's paths.
            if (file != null && NativeLibrary.TryLoad(file, assembly, searchPath, out IntPtr handle))
                return handle;
            return IntPtr.Zero;  // the runtime's own probing then reports what it tried
        }
    }
}
#endif
