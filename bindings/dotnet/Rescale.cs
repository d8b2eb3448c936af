// Quorvel.Rescale: the two-pass cubic convolution resize of 8-bit images and
// of radiance images, held in files or in memory, in three forms: with the
// libraries' own progress delegate, with IProgress<double> and a
// CancellationToken, and as a Task.
using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Threading;
using System.Threading.Tasks;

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
    /// <see cref="FileNotFoundException"/>; one shorter than sourceWidth x
    /// sourceHeight x 12 bytes throws <see cref="InvalidDataException"/>
    /// naming both lengths, before the call. A longer one is accepted: the
    /// bytes past the image are not read.</para>
    /// <para>A cancelled resize leaves its target partly written: after a
    /// cancel in the row pass the target is untouched; after one at result
    /// column j, columns 0 to j are complete and the rest are as they
    /// were.</para>
    /// </remarks>
    public static class Rescale
    {
        /// <summary>
        /// Resizes a PackedRgb8 image into target (targetWidth x targetHeight
        /// x 3 bytes). progress receives the library's (step, total).
        /// </summary>
        /// <param name="source">sourceWidth x sourceHeight PackedRgb8 pixels.</param>
        /// <param name="sourceWidth">Width of the source in pixels.</param>
        /// <param name="sourceHeight">Height of the source in pixels.</param>
        /// <param name="target">Receives the result.</param>
        /// <param name="targetWidth">Width of the result in pixels.</param>
        /// <param name="targetHeight">Height of the result in pixels.</param>
        /// <param name="cubicParameter">The kernel's parameter a; finite.</param>
        /// <param name="progress">Called now and then with (step, total); true cancels. May be null.</param>
        /// <returns>false when progress cancelled the resize (target is then partly written).</returns>
        /// <exception cref="ArgumentException">A length or size is wrong.</exception>
        /// <exception cref="ArgumentOutOfRangeException">The cubic parameter is NaN or infinite, or a size negative.</exception>
        public static bool Resize(ReadOnlySpan<byte> source, int sourceWidth, int sourceHeight,
                                  Span<byte> target, int targetWidth, int targetHeight,
                                  float cubicParameter = -0.5f, Func<int, int, bool>? progress = null)
        {
            CheckBytes(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter);
            return CallBytes(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight,
                             cubicParameter, ProgressRelay.For(progress));
        }

        /// <summary>
        /// Resizes as the form with a (step, total) delegate, reporting the
        /// fraction of steps done, (step + 1) / (sourceHeight + targetWidth),
        /// ending with 1, and stopping when the token is cancelled.
        /// </summary>
        /// <inheritdoc cref="Resize(ReadOnlySpan{byte}, int, int, Span{byte}, int, int, float, Func{int, int, bool})"/>
        /// <param name="progress">Receives the fraction done; may be null.</param>
        /// <param name="cancellationToken">Stops the resize at its next report.</param>
        /// <exception cref="OperationCanceledException">The token stopped the resize (target is partly written).</exception>
        public static void Resize(ReadOnlySpan<byte> source, int sourceWidth, int sourceHeight,
                                  Span<byte> target, int targetWidth, int targetHeight,
                                  float cubicParameter, IProgress<double>? progress,
                                  CancellationToken cancellationToken = default)
        {
            CheckBytes(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter);
            CallBytes(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter,
                      ProgressRelay.For(progress, Steps(sourceHeight, targetWidth), cancellationToken));
        }

        /// <summary>A new resized image, or null when progress cancelled.</summary>
        /// <inheritdoc cref="Resize(ReadOnlySpan{byte}, int, int, Span{byte}, int, int, float, Func{int, int, bool})"/>
        /// <returns>targetWidth x targetHeight PackedRgb8 pixels, or null when cancelled.</returns>
        public static byte[]? Resize(byte[] source, int sourceWidth, int sourceHeight,
                                     int targetWidth, int targetHeight, float cubicParameter = -0.5f,
                                     Func<int, int, bool>? progress = null)
        {
            Checks.NotNull(source, nameof(source));
            var target = new byte[Checks.Elements(targetWidth, targetHeight, "target")];
            return Resize(new ReadOnlySpan<byte>(source), sourceWidth, sourceHeight, new Span<byte>(target),
                          targetWidth, targetHeight, cubicParameter, progress) ? target : null;
        }

        /// <summary>A new resized image, with fractions of progress and a token.</summary>
        /// <inheritdoc cref="Resize(ReadOnlySpan{byte}, int, int, Span{byte}, int, int, float, IProgress{double}, CancellationToken)"/>
        /// <returns>targetWidth x targetHeight PackedRgb8 pixels.</returns>
        public static byte[] Resize(byte[] source, int sourceWidth, int sourceHeight,
                                    int targetWidth, int targetHeight, float cubicParameter,
                                    IProgress<double>? progress, CancellationToken cancellationToken = default)
        {
            Checks.NotNull(source, nameof(source));
            var target = new byte[Checks.Elements(targetWidth, targetHeight, "target")];
            Resize(new ReadOnlySpan<byte>(source), sourceWidth, sourceHeight, new Span<byte>(target),
                   targetWidth, targetHeight, cubicParameter, progress, cancellationToken);
            return target;
        }

        /// <summary>
        /// Runs the synchronous resize with fractions and a token on a
        /// thread-pool thread (Task.Run): the work is the same, it only
        /// leaves the caller's thread free. Wrong arguments throw at once.
        /// source must not change until the task ends.
        /// </summary>
        /// <inheritdoc cref="Resize(byte[], int, int, int, int, float, IProgress{double}, CancellationToken)"/>
        /// <param name="cancellationToken">Stops the resize; the task is then cancelled.</param>
        public static Task<byte[]> ResizeAsync(byte[] source, int sourceWidth, int sourceHeight,
                                               int targetWidth, int targetHeight, float cubicParameter = -0.5f,
                                               IProgress<double>? progress = null,
                                               CancellationToken cancellationToken = default)
        {
            Checks.NotNull(source, nameof(source));
            var target = new byte[Checks.Elements(targetWidth, targetHeight, "target")];
            CheckBytes(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter);
            return Task.Run(() =>
            {
                Resize(new ReadOnlySpan<byte>(source), sourceWidth, sourceHeight, new Span<byte>(target),
                       targetWidth, targetHeight, cubicParameter, progress, cancellationToken);
                return target;
            }, cancellationToken);
        }

        /// <summary>
        /// Runs the synchronous resize of memory into memory on a thread-pool
        /// thread (Task.Run). Neither buffer may be used elsewhere until the
        /// task ends.
        /// </summary>
        /// <inheritdoc cref="Resize(ReadOnlySpan{byte}, int, int, Span{byte}, int, int, float, IProgress{double}, CancellationToken)"/>
        /// <param name="cancellationToken">Stops the resize; the task is then cancelled.</param>
        /// <returns>A task that completes when target holds the result.</returns>
        public static Task ResizeAsync(ReadOnlyMemory<byte> source, int sourceWidth, int sourceHeight,
                                       Memory<byte> target, int targetWidth, int targetHeight,
                                       float cubicParameter = -0.5f, IProgress<double>? progress = null,
                                       CancellationToken cancellationToken = default)
        {
            CheckBytes(source.Span, sourceWidth, sourceHeight, target.Span, targetWidth, targetHeight, cubicParameter);
            return Task.Run(() => Resize(source.Span, sourceWidth, sourceHeight, target.Span, targetWidth,
                                         targetHeight, cubicParameter, progress, cancellationToken),
                            cancellationToken);
        }

        /// <summary>
        /// Resizes the radiance file at sourcePath (sourceWidth x
        /// sourceHeight pixels of three little-endian floats) into target
        /// (targetWidth x targetHeight x 3 floats). Negative and NaN samples
        /// become 0.
        /// </summary>
        /// <param name="sourcePath">A radiance file of at least sourceWidth x sourceHeight x 12 bytes.</param>
        /// <param name="sourceWidth">Width of the source in pixels.</param>
        /// <param name="sourceHeight">Height of the source in pixels.</param>
        /// <param name="target">Receives the result.</param>
        /// <param name="targetWidth">Width of the result in pixels.</param>
        /// <param name="targetHeight">Height of the result in pixels.</param>
        /// <param name="cubicParameter">The kernel's parameter a; finite.</param>
        /// <param name="progress">Called now and then with (step, total); true cancels. May be null.</param>
        /// <returns>false when progress cancelled the resize (target is then partly written).</returns>
        /// <exception cref="ArgumentException">A length, size or path is wrong.</exception>
        /// <exception cref="ArgumentOutOfRangeException">The cubic parameter is NaN or infinite, or a size negative.</exception>
        /// <exception cref="FileNotFoundException">The file does not exist.</exception>
        /// <exception cref="InvalidDataException">The file is shorter than the image; the message gives both lengths.</exception>
        /// <exception cref="UnauthorizedAccessException">The file may not be read.</exception>
        public static bool ResizeRadiance(string sourcePath, int sourceWidth, int sourceHeight,
                                          Span<float> target, int targetWidth, int targetHeight,
                                          float cubicParameter = -0.5f, Func<int, int, bool>? progress = null)
        {
            string path = CheckRadiance(sourcePath, sourceWidth, sourceHeight, target, targetWidth, targetHeight,
                                        cubicParameter);
            return CallRadiance(path, sourceWidth, sourceHeight, target, targetWidth, targetHeight,
                                cubicParameter, ProgressRelay.For(progress));
        }

        /// <summary>
        /// Resizes as the form with a (step, total) delegate, reporting the
        /// fraction of steps done and stopping when the token is cancelled.
        /// </summary>
        /// <inheritdoc cref="ResizeRadiance(string, int, int, Span{float}, int, int, float, Func{int, int, bool})"/>
        /// <param name="progress">Receives the fraction done; may be null.</param>
        /// <param name="cancellationToken">Stops the resize at its next report.</param>
        /// <exception cref="OperationCanceledException">The token stopped the resize (target is partly written).</exception>
        public static void ResizeRadiance(string sourcePath, int sourceWidth, int sourceHeight,
                                          Span<float> target, int targetWidth, int targetHeight,
                                          float cubicParameter, IProgress<double>? progress,
                                          CancellationToken cancellationToken = default)
        {
            string path = CheckRadiance(sourcePath, sourceWidth, sourceHeight, target, targetWidth, targetHeight,
                                        cubicParameter);
            CallRadiance(path, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter,
                         ProgressRelay.For(progress, Steps(sourceHeight, targetWidth), cancellationToken));
        }

        /// <summary>A new array of resized radiance, or null when progress cancelled.</summary>
        /// <inheritdoc cref="ResizeRadiance(string, int, int, Span{float}, int, int, float, Func{int, int, bool})"/>
        /// <returns>targetWidth x targetHeight x 3 floats, or null when cancelled.</returns>
        public static float[]? ResizeRadiance(string sourcePath, int sourceWidth, int sourceHeight,
                                              int targetWidth, int targetHeight, float cubicParameter = -0.5f,
                                              Func<int, int, bool>? progress = null)
        {
            var target = new float[Checks.Elements(targetWidth, targetHeight, "target")];
            return ResizeRadiance(sourcePath, sourceWidth, sourceHeight, new Span<float>(target),
                                  targetWidth, targetHeight, cubicParameter, progress) ? target : null;
        }

        /// <summary>A new array of resized radiance, with fractions of progress and a token.</summary>
        /// <inheritdoc cref="ResizeRadiance(string, int, int, Span{float}, int, int, float, IProgress{double}, CancellationToken)"/>
        /// <returns>targetWidth x targetHeight x 3 floats.</returns>
        public static float[] ResizeRadiance(string sourcePath, int sourceWidth, int sourceHeight,
                                             int targetWidth, int targetHeight, float cubicParameter,
                                             IProgress<double>? progress,
                                             CancellationToken cancellationToken = default)
        {
            var target = new float[Checks.Elements(targetWidth, targetHeight, "target")];
            ResizeRadiance(sourcePath, sourceWidth, sourceHeight, new Span<float>(target), targetWidth,
                           targetHeight, cubicParameter, progress, cancellationToken);
            return target;
        }

        /// <summary>
        /// Runs the synchronous radiance resize with fractions and a token on
        /// a thread-pool thread (Task.Run): the work is the same, it only
        /// leaves the caller's thread free. Wrong arguments throw at once; a
        /// missing or short file ends in the task.
        /// </summary>
        /// <inheritdoc cref="ResizeRadiance(string, int, int, int, int, float, IProgress{double}, CancellationToken)"/>
        /// <param name="cancellationToken">Stops the resize; the task is then cancelled.</param>
        public static Task<float[]> ResizeRadianceAsync(string sourcePath, int sourceWidth, int sourceHeight,
                                                        int targetWidth, int targetHeight,
                                                        float cubicParameter = -0.5f,
                                                        IProgress<double>? progress = null,
                                                        CancellationToken cancellationToken = default)
        {
            var target = new float[Checks.Elements(targetWidth, targetHeight, "target")];
            CheckRadianceArguments(sourcePath, sourceWidth, sourceHeight, target, targetWidth, targetHeight,
                                   cubicParameter);
            return Task.Run(() =>
            {
                ResizeRadiance(sourcePath, sourceWidth, sourceHeight, new Span<float>(target), targetWidth,
                               targetHeight, cubicParameter, progress, cancellationToken);
                return target;
            }, cancellationToken);
        }

        /// <summary>
        /// Runs the synchronous radiance resize into memory on a thread-pool
        /// thread (Task.Run). target may not be used elsewhere until the task
        /// ends.
        /// </summary>
        /// <inheritdoc cref="ResizeRadiance(string, int, int, Span{float}, int, int, float, IProgress{double}, CancellationToken)"/>
        /// <param name="cancellationToken">Stops the resize; the task is then cancelled.</param>
        /// <returns>A task that completes when target holds the result.</returns>
        public static Task ResizeRadianceAsync(string sourcePath, int sourceWidth, int sourceHeight,
                                               Memory<float> target, int targetWidth, int targetHeight,
                                               float cubicParameter = -0.5f, IProgress<double>? progress = null,
                                               CancellationToken cancellationToken = default)
        {
            CheckRadianceArguments(sourcePath, sourceWidth, sourceHeight, target.Span, targetWidth, targetHeight,
                                   cubicParameter);
            return Task.Run(() => ResizeRadiance(sourcePath, sourceWidth, sourceHeight, target.Span, targetWidth,
                                                 targetHeight, cubicParameter, progress, cancellationToken),
                            cancellationToken);
        }

        /// <summary>
        /// Resizes a radiance image in memory (sourceWidth x sourceHeight x 3
        /// floats, row after row) into target. The library reads files only,
        /// so the image goes through a scratch file in the temporary folder
        /// (Path.GetTempPath()), which is removed on every way out.
        /// </summary>
        /// <param name="source">At least sourceWidth x sourceHeight x 3 floats; more are not read.</param>
        /// <inheritdoc cref="ResizeRadiance(string, int, int, Span{float}, int, int, float, Func{int, int, bool})"/>
        /// <exception cref="IOException">The scratch file could not be written.</exception>
        public static bool ResizeRadiance(ReadOnlySpan<float> source, int sourceWidth, int sourceHeight,
                                          Span<float> target, int targetWidth, int targetHeight,
                                          float cubicParameter = -0.5f, Func<int, int, bool>? progress = null)
        {
            CheckRadianceImage(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter);
            return FromMemory(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter,
                              ProgressRelay.For(progress));
        }

        /// <summary>Resizes a radiance image in memory, with fractions of progress and a token.</summary>
        /// <param name="source">At least sourceWidth x sourceHeight x 3 floats; more are not read.</param>
        /// <inheritdoc cref="ResizeRadiance(string, int, int, Span{float}, int, int, float, IProgress{double}, CancellationToken)"/>
        /// <exception cref="IOException">The scratch file could not be written.</exception>
        public static void ResizeRadiance(ReadOnlySpan<float> source, int sourceWidth, int sourceHeight,
                                          Span<float> target, int targetWidth, int targetHeight,
                                          float cubicParameter, IProgress<double>? progress,
                                          CancellationToken cancellationToken = default)
        {
            CheckRadianceImage(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter);
            FromMemory(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter,
                       ProgressRelay.For(progress, Steps(sourceHeight, targetWidth), cancellationToken));
        }

        /// <summary>A new array of radiance resized from an image in memory, or null when progress cancelled.</summary>
        /// <param name="source">At least sourceWidth x sourceHeight x 3 floats; more are not read.</param>
        /// <inheritdoc cref="ResizeRadiance(string, int, int, int, int, float, Func{int, int, bool})"/>
        /// <exception cref="IOException">The scratch file could not be written.</exception>
        public static float[]? ResizeRadiance(float[] source, int sourceWidth, int sourceHeight,
                                              int targetWidth, int targetHeight, float cubicParameter = -0.5f,
                                              Func<int, int, bool>? progress = null)
        {
            Checks.NotNull(source, nameof(source));
            var target = new float[Checks.Elements(targetWidth, targetHeight, "target")];
            return ResizeRadiance(new ReadOnlySpan<float>(source), sourceWidth, sourceHeight,
                                  new Span<float>(target), targetWidth, targetHeight, cubicParameter, progress)
                ? target : null;
        }

        /// <summary>A new array of radiance resized from an image in memory, with fractions and a token.</summary>
        /// <param name="source">At least sourceWidth x sourceHeight x 3 floats; more are not read.</param>
        /// <inheritdoc cref="ResizeRadiance(string, int, int, int, int, float, IProgress{double}, CancellationToken)"/>
        /// <exception cref="IOException">The scratch file could not be written.</exception>
        public static float[] ResizeRadiance(float[] source, int sourceWidth, int sourceHeight,
                                             int targetWidth, int targetHeight, float cubicParameter,
                                             IProgress<double>? progress,
                                             CancellationToken cancellationToken = default)
        {
            Checks.NotNull(source, nameof(source));
            var target = new float[Checks.Elements(targetWidth, targetHeight, "target")];
            ResizeRadiance(new ReadOnlySpan<float>(source), sourceWidth, sourceHeight, new Span<float>(target),
                           targetWidth, targetHeight, cubicParameter, progress, cancellationToken);
            return target;
        }

        /// <summary>
        /// Runs the synchronous resize of a radiance image in memory on a
        /// thread-pool thread (Task.Run). source must not change until the
        /// task ends.
        /// </summary>
        /// <param name="source">At least sourceWidth x sourceHeight x 3 floats; more are not read.</param>
        /// <inheritdoc cref="ResizeRadianceAsync(string, int, int, int, int, float, IProgress{double}, CancellationToken)"/>
        public static Task<float[]> ResizeRadianceAsync(float[] source, int sourceWidth, int sourceHeight,
                                                        int targetWidth, int targetHeight,
                                                        float cubicParameter = -0.5f,
                                                        IProgress<double>? progress = null,
                                                        CancellationToken cancellationToken = default)
        {
            Checks.NotNull(source, nameof(source));
            var target = new float[Checks.Elements(targetWidth, targetHeight, "target")];
            CheckRadianceImage(source, sourceWidth, sourceHeight, target, targetWidth, targetHeight, cubicParameter);
            return Task.Run(() =>
            {
                ResizeRadiance(new ReadOnlySpan<float>(source), sourceWidth, sourceHeight, new Span<float>(target),
                               targetWidth, targetHeight, cubicParameter, progress, cancellationToken);
                return target;
            }, cancellationToken);
        }

        /// <summary>
        /// Runs the synchronous resize of a radiance image in memory into
        /// memory on a thread-pool thread (Task.Run). Neither buffer may be
        /// used elsewhere until the task ends.
        /// </summary>
        /// <param name="source">At least sourceWidth x sourceHeight x 3 floats; more are not read.</param>
        /// <inheritdoc cref="ResizeRadianceAsync(string, int, int, Memory{float}, int, int, float, IProgress{double}, CancellationToken)"/>
        public static Task ResizeRadianceAsync(ReadOnlyMemory<float> source, int sourceWidth, int sourceHeight,
                                               Memory<float> target, int targetWidth, int targetHeight,
                                               float cubicParameter = -0.5f, IProgress<double>? progress = null,
                                               CancellationToken cancellationToken = default)
        {
            CheckRadianceImage(source.Span, sourceWidth, sourceHeight, target.Span, targetWidth, targetHeight,
                               cubicParameter);
            return Task.Run(() => ResizeRadiance(source.Span, sourceWidth, sourceHeight, target.Span, targetWidth,
                                                 targetHeight, cubicParameter, progress, cancellationToken),
                            cancellationToken);
        }

        // Rows of the source, then columns of the result.
        private static long Steps(int sourceHeight, int targetWidth)
        {
            return (long)sourceHeight + targetWidth;
        }

        private static void CheckSizes(int sourceWidth, int sourceHeight, int targetLength, int targetWidth,
                                       int targetHeight, float cubicParameter)
        {
            Checks.Elements(sourceWidth, sourceHeight, "source");
            Checks.AtLeast(targetLength, Checks.Elements(targetWidth, targetHeight, "target"), "target");
            Checks.Elements(targetWidth, sourceHeight, "the intermediate image");
            Checks.CubicParameter(cubicParameter);
        }

        private static void CheckBytes(ReadOnlySpan<byte> source, int sourceWidth, int sourceHeight,
                                       Span<byte> target, int targetWidth, int targetHeight, float cubicParameter)
        {
            Checks.AtLeast(source.Length, Checks.Elements(sourceWidth, sourceHeight, "source"), "source");
            CheckSizes(sourceWidth, sourceHeight, target.Length, targetWidth, targetHeight, cubicParameter);
        }

        private static void CheckRadianceArguments(string sourcePath, int sourceWidth, int sourceHeight,
                                                   Span<float> target, int targetWidth, int targetHeight,
                                                   float cubicParameter)
        {
            Checks.Path(sourcePath, nameof(sourcePath));
            CheckSizes(sourceWidth, sourceHeight, target.Length, targetWidth, targetHeight, cubicParameter);
        }

        // The arguments, then the file: it exists and holds the image.
        private static string CheckRadiance(string sourcePath, int sourceWidth, int sourceHeight,
                                            Span<float> target, int targetWidth, int targetHeight,
                                            float cubicParameter)
        {
            CheckRadianceArguments(sourcePath, sourceWidth, sourceHeight, target, targetWidth, targetHeight,
                                   cubicParameter);
            return RadianceFiles.CheckSource(sourcePath, sourceWidth, sourceHeight);
        }

        private static void CheckRadianceImage(ReadOnlySpan<float> source, int sourceWidth, int sourceHeight,
                                               Span<float> target, int targetWidth, int targetHeight,
                                               float cubicParameter)
        {
            Checks.AtLeast(source.Length, Checks.Elements(sourceWidth, sourceHeight, "source"), "source");
            CheckSizes(sourceWidth, sourceHeight, target.Length, targetWidth, targetHeight, cubicParameter);
        }

        private static bool FromMemory(ReadOnlySpan<float> source, int sourceWidth, int sourceHeight,
                                       Span<float> target, int targetWidth, int targetHeight,
                                       float cubicParameter, ProgressRelay? relay)
        {
            string scratch = RadianceFiles.ScratchPath(Path.GetTempPath());
            try
            {
                RadianceFiles.Write(scratch, source.Slice(0, (int)Checks.Elements(sourceWidth, sourceHeight, "source")));
                return CallRadiance(scratch, sourceWidth, sourceHeight, target, targetWidth, targetHeight,
                                    cubicParameter, relay);
            }
            finally
            {
                RadianceFiles.DeleteQuietly(scratch);
            }
        }

        private static unsafe bool CallBytes(ReadOnlySpan<byte> source, int sourceWidth, int sourceHeight,
                                             Span<byte> target, int targetWidth, int targetHeight,
                                             float cubicParameter, ProgressRelay? relay)
        {
            fixed (byte* sourceData = &MemoryMarshal.GetReference(source))
            fixed (byte* targetData = &MemoryMarshal.GetReference(target))
            {
                ProgressRelay? previous = ProgressRelay.Enter(relay);
                try
                {
                    NativeMethods.RunRescale_Byte(cubicParameter, sourceData, targetData, sourceWidth, sourceHeight,
                                                  targetWidth, targetHeight, ProgressRelay.Callback(relay));
                }
                finally
                {
                    ProgressRelay.Leave(previous);
                }
            }
            return ProgressRelay.Finish(relay);
        }

        private static unsafe bool CallRadiance(string fullPath, int sourceWidth, int sourceHeight,
                                                Span<float> target, int targetWidth, int targetHeight,
                                                float cubicParameter, ProgressRelay? relay)
        {
            using (NativePath native = NativePaths.ForReading(fullPath))
            fixed (byte* path = native.Bytes)
            fixed (float* targetData = &MemoryMarshal.GetReference(target))
            {
                ProgressRelay? previous = ProgressRelay.Enter(relay);
                try
                {
                    NativeMethods.RunRescale_Single(cubicParameter, path, targetData, sourceWidth, sourceHeight,
                                                    targetWidth, targetHeight, ProgressRelay.Callback(relay));
                }
                finally
                {
                    ProgressRelay.Leave(previous);
                }
            }
            return ProgressRelay.Finish(relay);
        }
    }
}
