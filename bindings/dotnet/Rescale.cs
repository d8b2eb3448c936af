// Quorvel.Rescale: the two-pass cubic convolution resize of 8-bit images and
// of radiance images, held in files or in memory. Each operation has one
// form over spans with IProgress<double> and a CancellationToken, and one
// that returns a new array; the two exports have a form with their own
// (step, total) callback besides.
using System;
using System.IO;
using System.Threading;

namespace Quorvel
{
    /// <summary>
    /// Quorvel.Rescale: two-pass (rows, then columns) cubic convolution
    /// resize with Keys' kernel of parameter a (cubicParameter, usually
    /// -0.5). The steps of a resize are its source rows, then its result
    /// columns: sourceHeight + targetWidth in all. Every method is
    /// thread-safe: the library keeps no state, so calls may run on many
    /// threads at once, as long as no buffer is written while a call reads
    /// it and no two calls write the same target.
    /// </summary>
    /// <remarks>
    /// <para>Refused before the library is called: wrong lengths and sizes
    /// (<see cref="ArgumentException"/>), and a NaN or infinite cubic
    /// parameter (<see cref="ArgumentOutOfRangeException"/>). Zero sizes are
    /// legal.</para>
    /// <para>A radiance file that does not exist throws
    /// <see cref="FileNotFoundException"/>, a folder given as one
    /// <see cref="IOException"/>; one shorter than sourceWidth x
    /// sourceHeight x 12 bytes throws <see cref="InvalidDataException"/>
    /// naming both lengths, before the call. A longer one is accepted: the
    /// bytes past the image are not read.</para>
    /// <para>A resize that could not allocate its working memory throws
    /// <see cref="OutOfMemoryException"/> with target as it was.</para>
    /// <para>A cancelled resize leaves its target partly written: after a
    /// cancel in the row pass the target is untouched; after one at result
    /// column j, columns 0 to j are complete and the rest are as they
    /// were.</para>
    /// <para>There are no Async forms: the work is synchronous and bound to
    /// the processor, so a caller that wants it off its thread says so with
    /// Task.Run, where it also decides on which scheduler.</para>
    /// </remarks>
    public static class Rescale
    {
        private const string ByteCall = "Quorvel.Rescale's RunRescale_Byte";
        private const string RadianceCall = "Quorvel.Rescale's RunRescale_Single";
        private const byte FlipTopBit = 0x80;
        private const float RadianceMark = -1.0f;  // no result is negative but -0

        /// <summary>
        /// Resizes a PackedRgb8 image into target (targetWidth x targetHeight
        /// x 3 bytes), reporting the fraction of steps done,
        /// (step + 1) / (sourceHeight + targetWidth), ending with 1, and
        /// stopping when the token is cancelled.
        /// </summary>
        /// <param name="source">sourceWidth x sourceHeight PackedRgb8 pixels.</param>
        /// <param name="sourceWidth">Width of the source in pixels.</param>
        /// <param name="sourceHeight">Height of the source in pixels.</param>
        /// <param name="target">Receives the result.</param>
        /// <param name="targetWidth">Width of the result in pixels.</param>
        /// <param name="targetHeight">Height of the result in pixels.</param>
        /// <param name="cubicParameter">The kernel's parameter a; finite.</param>
        /// <param name="progress">Receives the fraction done; may be null.</param>
        /// <param name="cancellationToken">Stops the resize at its next report.</param>
        /// <exception cref="ArgumentException">A length or size is wrong.</exception>
        /// <exception cref="ArgumentOutOfRangeException">The cubic parameter is NaN or infinite, or a size negative.</exception>
        /// <exception cref="OperationCanceledException">The token stopped the resize (target is partly written).</exception>
        /// <exception cref="OutOfMemoryException">The library could not allocate its working memory; target is as it was.</exception>
        public static void Resize(ReadOnlySpan<byte> source, int sourceWidth, int sourceHeight,
                                  Span<byte> target, int targetWidth, int targetHeight,
                                  float cubicParameter = -0.5f, IProgress<double>? progress = null,
                                  CancellationToken cancellationToken = default)
        {
            CheckBytes(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter);
            CallBytes(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter,
                      null, progress, cancellationToken);
        }

        /// <summary>
        /// Resizes as the form with fractions, passing the library's own
        /// (step, total) to progress: the total is max(100, sourceWidth +
        /// sourceHeight), not the number of steps.
        /// </summary>
        /// <inheritdoc cref="Resize(ReadOnlySpan{byte}, int, int, Span{byte}, int, int, float, IProgress{double}, CancellationToken)"/>
        /// <param name="progress">Called now and then with (step, total); true cancels. May be null.</param>
        /// <returns>false when progress cancelled the resize (target is then partly written).</returns>
        public static bool Resize(ReadOnlySpan<byte> source, int sourceWidth, int sourceHeight,
                                  Span<byte> target, int targetWidth, int targetHeight,
                                  float cubicParameter, Func<int, int, bool>? progress)
        {
            CheckBytes(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter);
            return CallBytes(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter,
                             progress, null, default);
        }

