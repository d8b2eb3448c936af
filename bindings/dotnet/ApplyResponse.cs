// Quorvel.ApplyResponse: the merge of bracketed exposures, into a radiance
// file or into memory, over arrays or memory, in three forms: with the
// libraries' own progress delegate, with IProgress<double> and a
// CancellationToken, and as a Task.
using System;
using System.Buffers;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Threading;
using System.Threading.Tasks;

namespace Quorvel
{
    /// <summary>
    /// Quorvel.ApplyResponse: merges a bracketed series of 8-bit RGB
    /// exposures into a radiance image (width x height pixels of three
    /// floats). Every method is thread-safe: the library keeps no state, so
    /// calls may run on many threads at once, each reading its own or shared
    /// inputs, as long as no input changes while a call reads it.
    /// </summary>
    /// <remarks>
    /// <para>Refused before the library is called: wrong lengths and sizes
    /// (<see cref="ArgumentException"/>), and an inverse exposure that is not
    /// positive and finite, or whose exposure (1 / value) is not finite
    /// (<see cref="ArgumentOutOfRangeException"/>). Zero sizes and an empty
    /// series are legal.</para>
    /// <para>A radiance file: its folder must exist
    /// (<see cref="DirectoryNotFoundException"/>). A file already there is
    /// truncated before the merge starts, so that one that cannot be written
    /// fails at once with .NET's own exception; after a merge that was not
    /// cancelled it holds exactly width x height x 12 bytes, else the call
    /// throws an <see cref="IOException"/> naming the path (the library
    /// itself reports no failure). A cancelled merge, or one whose progress
    /// function threw, leaves no file.</para>
    /// </remarks>
    public static class ApplyResponse
    {
        /// <summary>
        /// Merges the images (each width x height PackedRgb8) into the
        /// radiance file at outputPath. All of weights is scanned for the
        /// usable code range; weights and each of the three response tables
        /// hold at least max(256, weights.Length) entries. progress receives
        /// the library's (pixel index, image count): the total is the image
        /// count, not the pixel count.
        /// </summary>
        /// <param name="images">The exposures, each at least width * height * 3 bytes.</param>
        /// <param name="weights">Weighting table indexed by 8-bit code, at least 256 entries.</param>
        /// <param name="responseCurves">Three response tables (channel 0, 1, 2).</param>
        /// <param name="inverseExposures">One per image, positive and finite; its reciprocal is the image's exposure.</param>
        /// <param name="width">Width of every image in pixels.</param>
        /// <param name="height">Height of every image in pixels.</param>
        /// <param name="outputPath">The radiance file to create or truncate; its folder must exist.</param>
        /// <param name="progress">Called now and then with (pixel, image count); true cancels. May be null.</param>
        /// <returns>false when progress cancelled the merge (the file is then gone).</returns>
        /// <exception cref="ArgumentException">A length, size or path is wrong.</exception>
        /// <exception cref="ArgumentOutOfRangeException">An inverse exposure is not positive and finite.</exception>
        /// <exception cref="DirectoryNotFoundException">The output's folder does not exist.</exception>
        /// <exception cref="IOException">The file could not be written whole; the message names it.</exception>
        /// <exception cref="UnauthorizedAccessException">The file may not be written.</exception>
        public static bool Merge(byte[][] images, ReadOnlySpan<float> weights, float[][] responseCurves,
                                 ReadOnlySpan<float> inverseExposures, int width, int height, string outputPath,
                                 Func<int, int, bool>? progress = null)
        {
            return Merge(Images(images), weights, Curves(responseCurves), inverseExposures, width, height,
                         outputPath, progress);
        }

