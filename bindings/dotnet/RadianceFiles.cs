// Radiance files around the native calls: what the binding checks before a
// call and after it, since the libraries report no failure, and the scratch
// files of the forms that work on images in memory.
using System;
using System.IO;
using System.Runtime.InteropServices;

namespace Quorvel
{
    internal static class RadianceFiles
    {
        /// <summary>Three little-endian floats per pixel.</summary>
        public const int BytesPerPixel = 12;

        private const int CopyBlock = 1 << 20;  // floats

        public static long Bytes(int width, int height)
        {
            return (long)width * height * BytesPerPixel;
        }

        /// <summary>
        /// Before a merge: the folder must exist. A file already there is
        /// truncated here, as the library would truncate it, so that one the
        /// library could not open fails now with .NET's own exception, and
        /// no older content of the right length can pass for the merge's
        /// result. A new file is left to the library to create: creating it
        /// here would turn the library's creation into a truncation, which
        /// ext4 answers by writing the whole file back at its close (about
        /// 7 % of a 72 MB merge here). Returns the full path; existed says
        /// whether a file was there.
        /// </summary>
        public static string PrepareOutput(string outputPath, out bool existed)
        {
            string full = Path.GetFullPath(outputPath);
            if (Directory.Exists(full))
                throw new IOException("the radiance file " + outputPath + " is a folder");
            string? folder = Path.GetDirectoryName(full);
            if (folder != null && !Directory.Exists(folder))
                throw new DirectoryNotFoundException(
                    "the folder of the radiance file " + outputPath + " does not exist: " + folder);
            existed = File.Exists(full);
            if (existed)
            {
                using (new FileStream(full, FileMode.Truncate, FileAccess.Write, FileShare.ReadWrite | FileShare.Delete))
                {
                }
            }
            return full;
        }

        /// <summary>After a merge that ran to its end: the file holds the whole image, or IOException.</summary>
        public static void RequireComplete(string written, long expected, string outputPath)
        {
            var info = new FileInfo(written);
            if (info.Exists && info.Length == expected) return;
            throw new IOException(string.Format(
                "the merge could not write {0}: the library left {1} where {2} bytes were due; {3}",
                outputPath, info.Exists ? info.Length + " bytes" : "no file", expected,
                WhyShort(written, expected - (info.Exists ? info.Length : 0))));
        }

        // A full disk is named only where the file system says so: a file
        // under /proc, say, takes no data whatever the disks hold.
        private static string WhyShort(string written, long missing)
        {
            try
            {
                string? folder = Path.GetDirectoryName(Path.GetFullPath(written));
                bool windows = Path.DirectorySeparatorChar == '\\';
                var drive = new DriveInfo(windows ? Path.GetPathRoot(folder) ?? folder ?? written : folder ?? written);
                if (drive.TotalSize > 0 && drive.AvailableFreeSpace < missing)
                    return string.Format("its file system has {0} bytes free", drive.AvailableFreeSpace);
                if (drive.TotalSize == 0)
                    return "its file system (" + drive.DriveFormat + ") stores no files";
            }
            catch (Exception error) when (error is IOException || error is UnauthorizedAccessException ||
                                          error is ArgumentException)
            {
            }
            return "the file could not be created, or refused the library's writes";
        }

        /// <summary>
        /// Before a radiance resize: the source exists, can be opened, and
        /// holds at least width x height pixels (more is accepted: the rest
        /// is not read). Returns the full path.
        /// </summary>
        public static string CheckSource(string sourcePath, int width, int height)
        {
            string full = Path.GetFullPath(sourcePath);
            if (Directory.Exists(full))
                throw new IOException("the radiance file " + sourcePath + " is a folder");
            if (!File.Exists(full))
                throw new FileNotFoundException("the radiance file " + sourcePath + " does not exist", sourcePath);
            long length;
            using (var stream = new FileStream(full, FileMode.Open, FileAccess.Read,
                                               FileShare.ReadWrite | FileShare.Delete))
            {
                length = stream.Length;
            }
            long need = Bytes(width, height);
            if (length < need)
                throw new InvalidDataException(string.Format(
                    "the radiance file {0} holds {1} bytes; {2} x {3} pixels need {4}",
                    sourcePath, length, width, height, need));
            return full;
        }

        /// <summary>
        /// A path with an ASCII name in folder that no other call picks (the
        /// name holds a random GUID), for a scratch file the library or the
        /// binding creates.
        /// </summary>
        public static string ScratchPath(string folder)
        {
            return Path.Combine(folder, NativePaths.ScratchName());
        }

        public static void DeleteQuietly(string path)
        {
            try { File.Delete(path); }
            catch (IOException) { }
            catch (UnauthorizedAccessException) { }
        }

        /// <summary>Replaces target with the complete file at scratch.</summary>
        public static void MoveIntoPlace(string scratch, string target, string outputPath)
        {
            try
            {
#if NET
                File.Move(scratch, target, true);
#else
                if (File.Exists(target)) File.Delete(target);
                File.Move(scratch, target);
#endif
            }
            catch (Exception error) when (error is IOException || error is UnauthorizedAccessException)
            {
                throw new IOException("the merge could not write " + outputPath + ": " + error.Message, error);
            }
        }

        // In slices: an image may hold more than 2 GiB, which no span of bytes can.
        public static void Write(string path, ReadOnlySpan<float> values)
        {
            using (var stream = new FileStream(path, FileMode.Create, FileAccess.Write, FileShare.Read))
            {
#if !NET
                var block = new byte[CopyBlock * sizeof(float)];
#endif
                for (int done = 0; done < values.Length; done += CopyBlock)
                {
                    ReadOnlySpan<byte> bytes =
                        MemoryMarshal.AsBytes(values.Slice(done, Math.Min(CopyBlock, values.Length - done)));
#if NET
                    stream.Write(bytes);
#else
                    bytes.CopyTo(block);
                    stream.Write(block, 0, bytes.Length);
#endif
                }
            }
        }

        public static void Read(string path, Span<float> values)
        {
            using (var stream = new FileStream(path, FileMode.Open, FileAccess.Read, FileShare.ReadWrite))
            {
#if !NET
                var block = new byte[CopyBlock * sizeof(float)];
#endif
                for (int done = 0; done < values.Length; done += CopyBlock)
                {
                    Span<byte> bytes = MemoryMarshal.AsBytes(values.Slice(done, Math.Min(CopyBlock, values.Length - done)));
#if NET
                    stream.ReadExactly(bytes);
#else
                    for (int filled = 0; filled < bytes.Length;)
                    {
                        int count = stream.Read(block, 0, bytes.Length - filled);
                        if (count <= 0) throw new EndOfStreamException("the radiance file " + path + " ended early");
                        block.AsSpan(0, count).CopyTo(bytes.Slice(filled));
                        filled += count;
                    }
#endif
                }
            }
        }
    }
}