        /// <summary>A new resized image, with fractions of progress and a token.</summary>
        /// <inheritdoc cref="Resize(ReadOnlySpan{byte}, int, int, Span{byte}, int, int, float, IProgress{double}, CancellationToken)"/>
        /// <returns>targetWidth x targetHeight PackedRgb8 pixels.</returns>
        /// <exception cref="ArgumentNullException">source is null.</exception>
        public static byte[] Resize(byte[] source, int sourceWidth, int sourceHeight,
                                    int targetWidth, int targetHeight, float cubicParameter = -0.5f,
                                    IProgress<double>? progress = null, CancellationToken cancellationToken = default)
        {
            Checks.NotNull(source, nameof(source));
            var target = new byte[TargetElements(targetWidth, targetHeight)];
            Resize(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter, progress,
                   cancellationToken);
            return target;
        }

        /// <summary>
        /// Resizes the radiance file at sourcePath (sourceWidth x
        /// sourceHeight pixels of three little-endian floats) into target
        /// (targetWidth x targetHeight x 3 floats), reporting the fraction
        /// of steps done and stopping when the token is cancelled. Negative
        /// and NaN samples become 0.
        /// </summary>
        /// <param name="sourcePath">A radiance file of at least sourceWidth x sourceHeight x 12 bytes.</param>
        /// <param name="sourceWidth">Width of the source in pixels.</param>
        /// <param name="sourceHeight">Height of the source in pixels.</param>
        /// <param name="target">Receives the result.</param>
        /// <param name="targetWidth">Width of the result in pixels.</param>
        /// <param name="targetHeight">Height of the result in pixels.</param>
        /// <param name="cubicParameter">The kernel's parameter a; finite.</param>
        /// <param name="progress">Receives the fraction done; may be null.</param>
        /// <param name="cancellationToken">Stops the resize at its next report.</param>
        /// <exception cref="ArgumentException">A length, size or path is wrong.</exception>
        /// <exception cref="ArgumentOutOfRangeException">The cubic parameter is NaN or infinite, or a size negative.</exception>
        /// <exception cref="FileNotFoundException">The file does not exist.</exception>
        /// <exception cref="IOException">The path is a folder.</exception>
        /// <exception cref="InvalidDataException">The file is shorter than the image; the message gives both lengths.</exception>
        /// <exception cref="UnauthorizedAccessException">The file may not be read.</exception>
        /// <exception cref="OperationCanceledException">The token stopped the resize (target is partly written).</exception>
        /// <exception cref="OutOfMemoryException">The library could not allocate its working memory; target is as it was.</exception>
        public static void ResizeRadianceFile(string sourcePath, int sourceWidth, int sourceHeight,
                                              Span<float> target, int targetWidth, int targetHeight,
                                              float cubicParameter = -0.5f, IProgress<double>? progress = null,
                                              CancellationToken cancellationToken = default)
        {
            string path = CheckRadianceFile(sourcePath, sourceWidth, sourceHeight, target, targetWidth, targetHeight,
                                            cubicParameter);
            CallRadiance(path, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter,
                         null, progress, cancellationToken);
        }

        /// <summary>
        /// Resizes as the form with fractions, passing the library's own
        /// (step, total) to progress.
        /// </summary>
        /// <inheritdoc cref="ResizeRadianceFile(string, int, int, Span{float}, int, int, float, IProgress{double}, CancellationToken)"/>
        /// <param name="progress">Called now and then with (step, total); true cancels. May be null.</param>
        /// <returns>false when progress cancelled the resize (target is then partly written).</returns>
        public static bool ResizeRadianceFile(string sourcePath, int sourceWidth, int sourceHeight,
                                              Span<float> target, int targetWidth, int targetHeight,
                                              float cubicParameter, Func<int, int, bool>? progress)
        {
            string path = CheckRadianceFile(sourcePath, sourceWidth, sourceHeight, target, targetWidth, targetHeight,
                                            cubicParameter);
            return CallRadiance(path, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter,
                                progress, null, default);
        }

        /// <summary>A new array of radiance resized from a file, with fractions of progress and a token.</summary>
        /// <inheritdoc cref="ResizeRadianceFile(string, int, int, Span{float}, int, int, float, IProgress{double}, CancellationToken)"/>
        /// <returns>targetWidth x targetHeight x 3 floats.</returns>
        public static float[] ResizeRadianceFile(string sourcePath, int sourceWidth, int sourceHeight,
                                                 int targetWidth, int targetHeight, float cubicParameter = -0.5f,
                                                 IProgress<double>? progress = null,
                                                 CancellationToken cancellationToken = default)
        {
            Checks.Path(sourcePath, nameof(sourcePath));
            var target = new float[TargetElements(targetWidth, targetHeight)];
            ResizeRadianceFile(sourcePath, sourceWidth, sourceHeight, target, targetWidth, targetHeight,
                               cubicParameter, progress, cancellationToken);
            return target;
        }