        /// <summary>
        /// Merges as the form with a (step, total) delegate, reporting the
        /// fraction of pixels done, (p + 1) / (width * height) after pixel p,
        /// ending with 1, and stopping when the token is cancelled.
        /// </summary>
        /// <inheritdoc cref="Merge(byte[][], ReadOnlySpan{float}, float[][], ReadOnlySpan{float}, int, int, string, Func{int, int, bool})"/>
        /// <param name="progress">Receives the fraction done; may be null.</param>
        /// <param name="cancellationToken">Stops the merge at its next report (about every 1 % of the pixels).</param>
        /// <exception cref="OperationCanceledException">The token stopped the merge; the file is gone.</exception>
        public static void Merge(byte[][] images, ReadOnlySpan<float> weights, float[][] responseCurves,
                                 ReadOnlySpan<float> inverseExposures, int width, int height, string outputPath,
                                 IProgress<double>? progress, CancellationToken cancellationToken = default)
        {
            Merge(Images(images), weights, Curves(responseCurves), inverseExposures, width, height, outputPath,
                  progress, cancellationToken);
        }

        /// <summary>Merges images held as memory into the radiance file at outputPath.</summary>
        /// <inheritdoc cref="Merge(byte[][], ReadOnlySpan{float}, float[][], ReadOnlySpan{float}, int, int, string, Func{int, int, bool})"/>
        public static bool Merge(IReadOnlyList<ReadOnlyMemory<byte>> images, ReadOnlySpan<float> weights,
                                 IReadOnlyList<ReadOnlyMemory<float>> responseCurves,
                                 ReadOnlySpan<float> inverseExposures, int width, int height, string outputPath,
                                 Func<int, int, bool>? progress = null)
        {
            Check(images, weights, responseCurves, inverseExposures, width, height);
            string path = Checks.Path(outputPath, nameof(outputPath));
            return ToFile(images, weights, responseCurves, inverseExposures, width, height, path,
                          ProgressRelay.For(progress));
        }

        /// <summary>Merges images held as memory into the radiance file at outputPath, with fractions and a token.</summary>
        /// <inheritdoc cref="Merge(byte[][], ReadOnlySpan{float}, float[][], ReadOnlySpan{float}, int, int, string, IProgress{double}, CancellationToken)"/>
        public static void Merge(IReadOnlyList<ReadOnlyMemory<byte>> images, ReadOnlySpan<float> weights,
                                 IReadOnlyList<ReadOnlyMemory<float>> responseCurves,
                                 ReadOnlySpan<float> inverseExposures, int width, int height, string outputPath,
                                 IProgress<double>? progress, CancellationToken cancellationToken = default)
        {
            Check(images, weights, responseCurves, inverseExposures, width, height);
            string path = Checks.Path(outputPath, nameof(outputPath));
            ToFile(images, weights, responseCurves, inverseExposures, width, height, path,
                   ProgressRelay.For(progress, (long)width * height, cancellationToken));
        }

        /// <summary>
        /// Merges into memory: the radiance image as width x height x 3
        /// floats, row after row, or null when progress cancelled. The
        /// library writes files only, so the merge goes through a scratch
        /// file in the temporary folder (Path.GetTempPath()), which is
        /// removed on every way out.
        /// </summary>
        /// <inheritdoc cref="Merge(byte[][], ReadOnlySpan{float}, float[][], ReadOnlySpan{float}, int, int, string, Func{int, int, bool})"/>
        /// <returns>The radiance image, or null when progress cancelled the merge.</returns>
        /// <exception cref="IOException">The scratch file could not be written whole.</exception>
        public static float[]? Merge(byte[][] images, ReadOnlySpan<float> weights, float[][] responseCurves,
                                     ReadOnlySpan<float> inverseExposures, int width, int height,
                                     Func<int, int, bool>? progress = null)
        {
            return Merge(Images(images), weights, Curves(responseCurves), inverseExposures, width, height, progress);
        }

        /// <summary>Merges into memory, with fractions and a token (see the form with a delegate).</summary>
        /// <inheritdoc cref="Merge(byte[][], ReadOnlySpan{float}, float[][], ReadOnlySpan{float}, int, int, string, IProgress{double}, CancellationToken)"/>
        /// <returns>The radiance image, width x height x 3 floats.</returns>
        /// <exception cref="IOException">The scratch file could not be written whole.</exception>
        public static float[] Merge(byte[][] images, ReadOnlySpan<float> weights, float[][] responseCurves,
                                    ReadOnlySpan<float> inverseExposures, int width, int height,
                                    IProgress<double>? progress, CancellationToken cancellationToken = default)
        {
            return Merge(Images(images), weights, Curves(responseCurves), inverseExposures, width, height,
                         progress, cancellationToken);
        }

