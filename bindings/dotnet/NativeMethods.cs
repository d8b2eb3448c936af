// The exports of include/quorvel/*.h, and the few Windows calls the path
// handling needs (NativePaths). Every argument is blittable: paths go as
// bytes the binding encodes itself, and the progress callback as an
// unmanaged function pointer on .NET 8 and later (source-generated
// LibraryImport, no marshalling at all), as a delegate on netstandard2.0.
//
// The exports and their callback use the platform's standard convention:
// __stdcall (WINAPI) on 32-bit Windows, the C convention everywhere else.
// Every declaration says Stdcall, which the runtimes take as the platform's
// default convention on x64 and ARM64, so one declaration is right on every
// runtime the package carries libraries for (it has none for 32-bit Linux,
// whose default would be cdecl).
using System;
using System.Runtime.InteropServices;
#if NET
using System.Runtime.CompilerServices;

[assembly: DisableRuntimeMarshalling]
#endif

namespace Quorvel
{
#if !NET
    /// <summary>The libraries' callback: (step, total), nonzero cancels.</summary>
    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    internal delegate byte ProgressCallback(int step, int total);
#endif

    internal static unsafe partial class NativeMethods
    {
        internal const string ApplyResponseLibrary = "Quorvel.ApplyResponse";
        internal const string RescaleLibrary = "Quorvel.Rescale";
        private const string Kernel32 = "kernel32.dll";

#if NET
        // Resolved by NativeLibraries.Resolve to each platform's file name.
        [LibraryImport(ApplyResponseLibrary, EntryPoint = "Run")]
        [UnmanagedCallConv(CallConvs = new[] { typeof(CallConvStdcall) })]
        internal static partial void Run(float* weights, float** responseCurves, int weightCount,
                                         int width, int height, float* inverseExposures, byte* outputPath,
                                         int imageCount, byte** images,
                                         delegate* unmanaged[Stdcall]<int, int, byte> progress);

        [LibraryImport(RescaleLibrary, EntryPoint = "RunRescale_Byte")]
        [UnmanagedCallConv(CallConvs = new[] { typeof(CallConvStdcall) })]
        internal static partial void RunRescale_Byte(float cubicParameter, byte* source, byte* target,
                                                     int sourceWidth, int sourceHeight, int targetWidth,
                                                     int targetHeight,
                                                     delegate* unmanaged[Stdcall]<int, int, byte> progress);

        [LibraryImport(RescaleLibrary, EntryPoint = "RunRescale_Single")]
        [UnmanagedCallConv(CallConvs = new[] { typeof(CallConvStdcall) })]
        internal static partial void RunRescale_Single(float cubicParameter, byte* sourcePath, float* target,
                                                       int sourceWidth, int sourceHeight, int targetWidth,
                                                       int targetHeight,
                                                       delegate* unmanaged[Stdcall]<int, int, byte> progress);

        // The Win32 API is WINAPI (__stdcall) throughout.
        [LibraryImport(Kernel32)]
        [UnmanagedCallConv(CallConvs = new[] { typeof(CallConvStdcall) })]
        internal static partial uint GetACP();

        [LibraryImport(Kernel32)]
        [UnmanagedCallConv(CallConvs = new[] { typeof(CallConvStdcall) })]
        internal static partial uint GetOEMCP();

        [LibraryImport(Kernel32)]
        [UnmanagedCallConv(CallConvs = new[] { typeof(CallConvStdcall) })]
        internal static partial int AreFileApisANSI();

        [LibraryImport(Kernel32)]
        [UnmanagedCallConv(CallConvs = new[] { typeof(CallConvStdcall) })]
        internal static partial int WideCharToMultiByte(uint codePage, uint flags, char* wide, int wideLength,
                                                        byte* narrow, int narrowLength, byte* defaultChar,
                                                        int* usedDefaultChar);

        [LibraryImport(Kernel32)]
        [UnmanagedCallConv(CallConvs = new[] { typeof(CallConvStdcall) })]
        internal static partial int MultiByteToWideChar(uint codePage, uint flags, byte* narrow, int narrowLength,
                                                        char* wide, int wideLength);

        [LibraryImport(Kernel32)]
        [UnmanagedCallConv(CallConvs = new[] { typeof(CallConvStdcall) })]
        internal static partial int GetShortPathNameW(char* longPath, char* shortPath, int length);

        [LibraryImport(Kernel32)]
        [UnmanagedCallConv(CallConvs = new[] { typeof(CallConvStdcall) })]
        internal static partial int CreateHardLinkW(char* newName, char* existingName, IntPtr security);
#else
        // .NET Framework hands the name to LoadLibrary, which appends ".dll"
        // only to a name without an extension, and takes ".ApplyResponse" for
        // one: so the file name is given whole. Mono drops a trailing ".dll"
        // and tries lib<name>.so on Unix.
        [DllImport(ApplyResponseLibrary + ".dll", CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        internal static extern void Run(float* weights, float** responseCurves, int weightCount,
                                        int width, int height, float* inverseExposures, byte* outputPath,
                                        int imageCount, byte** images, ProgressCallback? progress);

        [DllImport(RescaleLibrary + ".dll", CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        internal static extern void RunRescale_Byte(float cubicParameter, byte* source, byte* target,
                                                    int sourceWidth, int sourceHeight, int targetWidth,
                                                    int targetHeight, ProgressCallback? progress);

        [DllImport(RescaleLibrary + ".dll", CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        internal static extern void RunRescale_Single(float cubicParameter, byte* sourcePath, float* target,
                                                      int sourceWidth, int sourceHeight, int targetWidth,
                                                      int targetHeight, ProgressCallback? progress);

        [DllImport(Kernel32, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        internal static extern uint GetACP();

        [DllImport(Kernel32, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        internal static extern uint GetOEMCP();

        [DllImport(Kernel32, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        internal static extern int AreFileApisANSI();

        [DllImport(Kernel32, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        internal static extern int WideCharToMultiByte(uint codePage, uint flags, char* wide, int wideLength,
                                                       byte* narrow, int narrowLength, byte* defaultChar,
                                                       int* usedDefaultChar);

        [DllImport(Kernel32, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        internal static extern int MultiByteToWideChar(uint codePage, uint flags, byte* narrow, int narrowLength,
                                                       char* wide, int wideLength);

        [DllImport(Kernel32, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        internal static extern int GetShortPathNameW(char* longPath, char* shortPath, int length);

        [DllImport(Kernel32, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        internal static extern int CreateHardLinkW(char* newName, char* existingName, IntPtr security);
#endif
    }
}