        /// <summary>
        /// Resizes a radiance image in memory (sourceWidth x sourceHeight x 3
        /// floats, row after row) into target, reporting the fraction of
        /// steps done and stopping when the token is cancelled. The library
        /// reads files only, so the image goes through a scratch file in the
        /// temporary folder (Path.GetTempPath()), which is removed on every
        /// way out.
        /// </summary>
        /// <param name="source">At least sourceWidth x sourceHeight x 3 floats; more are not read.</param>
        /// <inheritdoc cref="ResizeRadianceFile(string, int, int, Span{float}, int, int, float, IProgress{double}, CancellationToken)"/>
        /// <exception cref="ArgumentException">A length or size is wrong.</exception>
        /// <exception cref="IOException">The scratch file could not be written.</exception>
        public static void ResizeRadiance(ReadOnlySpan<float> source, int sourceWidth, int sourceHeight,
                                          Span<float> target, int targetWidth, int targetHeight,
                                          float cubicParameter = -0.5f, IProgress<double>? progress = null,
                                          CancellationToken cancellationToken = default)
        {
            Checks.AtLeast(source.Length, SourceElements(sourceWidth, sourceHeight), nameof(source), "source");
            CheckSizes(sourceWidth, sourceHeight, target.Length, targetWidth, targetHeight, cubicParameter);
            cancellationToken.ThrowIfCancellationRequested();
            string scratch = RadianceFiles.ScratchPath(Path.GetTempPath());
            try
            {
                RadianceFiles.Write(scratch, source.Slice(0, (int)SourceElements(sourceWidth, sourceHeight)));
                CallRadiance(scratch, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter,
                             null, progress, cancellationToken);
            }
            finally
            {
                RadianceFiles.DeleteQuietly(scratch);
            }
        }

        /// <summary>A new array of radiance resized from an image in memory, with fractions and a token.</summary>
        /// <inheritdoc cref="ResizeRadiance(ReadOnlySpan{float}, int, int, Span{float}, int, int, float, IProgress{double}, CancellationToken)"/>
        /// <returns>targetWidth x targetHeight x 3 floats.</returns>
        /// <exception cref="ArgumentNullException">source is null.</exception>
        public static float[] ResizeRadiance(float[] source, int sourceWidth, int sourceHeight,
                                             int targetWidth, int targetHeight, float cubicParameter = -0.5f,
                                             IProgress<double>? progress = null,
                                             CancellationToken cancellationToken = default)
        {
            Checks.NotNull(source, nameof(source));
            var target = new float[TargetElements(targetWidth, targetHeight)];
            ResizeRadiance(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter,
                           progress, cancellationToken);
            return target;
        }

        private static long SourceElements(int sourceWidth, int sourceHeight)
        {
            return Checks.Elements(sourceWidth, sourceHeight, nameof(sourceWidth), nameof(sourceHeight), "the source");
        }

        private static long TargetElements(int targetWidth, int targetHeight)
        {
            return Checks.Elements(targetWidth, targetHeight, nameof(targetWidth), nameof(targetHeight), "the result");
        }

        private static void CheckSizes(int sourceWidth, int sourceHeight, int targetLength, int targetWidth,
                                       int targetHeight, float cubicParameter)
        {
            SourceElements(sourceWidth, sourceHeight);
            Checks.AtLeast(targetLength, TargetElements(targetWidth, targetHeight), "target", "target");
            // The row pass's result: sourceHeight rows of targetWidth pixels.
            Checks.Elements(targetWidth, sourceHeight, nameof(targetWidth), nameof(sourceHeight),
                            "the intermediate image");
            Checks.CubicParameter(cubicParameter);
        }

        private static void CheckBytes(ReadOnlySpan<byte> source, int sourceWidth, int sourceHeight,
                                       Span<byte> target, int targetWidth, int targetHeight, float cubicParameter)
        {
            Checks.AtLeast(source.Length, SourceElements(sourceWidth, sourceHeight), nameof(source), "source");
            CheckSizes(sourceWidth, sourceHeight, target.Length, targetWidth, targetHeight, cubicParameter);
        }

        // The arguments, then the file: it exists and holds the image.
        private static string CheckRadianceFile(string sourcePath, int sourceWidth, int sourceHeight,
                                                Span<float> target, int targetWidth, int targetHeight,
                                                float cubicParameter)
        {
            Checks.Path(sourcePath, nameof(sourcePath));
            CheckSizes(sourceWidth, sourceHeight, target.Length, targetWidth, targetHeight, cubicParameter);
            return RadianceFiles.CheckSource(sourcePath, sourceWidth, sourceHeight);
        }

