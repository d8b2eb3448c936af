// The libraries take narrow paths (char*). On Linux that is the UTF-8 the
// runtime itself uses for file names. On Windows it is the file APIs' code
// page, as CreateFileA reads it: the process's ANSI code page (UTF-8 under an
// activeCodePage manifest), or the OEM one after SetFileApisToOEM. A path
// that code page cannot hold exactly is never passed with lookalike
// characters; it takes, in this order:
//   1. its 8.3 short name, where the volume has one (AppContext switch
//      Quorvel.Windows.UseShortPaths, on unless set to false);
//   2. a scratch file with an ASCII name beside it, in its folder as the
//      code page (or the folder's own short name) spells it: a hard link to
//      a file the library reads (a copy where the volume has no links), or
//      the file the library writes, moved over the caller's path afterwards;
//   3. the same scratch file in the temporary folder;
// and where none of these can be named, an IOException says so.
using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace Quorvel
{
    /// <summary>
    /// The bytes to pass for one file, and the scratch file they name when
    /// it is not the caller's own; disposing removes the scratch file.
    /// </summary>
    internal sealed class NativePath : IDisposable
    {
        public readonly byte[] Bytes;
        public readonly string? Scratch;

        public NativePath(byte[] bytes, string? scratch)
        {
            Bytes = bytes;
            Scratch = scratch;
        }

        public void Dispose()
        {
            if (Scratch != null) RadianceFiles.DeleteQuietly(Scratch);
        }
    }

    internal static unsafe class NativePaths
    {
        private const string ShortPathsSwitch = "Quorvel.Windows.UseShortPaths";
        private const uint Utf8CodePage = 65001;
        private const uint NoBestFitChars = 0x400;    // WC_NO_BEST_FIT_CHARS
        private const uint ErrorInvalidChars = 0x8;   // MB_ERR_INVALID_CHARS

        private static readonly Encoding StrictUtf8 = new UTF8Encoding(false, true);

        private static bool IsWindows()
        {
#if NET
            return OperatingSystem.IsWindows();
#else
            return RuntimeInformation.IsOSPlatform(OSPlatform.Windows);
#endif
        }

        private static bool UseShortPaths()
        {
            return !AppContext.TryGetSwitch(ShortPathsSwitch, out bool enabled) || enabled;
        }

        /// <summary>An ASCII file name no other call picks: ".quorvel-&lt;guid&gt;.partial".</summary>
        public static string ScratchName()
        {
            return ".quorvel-" + Guid.NewGuid().ToString("N") + ".partial";
        }

        /// <summary>For a file the library reads; fullPath exists.</summary>
        public static NativePath ForReading(string fullPath)
        {
            NativePath? direct = Direct(fullPath);
            if (direct != null) return direct;
            string name = ScratchName();
            foreach (string folder in ScratchFolders(fullPath))
            {
                string? spelled = SpelledFolder(folder);
                if (spelled == null) continue;
                string scratch = Path.Combine(folder, name);
                if (!SameFolder(folder, fullPath) || !HardLink(scratch, fullPath))
                {
                    try { File.Copy(fullPath, scratch); }
                    catch (IOException) { continue; }
                    catch (UnauthorizedAccessException) { continue; }
                }
                return new NativePath(Narrow(Path.Combine(spelled, name))!, scratch);
            }
            throw Unnamed(fullPath);
        }

        /// <summary>
        /// For a file the library writes, there or not yet (then it has no
        /// short name). With a Scratch, the library writes that file, and
        /// the caller moves it over fullPath once it is complete.
        /// </summary>
        public static NativePath ForWriting(string fullPath)
        {
            NativePath? direct = Direct(fullPath);
            if (direct != null) return direct;
            string name = ScratchName();
            foreach (string folder in ScratchFolders(fullPath))
            {
                string? spelled = SpelledFolder(folder);
                if (spelled != null)
                    return new NativePath(Narrow(Path.Combine(spelled, name))!, Path.Combine(folder, name));
            }
            throw Unnamed(fullPath);
        }

        private static NativePath? Direct(string fullPath)
        {
            byte[]? bytes = Narrow(fullPath);
            if (bytes == null && UseShortPaths())
            {
                string? shortPath = ShortPath(fullPath);
                if (shortPath != null) bytes = Narrow(shortPath);
            }
            return bytes == null ? null : new NativePath(bytes, null);
        }

        private static string[] ScratchFolders(string fullPath)
        {
            return new[] { Path.GetDirectoryName(fullPath) ?? fullPath, Path.GetFullPath(Path.GetTempPath()) };
        }

        private static bool SameFolder(string folder, string fullPath)
        {
            return string.Equals(folder, Path.GetDirectoryName(fullPath), StringComparison.OrdinalIgnoreCase);
        }

        // The folder as the code page can spell it: itself or its short name.
        private static string? SpelledFolder(string folder)
        {
            if (Narrow(folder) != null) return folder;
            if (!UseShortPaths()) return null;
            string? shortPath = ShortPath(folder);
            return shortPath != null && Narrow(shortPath) != null ? shortPath : null;
        }

        private static IOException Unnamed(string fullPath)
        {
            return new IOException(string.Format(
                "{0} cannot be passed to the library: code page {1} cannot spell it, and neither it, " +
                "its folder nor the temporary folder has a name that code page can spell. " +
                "Move it, or give the program the UTF-8 code page (activeCodePage in its manifest).",
                fullPath, FileApisCodePage()));
        }

        private static uint FileApisCodePage()
        {
            return NativeMethods.AreFileApisANSI() != 0 ? NativeMethods.GetACP() : NativeMethods.GetOEMCP();
        }

        /// <summary>The NUL-terminated bytes that name path, or null where the code page has none.</summary>
        internal static byte[]? Narrow(string path)
        {
            if (!IsWindows()) return Terminated(Encoding.UTF8.GetBytes(path));
            uint codePage = FileApisCodePage();
            if (codePage == Utf8CodePage)
            {
                // Strict: a lone surrogate has no UTF-8 form.
                try { return Terminated(StrictUtf8.GetBytes(path)); }
                catch (EncoderFallbackException) { return null; }
            }
            if (path.Length == 0) return null;
            fixed (char* wide = path)
            {
                int used = 0;
                int length = NativeMethods.WideCharToMultiByte(codePage, NoBestFitChars, wide, path.Length,
                                                               null, 0, null, &used);
                if (length <= 0 || used != 0) return null;
                var bytes = new byte[length + 1];
                fixed (byte* narrow = bytes)
                {
                    if (NativeMethods.WideCharToMultiByte(codePage, NoBestFitChars, wide, path.Length,
                                                          narrow, length, null, &used) != length || used != 0)
                        return null;
                    // And back, as CreateFileA will read them: the same characters or nothing.
                    var back = new char[path.Length + 1];
                    fixed (char* check = back)
                    {
                        int count = NativeMethods.MultiByteToWideChar(codePage, ErrorInvalidChars, narrow, length,
                                                                      check, back.Length);
                        if (count != path.Length || new string(check, 0, count) != path) return null;
                    }
                }
                return bytes;
            }
        }

        private static byte[] Terminated(byte[] bytes)
        {
            var terminated = new byte[bytes.Length + 1];
            Buffer.BlockCopy(bytes, 0, terminated, 0, bytes.Length);
            return terminated;
        }

        private static string? ShortPath(string fullPath)
        {
            fixed (char* longPath = fullPath)
            {
                int length = NativeMethods.GetShortPathNameW(longPath, null, 0);
                if (length <= 0) return null;
                var buffer = new char[length];
                fixed (char* shortPath = buffer)
                {
                    int written = NativeMethods.GetShortPathNameW(longPath, shortPath, buffer.Length);
                    return written > 0 && written < buffer.Length ? new string(shortPath, 0, written) : null;
                }
            }
        }

        private static bool HardLink(string link, string existing)
        {
            fixed (char* linkName = link)
            fixed (char* existingName = existing)
            {
                return NativeMethods.CreateHardLinkW(linkName, existingName, IntPtr.Zero) != 0;
            }
        }
    }
}