        /// <summary>Merges images held as memory into memory (see the form over arrays).</summary>
        /// <inheritdoc cref="Merge(byte[][], ReadOnlySpan{float}, float[][], ReadOnlySpan{float}, int, int, Func{int, int, bool})"/>
        public static float[]? Merge(IReadOnlyList<ReadOnlyMemory<byte>> images, ReadOnlySpan<float> weights,
                                     IReadOnlyList<ReadOnlyMemory<float>> responseCurves,
                                     ReadOnlySpan<float> inverseExposures, int width, int height,
                                     Func<int, int, bool>? progress = null)
        {
            Check(images, weights, responseCurves, inverseExposures, width, height);
            return ToMemory(images, weights, responseCurves, inverseExposures, width, height,
                            ProgressRelay.For(progress));
        }

        /// <summary>Merges images held as memory into memory, with fractions and a token.</summary>
        /// <inheritdoc cref="Merge(byte[][], ReadOnlySpan{float}, float[][], ReadOnlySpan{float}, int, int, IProgress{double}, CancellationToken)"/>
        public static float[] Merge(IReadOnlyList<ReadOnlyMemory<byte>> images, ReadOnlySpan<float> weights,
                                    IReadOnlyList<ReadOnlyMemory<float>> responseCurves,
                                    ReadOnlySpan<float> inverseExposures, int width, int height,
                                    IProgress<double>? progress, CancellationToken cancellationToken = default)
        {
            Check(images, weights, responseCurves, inverseExposures, width, height);
            // Only a token stops a call with fractions, and it throws: never null here.
            return ToMemory(images, weights, responseCurves, inverseExposures, width, height,
                            ProgressRelay.For(progress, (long)width * height, cancellationToken))!;
        }

        /// <summary>
        /// Runs the synchronous merge with fractions and a token
        /// (<see cref="Merge(byte[][], ReadOnlySpan{float}, float[][], ReadOnlySpan{float}, int, int, string, IProgress{double}, CancellationToken)"/>)
        /// on a thread-pool thread (Task.Run): the work is the same, it only
        /// leaves the caller's thread free. Wrong arguments throw at once;
        /// everything else ends in the task. The arrays must not change until
        /// the task ends.
        /// </summary>
        /// <inheritdoc cref="Merge(byte[][], ReadOnlySpan{float}, float[][], ReadOnlySpan{float}, int, int, string, IProgress{double}, CancellationToken)"/>
        /// <param name="cancellationToken">Stops the merge; the task is then cancelled.</param>
        /// <returns>A task that completes when the file is written.</returns>
        public static Task MergeAsync(byte[][] images, float[] weights, float[][] responseCurves,
                                      float[] inverseExposures, int width, int height, string outputPath,
                                      IProgress<double>? progress = null,
                                      CancellationToken cancellationToken = default)
        {
            Checks.NotNull(weights, nameof(weights));
            Checks.NotNull(inverseExposures, nameof(inverseExposures));
            return MergeAsync(Images(images), weights, Curves(responseCurves), inverseExposures, width, height,
                              outputPath, progress, cancellationToken);
        }

        /// <summary>
        /// Runs the synchronous merge of images held as memory on a
        /// thread-pool thread (Task.Run), as the form over arrays. The memory
        /// must not change until the task ends.
        /// </summary>
        /// <inheritdoc cref="MergeAsync(byte[][], float[], float[][], float[], int, int, string, IProgress{double}, CancellationToken)"/>
        public static Task MergeAsync(IReadOnlyList<ReadOnlyMemory<byte>> images, ReadOnlyMemory<float> weights,
                                      IReadOnlyList<ReadOnlyMemory<float>> responseCurves,
                                      ReadOnlyMemory<float> inverseExposures, int width, int height,
                                      string outputPath, IProgress<double>? progress = null,
                                      CancellationToken cancellationToken = default)
        {
            Check(images, weights.Span, responseCurves, inverseExposures.Span, width, height);
            string path = Checks.Path(outputPath, nameof(outputPath));
            return Task.Run(() => Merge(images, weights.Span, responseCurves, inverseExposures.Span, width, height,
                                        path, progress, cancellationToken), cancellationToken);
        }

