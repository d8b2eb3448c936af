// Quorvel.ApplyResponse: the merge of bracketed exposures, into a radiance
// file or into memory. Each has one form over lists of memory and spans,
// with IProgress<double> and a CancellationToken, and one over arrays; the
// merge into a file, which is the export, has a form with its own
// (step, total) callback besides.
using System;
using System.Buffers;
using System.Collections.Generic;
using System.IO;
using System.Threading;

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
    /// (<see cref="DirectoryNotFoundException"/>), and it must not be a
    /// folder (<see cref="IOException"/>). A file already there is
    /// truncated before the merge starts, so that one that cannot be written
    /// fails at once with .NET's own exception; after a merge that was not
    /// cancelled it holds exactly width x height x 12 bytes, else the call
    /// throws an <see cref="IOException"/> naming the path (the library
    /// itself reports no failure). A cancelled merge, or one whose progress
    /// function threw, leaves no file.</para>
    /// <para>A merge that could not allocate its working memory throws
    /// <see cref="OutOfMemoryException"/>.</para>
    /// <para>There are no Async forms: the work is synchronous and bound to
    /// the processor, so a caller that wants it off its thread says so with
    /// Task.Run.</para>
    /// </remarks>
    public static class ApplyResponse
    {
        private const string MergeCall = "Quorvel.ApplyResponse's Run";

        /// <summary>
        /// Merges the images (each width x height PackedRgb8) into the
        /// radiance file at outputPath, reporting the fraction of pixels
        /// done, (p + 1) / (width * height) after pixel p, ending with 1,
        /// and stopping when the token is cancelled. All of weights is
        /// scanned for the usable code range; weights and each of the three
        /// response tables hold at least max(256, weights.Length) entries.
        /// </summary>
        /// <param name="images">The exposures, each at least width * height * 3 bytes.</param>
        /// <param name="weights">Weighting table indexed by 8-bit code, at least 256 entries.</param>
        /// <param name="responseCurves">Three response tables (channel 0, 1, 2).</param>
        /// <param name="inverseExposures">One per image, positive and finite; its reciprocal is the image's exposure.</param>
        /// <param name="width">Width of every image in pixels.</param>
        /// <param name="height">Height of every image in pixels.</param>
        /// <param name="outputPath">The radiance file to create or truncate; its folder must exist.</param>
        /// <param name="progress">Receives the fraction done; may be null.</param>
        /// <param name="cancellationToken">Stops the merge at its next report (about every 1 % of the pixels).</param>
        /// <exception cref="ArgumentException">A length, size or path is wrong.</exception>
        /// <exception cref="ArgumentOutOfRangeException">An inverse exposure is not positive and finite, or a size negative.</exception>
        /// <exception cref="DirectoryNotFoundException">The output's folder does not exist.</exception>
        /// <exception cref="IOException">The path is a folder, or the file could not be written whole; the message names it.</exception>
        /// <exception cref="UnauthorizedAccessException">The file may not be written.</exception>
        /// <exception cref="OperationCanceledException">The token stopped the merge; the file is gone.</exception>
        /// <exception cref="OutOfMemoryException">The library could not allocate its working memory.</exception>
        public static void MergeToFile(IReadOnlyList<ReadOnlyMemory<byte>> images, ReadOnlySpan<float> weights,
                                       IReadOnlyList<ReadOnlyMemory<float>> responseCurves,
                                       ReadOnlySpan<float> inverseExposures, int width, int height,
                                       string outputPath, IProgress<double>? progress = null,
                                       CancellationToken cancellationToken = default)
        {
            Check(images, weights, responseCurves, inverseExposures, width, height);
            string path = Checks.Path(outputPath, nameof(outputPath));
            ToFile(images, weights, responseCurves, inverseExposures, width, height, path, null, progress,
                   cancellationToken);
        }

        /// <summary>
        /// Merges as the form with fractions, passing the library's own
        /// (pixel index, image count) to progress: the total is the image
        /// count, not the pixel count.
        /// </summary>
        /// <inheritdoc cref="MergeToFile(IReadOnlyList{ReadOnlyMemory{byte}}, ReadOnlySpan{float}, IReadOnlyList{ReadOnlyMemory{float}}, ReadOnlySpan{float}, int, int, string, IProgress{double}, CancellationToken)"/>
        /// <param name="progress">Called now and then with (pixel, image count); true cancels. May be null.</param>
        /// <returns>false when progress cancelled the merge (the file is then gone).</returns>
        public static bool MergeToFile(IReadOnlyList<ReadOnlyMemory<byte>> images, ReadOnlySpan<float> weights,
                                       IReadOnlyList<ReadOnlyMemory<float>> responseCurves,
                                       ReadOnlySpan<float> inverseExposures, int width, int height,
                                       string outputPath, Func<int, int, bool>? progress)
        {
            Check(images, weights, responseCurves, inverseExposures, width, height);
            string path = Checks.Path(outputPath, nameof(outputPath));
            return ToFile(images, weights, responseCurves, inverseExposures, width, height, path, progress, null,
                          default);
        }

        /// <summary>Merges images held in arrays into the radiance file at outputPath.</summary>
        /// <inheritdoc cref="MergeToFile(IReadOnlyList{ReadOnlyMemory{byte}}, ReadOnlySpan{float}, IReadOnlyList{ReadOnlyMemory{float}}, ReadOnlySpan{float}, int, int, string, IProgress{double}, CancellationToken)"/>
        /// <exception cref="ArgumentNullException">An array is null.</exception>
        public static void MergeToFile(byte[][] images, float[] weights, float[][] responseCurves,
                                       float[] inverseExposures, int width, int height, string outputPath,
                                       IProgress<double>? progress = null,
                                       CancellationToken cancellationToken = default)
        {
            MergeToFile(Images(images), Checks.NotNull(weights, nameof(weights)), Curves(responseCurves),
                        Checks.NotNull(inverseExposures, nameof(inverseExposures)), width, height, outputPath,
                        progress, cancellationToken);
        }

        /// <summary>
        /// Merges into memory: the radiance image as width x height x 3
        /// floats, row after row. The library writes files only, so the
        /// merge goes through a scratch file in the temporary folder
        /// (Path.GetTempPath()), which is removed on every way out.
        /// </summary>
        /// <inheritdoc cref="MergeToFile(IReadOnlyList{ReadOnlyMemory{byte}}, ReadOnlySpan{float}, IReadOnlyList{ReadOnlyMemory{float}}, ReadOnlySpan{float}, int, int, string, IProgress{double}, CancellationToken)"/>
        /// <returns>The radiance image, width x height x 3 floats.</returns>
        /// <exception cref="ArgumentException">A length or size is wrong.</exception>
        /// <exception cref="IOException">The scratch file could not be written whole.</exception>
        public static float[] Merge(IReadOnlyList<ReadOnlyMemory<byte>> images, ReadOnlySpan<float> weights,
                                    IReadOnlyList<ReadOnlyMemory<float>> responseCurves,
                                    ReadOnlySpan<float> inverseExposures, int width, int height,
                                    IProgress<double>? progress = null, CancellationToken cancellationToken = default)
        {
            Check(images, weights, responseCurves, inverseExposures, width, height);
            cancellationToken.ThrowIfCancellationRequested();
            var result = new float[ImageElements(width, height)];
            string scratch = RadianceFiles.ScratchPath(Path.GetTempPath());
            try
            {
                using (NativePath native = NativePaths.ForWriting(scratch))
                {
                    // Only a token stops a call with fractions, and it throws.
                    Call(images, weights, responseCurves, inverseExposures, width, height, native.Bytes, null,
                         progress, cancellationToken);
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

        /// <summary>Merges images held in arrays into memory.</summary>
        /// <inheritdoc cref="Merge(IReadOnlyList{ReadOnlyMemory{byte}}, ReadOnlySpan{float}, IReadOnlyList{ReadOnlyMemory{float}}, ReadOnlySpan{float}, int, int, IProgress{double}, CancellationToken)"/>
        /// <exception cref="ArgumentNullException">An array is null.</exception>
        public static float[] Merge(byte[][] images, float[] weights, float[][] responseCurves,
                                    float[] inverseExposures, int width, int height,
                                    IProgress<double>? progress = null, CancellationToken cancellationToken = default)
        {
            return Merge(Images(images), Checks.NotNull(weights, nameof(weights)), Curves(responseCurves),
                         Checks.NotNull(inverseExposures, nameof(inverseExposures)), width, height, progress,
                         cancellationToken);
        }

        private static long ImageElements(int width, int height)
        {
            return Checks.Elements(width, height, nameof(width), nameof(height), "the image");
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
            long pixels = ImageElements(width, height);
            for (int m = 0; m < images.Count; ++m)
                Checks.AtLeast(images[m].Length, pixels, nameof(images), "images[" + m + "]");
            Checks.AtLeast(weights.Length, 256, nameof(weights), "weights");
            if (responseCurves.Count != 3)
                throw new ArgumentException("three response tables are needed", nameof(responseCurves));
            for (int c = 0; c < 3; ++c)
                Checks.AtLeast(responseCurves[c].Length, Math.Max(256, weights.Length), nameof(responseCurves),
                               "responseCurves[" + c + "]");
            if (inverseExposures.Length != images.Count)
                throw new ArgumentException(string.Format("one inverse exposure per image is needed: {0} for {1} images",
                                                          inverseExposures.Length, images.Count),
                                            nameof(inverseExposures));
            Checks.InverseExposures(inverseExposures);
        }

        private static bool ToFile(IReadOnlyList<ReadOnlyMemory<byte>> images, ReadOnlySpan<float> weights,
                                   IReadOnlyList<ReadOnlyMemory<float>> responseCurves,
                                   ReadOnlySpan<float> inverseExposures, int width, int height,
                                   string outputPath, Func<int, int, bool>? steps, IProgress<double>? fraction,
                                   CancellationToken token)
        {
            // A token cancelled already leaves the caller's file alone.
            token.ThrowIfCancellationRequested();
            string full = RadianceFiles.PrepareOutput(outputPath, out bool existed);
            bool complete = false;
            NativePath? native = null;
            try
            {
                native = NativePaths.ForWriting(full);
                if (!Call(images, weights, responseCurves, inverseExposures, width, height, native.Bytes, steps,
                          fraction, token))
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

        // Always with a callback, whose reports show that the merge ran to
        // its end: one that could not allocate returns before its first. The
        // merge has no faster path without one, and ~100 reports cost
        // nothing beside it.
        private static unsafe bool Call(IReadOnlyList<ReadOnlyMemory<byte>> images, ReadOnlySpan<float> weights,
                                        IReadOnlyList<ReadOnlyMemory<float>> responseCurves,
                                        ReadOnlySpan<float> inverseExposures, int width, int height,
                                        byte[] outputPath, Func<int, int, bool>? steps, IProgress<double>? fraction,
                                        CancellationToken token)
        {
            var handles = new MemoryHandle[images.Count + 3];
            int pinned = 0;
            using (ProgressScope scope = ProgressScope.Begin(steps, fraction, token,
                                                             ReportPlan.ForMerge(width, height), true))
            {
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
                    fixed (float* weightData = weights)
                    fixed (float* inverseData = inverseExposures)
                    fixed (IntPtr* imageData = imagePointers)
                    fixed (byte* path = outputPath)
                    {
                        NativeMethods.Run(weightData, curves, weights.Length, width, height, inverseData, path,
                                          images.Count, (byte**)imageData, scope.Callback);
                    }
                }
                finally
                {
                    for (int i = 0; i < pinned; ++i) handles[i].Dispose();
                }
                return scope.Finish(MergeCall);
            }
        }
    }
}