        private static bool CallBytes(ReadOnlySpan<byte> source, int sourceWidth, int sourceHeight,
                                      Span<byte> target, int targetWidth, int targetHeight, float cubicParameter,
                                      Func<int, int, bool>? steps, IProgress<double>? fraction,
                                      CancellationToken token)
        {
            ReportPlan plan = ReportPlan.ForResize(sourceWidth, sourceHeight, targetWidth);
            long sourceElements = (long)sourceWidth * sourceHeight * 3;
            long targetElements = (long)targetWidth * targetHeight * 3;
            TargetMarks<byte> marks;
            using (ProgressScope scope = ProgressScope.Begin(steps, fraction, token, plan, false))
            {
                if (scope.Listening)
                {
                    RunBytes(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter,
                             scope);
                    return scope.Finish(ByteCall);
                }
                Span<byte> corners = stackalloc byte[6];
                for (int c = 0; c < 3; ++c)
                {
                    corners[c] = sourceElements > 0 ? (byte)(source[c] ^ FlipTopBit) : byte.MaxValue;
                    corners[3 + c] = sourceElements > 0
                        ? (byte)(source[(int)sourceElements - 3 + c] ^ FlipTopBit) : byte.MaxValue;
                }
                marks = new TargetMarks<byte>(target, targetElements, corners);
                RunBytes(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter,
                         scope);
                if (marks.Written(target)) return true;
            }
            // Every mark as it was: a result that happens to hold them, or no
            // result at all. The same call with a callback tells which.
            using (ProgressScope scope = ProgressScope.Begin(null, null, default, plan, true))
            {
                RunBytes(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter,
                         scope);
                try
                {
                    return scope.Finish(ByteCall);
                }
                catch (OutOfMemoryException)
                {
                    marks.Restore(target);
                    throw;
                }
            }
        }

        private static unsafe void RunBytes(ReadOnlySpan<byte> source, int sourceWidth, int sourceHeight,
                                            Span<byte> target, int targetWidth, int targetHeight,
                                            float cubicParameter, ProgressScope scope)
        {
            // The library takes a null buffer for a wrong argument and returns
            // at once; an empty span pins as null, so it gets a byte of its own.
            byte emptySource = 0, emptyTarget = 0;
            fixed (byte* sourceData = source)
            fixed (byte* targetData = target)
            {
                NativeMethods.RunRescale_Byte(cubicParameter, sourceData != null ? sourceData : &emptySource,
                                              targetData != null ? targetData : &emptyTarget, sourceWidth,
                                              sourceHeight, targetWidth, targetHeight, scope.Callback);
            }
        }

        private static bool CallRadiance(string fullPath, int sourceWidth, int sourceHeight, Span<float> target,
                                         int targetWidth, int targetHeight, float cubicParameter,
                                         Func<int, int, bool>? steps, IProgress<double>? fraction,
                                         CancellationToken token)
        {
            ReportPlan plan = ReportPlan.ForResize(sourceWidth, sourceHeight, targetWidth);
            using (ProgressScope scope = ProgressScope.Begin(steps, fraction, token, plan, false))
            using (NativePath native = NativePaths.ForReading(fullPath))
            {
                Span<float> negative = stackalloc float[6];
                negative.Fill(RadianceMark);
                TargetMarks<float> marks = scope.Listening
                    ? default : new TargetMarks<float>(target, (long)targetWidth * targetHeight * 3, negative);
                RunRadiance(native.Bytes, sourceWidth, sourceHeight, target, targetWidth, targetHeight,
                            cubicParameter, scope);
                try
                {
                    if (scope.Listening) return scope.Finish(RadianceCall);
                    if (marks.Written(target)) return true;
                    marks.Restore(target);
                    throw ProgressScope.Unfinished(RadianceCall, "it wrote no result");
                }
                catch (OutOfMemoryException)
                {
                    // A file that could not be opened makes no report and
                    // writes nothing either: it was checked before the call,
                    // and is checked again before memory is blamed.
                    RadianceFiles.CheckSource(fullPath, sourceWidth, sourceHeight);
                    throw;
                }
            }
        }

        private static unsafe void RunRadiance(byte[] path, int sourceWidth, int sourceHeight, Span<float> target,
                                               int targetWidth, int targetHeight, float cubicParameter,
                                               ProgressScope scope)
        {
            float emptyTarget = 0;
            fixed (byte* pathData = path)
            fixed (float* targetData = target)
            {
                NativeMethods.RunRescale_Single(cubicParameter, pathData,
                                                targetData != null ? targetData : &emptyTarget, sourceWidth,
                                                sourceHeight, targetWidth, targetHeight, scope.Callback);
            }
        }
    }
}