        /// <summary>
        /// Runs the synchronous merge into memory on a thread-pool thread
        /// (Task.Run): the work is the same, it only leaves the caller's
        /// thread free. The arrays must not change until the task ends.
        /// </summary>
        /// <inheritdoc cref="Merge(byte[][], ReadOnlySpan{float}, float[][], ReadOnlySpan{float}, int, int, IProgress{double}, CancellationToken)"/>
        /// <param name="cancellationToken">Stops the merge; the task is then cancelled.</param>
        /// <returns>The radiance image, width x height x 3 floats.</returns>
        public static Task<float[]> MergeAsync(byte[][] images, float[] weights, float[][] responseCurves,
                                               float[] inverseExposures, int width, int height,
                                               IProgress<double>? progress = null,
                                               CancellationToken cancellationToken = default)
        {
            Checks.NotNull(weights, nameof(weights));
            Checks.NotNull(inverseExposures, nameof(inverseExposures));
            return MergeAsync(Images(images), weights, Curves(responseCurves), inverseExposures, width, height,
                              progress, cancellationToken);
        }

        /// <summary>Runs the synchronous merge of images held as memory into memory on a thread-pool thread.</summary>
        /// <inheritdoc cref="MergeAsync(byte[][], float[], float[][], float[], int, int, IProgress{double}, CancellationToken)"/>
        public static Task<float[]> MergeAsync(IReadOnlyList<ReadOnlyMemory<byte>> images,
                                               ReadOnlyMemory<float> weights,
                                               IReadOnlyList<ReadOnlyMemory<float>> responseCurves,
                                               ReadOnlyMemory<float> inverseExposures, int width, int height,
                                               IProgress<double>? progress = null,
                                               CancellationToken cancellationToken = default)
        {
            Check(images, weights.Span, responseCurves, inverseExposures.Span, width, height);
            return Task.Run(() => Merge(images, weights.Span, responseCurves, inverseExposures.Span, width, height,
                                        progress, cancellationToken), cancellationToken);
        }

        private static ReadOnlyMemory<byte>[] Images(byte[][] images)
        {
            Checks.NotNull(images, nameof(images));
            var memory = new ReadOnlyMemory<byte>[images.Length];
            for (int m = 0; m < images.Length; ++m)
                memory[m] = Checks.NotNull(images[m], nameof(images));
            return memory;
        }

        private static ReadOnlyMemory<float>[] Curves(float[][] responseCurves)
        {
            Checks.NotNull(responseCurves, nameof(responseCurves));
            var memory = new ReadOnlyMemory<float>[responseCurves.Length];
            for (int c = 0; c < responseCurves.Length; ++c)
                memory[c] = Checks.NotNull(responseCurves[c], nameof(responseCurves));
            return memory;
        }

        private static void Check(IReadOnlyList<ReadOnlyMemory<byte>> images, ReadOnlySpan<float> weights,
                                  IReadOnlyList<ReadOnlyMemory<float>> responseCurves,
                                  ReadOnlySpan<float> inverseExposures, int width, int height)
        {
            Checks.NotNull(images, nameof(images));
            Checks.NotNull(responseCurves, nameof(responseCurves));
            long pixels = Checks.Elements(width, height, nameof(images));
            for (int m = 0; m < images.Count; ++m)
                Checks.AtLeast(images[m].Length, pixels, "images[" + m + "]");
            Checks.AtLeast(weights.Length, 256, nameof(weights));
            if (responseCurves.Count != 3)
                throw new ArgumentException("three response tables are needed", nameof(responseCurves));
            for (int c = 0; c < 3; ++c)
                Checks.AtLeast(responseCurves[c].Length, Math.Max(256, weights.Length), "responseCurves[" + c + "]");
            if (inverseExposures.Length != images.Count)
                throw new ArgumentException("one inverse exposure per image is needed", nameof(inverseExposures));
            Checks.InverseExposures(inverseExposures);
        }

        private static bool ToFile(IReadOnlyList<ReadOnlyMemory<byte>> images, ReadOnlySpan<float> weights,
                                   IReadOnlyList<ReadOnlyMemory<float>> responseCurves,
                                   ReadOnlySpan<float> inverseExposures, int width, int height,
                                   string outputPath, ProgressRelay? relay)
        {
            string full = RadianceFiles.PrepareOutput(outputPath, out bool existed);
            bool complete = false;
            NativePath? native = null;
            try
            {
                native = NativePaths.ForWriting(full);
                if (!Call(images, weights, responseCurves, inverseExposures, width, height, native.Bytes, relay))
                    return false;
                RadianceFiles.RequireComplete(native.Scratch ?? full, RadianceFiles.Bytes(width, height), outputPath);
                if (native.Scratch != null) RadianceFiles.MoveIntoPlace(native.Scratch, full, outputPath);
                complete = true;
                return true;
            }
            finally
            {
                native?.Dispose();
                // What a failed or cancelled merge leaves is what the library
                // leaves: it removes the file it wrote itself, and keeps a
                // device or a link for what it is. On the scratch route the
                // library never saw the caller's file, which the binding
                // truncated: it goes too.
                if (!complete && existed && native?.Scratch != null) RadianceFiles.DeleteQuietly(full);
            }
        }

        private static float[]? ToMemory(IReadOnlyList<ReadOnlyMemory<byte>> images, ReadOnlySpan<float> weights,
                                         IReadOnlyList<ReadOnlyMemory<float>> responseCurves,
                                         ReadOnlySpan<float> inverseExposures, int width, int height,
                                         ProgressRelay? relay)
        {
            var result = new float[Checks.Elements(width, height, nameof(images))];
            string scratch = RadianceFiles.ScratchPath(Path.GetTempPath());
            try
            {
                using (NativePath native = NativePaths.ForWriting(scratch))
                {
                    if (!Call(images, weights, responseCurves, inverseExposures, width, height, native.Bytes, relay))
                        return null;
                    string written = native.Scratch ?? scratch;
                    RadianceFiles.RequireComplete(written, RadianceFiles.Bytes(width, height),
                                                  "its scratch file " + written);
                    RadianceFiles.Read(written, result);
                }
                return result;
            }
            finally
            {
                RadianceFiles.DeleteQuietly(scratch);
            }
        }

        private static unsafe bool Call(IReadOnlyList<ReadOnlyMemory<byte>> images, ReadOnlySpan<float> weights,
                                        IReadOnlyList<ReadOnlyMemory<float>> responseCurves,
                                        ReadOnlySpan<float> inverseExposures, int width, int height,
                                        byte[] outputPath, ProgressRelay? relay)
        {
            var handles = new MemoryHandle[images.Count + 3];
            int pinned = 0;
            try
            {
                float** curves = stackalloc float*[3];
                for (int c = 0; c < 3; ++c)
                {
                    handles[pinned] = responseCurves[c].Pin();
                    curves[c] = (float*)handles[pinned++].Pointer;
                }
                var imagePointers = new IntPtr[Math.Max(1, images.Count)];
                for (int m = 0; m < images.Count; ++m)
                {
                    handles[pinned] = images[m].Pin();
                    imagePointers[m] = (IntPtr)handles[pinned++].Pointer;
                }
                fixed (float* weightData = &MemoryMarshal.GetReference(weights))
                fixed (float* inverseData = &MemoryMarshal.GetReference(inverseExposures))
                fixed (IntPtr* imageData = imagePointers)
                fixed (byte* path = outputPath)
                {
                    ProgressRelay? previous = ProgressRelay.Enter(relay);
                    try
                    {
                        NativeMethods.Run(weightData, curves, weights.Length, width, height, inverseData, path,
                                          images.Count, (byte**)imageData, ProgressRelay.Callback(relay));
                    }
                    finally
                    {
                        ProgressRelay.Leave(previous);
                    }
                }
            }
            finally
            {
                for (int i = 0; i < pinned; ++i) handles[i].Dispose();
            }
            return ProgressRelay.Finish(relay);
        }
    }
}
